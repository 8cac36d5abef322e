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
// The system's words for an errno value ("No space left on device").
std::string host_error_text(int error);

}  // namespace zv
