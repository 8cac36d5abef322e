// The two stages of a job that belong to no lower module: resetting the per-job state of every
// language module, and the output files at the end (a stand-in that writes nothing until the
// output-file modules exist). Called by the run cycle; the other stages are declared by the
// modules that carry them out.
#pragma once

namespace zv {

void init_job_tables();      // per-job state of the language modules (initialize_tables)
void finish_output_files();  // metric file and raster glyph file, when there are any

}  // namespace zv
