// The stages of a job that the run cycle calls and that other subsystems carry out: entering the
// primitives, the transcript and the first input file, the statement loop, memory images and
// the output files at the end. Each stage is defined by its own subsystem; job_stages.cpp holds
// only init_job_tables.
#pragma once
#include "frame/basic_types.h"
#include "text/line_input.h"

namespace zv {

void init_ini_tables();          // WordMemory, symbols and tables from nothing (ini runs)
void register_primitives();      // every keyword with its command code and modifier
void init_job_tables();          // per-job globals of the language subsystems (initialize_tables)
void empty_input_stack();        // before the first line is read
bool transcript_job_started();   // has the job got a name (and a transcript) yet?
void open_transcript();          // names the job and opens its transcript
void start_input_from_line();    // reads the file named at the read position of the first line
void report_open_file_marks();   // finish_run: closes the terminal's file marks
void report_open_conditionals(); // finish_run: reports conditionals still open
void push_start_token(SymRef s); // the job's start token becomes the first token read
int run_statements();            // the statement loop; returns the stop statement's modifier
bool load_memory_image(RecordFile& image);  // false when the image is refused
void dump_memory_image();        // ini runs: write the image named after the job
void finish_output_files();      // metric file and raster glyph file, when there are any
StrNum transcript_name();        // the transcript's file name, for the closing notice

}  // namespace zv
