// Checked writing: every output stream of the program (the transcript, memory images, the
// standard output, the editor command file, and later the glyph, metric and picture files)
// passes the result of each write, flush and close to a WriteCheck, which keeps the system's
// reason for the first failure. A stream that lost data says so once, at its close, through
// report_output_failure (text/output_failure.h); nothing written is ever reported as written
// when it was not. Opening for reading also gives the system's reason (a directory, no
// permission) instead of a bare failure. Used by src/text and above.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zv {

struct WriteCheck {
  int error;  // errno of the first failed write, flush or close; 0 while all went well
};

// Notes a failure when ok is false (the first reason is kept); returns ok.
bool note_write(WriteCheck& check, bool ok);
// The checked forms of the stream calls; each returns false on failure and notes it.
bool checked_put(FILE* f, WriteCheck& check, int byte);
bool checked_write(FILE* f, WriteCheck& check, const void* data, size_t n);
bool checked_text(FILE* f, WriteCheck& check, const char* text);
// printf-style; the result is checked like the others.
bool checked_format(FILE* f, WriteCheck& check, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool checked_vformat(FILE* f, WriteCheck& check, const char* format, va_list args);
// Flushes (and with close, closes) the stream, noting a failure; returns check.error.
int checked_flush(FILE* f, WriteCheck& check);
int checked_close(FILE*& f, WriteCheck& check);

// Opens path with an fopen mode. For reading, only a regular file opens: a directory gives
// EISDIR. On failure the result is nullptr and error holds the system's reason.
FILE* host_open(const std::string& path, const char* mode, int& error);
// The system's words for an errno value ("No space left on device"), or for OUTPUT_NAME_LOST.
std::string host_error_text(int error);

// ---- output files that replace their name only when complete ------------------------------------
//
// A name that leads (through symbolic links) to a regular file, or to nothing yet, is written as
// a fresh file in the same folder, which is renamed onto the file the name leads to once every
// byte has been written and the stream closed; a failure removes it, so an earlier file of that
// name is left as it was. A name that leads to a device or a pipe is written in place. After the
// close, the name must still lead to the file written (its folder may have been removed or the
// name taken by another file meanwhile); if not, that is a failure too.
struct OutputPlace {
  std::string name;       // the name as opened
  std::string target;     // the file the name leads to, which the finished file replaces
  std::string temporary;  // the file being written until it is renamed; "" = in place
  uint64_t device = 0, inode = 0;  // the file written
  bool known = false;              // device and inode are set
  bool cut_at_close = false;       // in place over an earlier file: cut to what was written
};
constexpr int OUTPUT_NAME_LOST = -1;  // a failure: the name no longer leads to the file written

// Opens a new output file for path; nullptr with the system's reason in error on failure (a
// folder gives EISDIR).
FILE* open_output(const std::string& path, OutputPlace& place, int& error);
// Opens path in place for writing (a file that is read while it grows, like the transcript). An
// earlier regular file is written over from its start, keeping its permissions, owner and other
// names: cut to its first byte at the open, which the first write replaces, and to what was
// written at the close (close_output). A name that leads to nothing yet makes a new file; a
// device or a pipe is written as it is.
FILE* open_output_in_place(const std::string& path, OutputPlace& place, int& error);
// After the stream has been closed with the first failure `error` (0 = none): puts the file in
// its place or removes it, and checks the name. Returns error, or the failure of these steps.
int settle_output(OutputPlace& place, int error);
// Closes the stream and settles it: the checked close and settle_output in one.
int close_output(FILE*& f, WriteCheck& check, OutputPlace& place);

}  // namespace zv
