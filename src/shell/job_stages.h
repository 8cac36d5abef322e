// The stage of a job that belongs to no lower module: resetting the per-job state of every
// language module. Called by the run cycle; the other stages are declared by the modules that
// carry them out (the output files at the end: output/ship_out.h).
#pragma once

namespace zv {

// Per-job state of the language modules (initialize_tables).
void init_job_tables();
// The same in a fresh process, whose tables of static storage are still zero as the system
// handed them over: the tables that are only cleared (clear_zeroed_tables) are left alone, as
// clearing them would touch their pages for nothing.
void init_job_tables_in_fresh_process();
// The initialisers that only set their tables to zero; on a table of zeros they change nothing
// (a test holds each of them to that).
void clear_zeroed_tables();

}  // namespace zv
