// The stage of a job that belongs to no lower module: resetting the per-job state of every
// language module. Called by the run cycle; the other stages are declared by the modules that
// carry them out (the output files at the end: output/ship_out.h).
#pragma once

namespace zv {

void init_job_tables();      // per-job state of the language modules (initialize_tables)

}  // namespace zv
