// File names and source files: scanning a name out of the input into directory, name and
// extension, composing file_name_buffer for opening, the source-file search along DIZORIV, the
// prompt for another name, the job name, the transcript and its first line, and the input
// command that starts a source file. Owns FileNamesState g_file_names. Called by the expander (the
// input command), the start-up (the first file, the transcript) and the output
// files (compose_job_file_name, ask_file_name); relies on the input stack and line input.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

// The banner: the first words on the terminal (and of --help and --version) and of the
// transcript's first line.
inline constexpr char BANNER[] = "This is ZORVANT, Version 2.0 [3a]";

struct FileNamesState {
  StrNum dir_part;        // directory of the last name scanned, ends with its delimiter
  StrNum name_part;       // base name of the last name scanned
  StrNum ext_part;        // extension of the last name scanned, begins with its period
  int32_t area_mark;      // pool position of the last directory delimiter; 0 = none
  int32_t ext_mark;       // pool position of the extension's period; 0 = none
  StrNum job_stem;        // the job's name; 0 until the first file or the transcript
  StrNum log_name;        // the transcript's full name (lower case); 0 while not open
  bool log_opened;        // the transcript is open
  int32_t open_file_marks;  // "(" printed for source files not yet closed
};
extern FileNamesState g_file_names;

void init_file_names();
void reset_file_marks();      // a new job: no "(" printed yet
void note_file_mark_closed();  // a source file ended and its ")" was printed

// ---- scanning a name --------------------------------------------------------------------------
void read_file_name();      // from the current file level's read position

// ---- composing names ----------------------------------------------------------------------------
void compose_file_name(StrNum name, StrNum area, StrNum ext);
void compose_job_file_name(StrNum ext);  // job_stem + ext, no directory
StrNum name_string_of_file();            // file_name_buffer as a string (case kept), or "?"

// Asks for another name after a file could not be opened (role: S_INPUT_ROLE_SOURCE for source
// files, any other role for files being written); fatal in batch and nonstop mode. The message
// names the system's reason (an errno value: a directory, no permission) unless it is 0 or says
// only that there is no such file.
void ask_file_name(StrNum role, StrNum ext, int reason);

// ---- source files -------------------------------------------------------------------------------
// The input command: reads a name and opens the file as a new file level, prompting until a
// file opens; the first file names the job and opens the transcript.
void start_input_file();
// The end-of-input command: the current file ends at the end of its current line (nothing
// happens when no source file is open).
void end_input_at_line_end();

// ---- the job's stages (the run cycle) -----------------------------------------------------------
bool transcript_job_started();   // has the job got a name (and a transcript) yet?
void open_transcript();          // names the job and opens its transcript
void start_input_from_line();    // reads the file named at the read position of the first line
void report_open_file_marks();   // finish_run: closes the terminal's file marks
StrNum transcript_name();        // the transcript's file name, for the closing notice

}  // namespace zv
