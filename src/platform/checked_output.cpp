/*
 * Stream calls pass their success to note_write, which sets the caller's WriteCheck only while its
 * error is 0. Callers can therefore ignore single results and read the first failure from
 * checked_flush or checked_close. Opening uses a separate error argument.
 */
#include "platform/checked_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

namespace zv {

bool note_write(WriteCheck& check, bool ok) {
  // EIO fills in when errno is 0, so a failure cannot look like success.
  if (!ok && check.error == 0) check.error = errno != 0 ? errno : EIO;
  return ok;
}

bool checked_put(FILE* f, WriteCheck& check, int byte) {
  return note_write(check, std::fputc(byte, f) != EOF);
}

bool checked_write(FILE* f, WriteCheck& check, const void* data, size_t n) {
  return note_write(check, std::fwrite(data, 1, n, f) == n);
}

bool checked_text(FILE* f, WriteCheck& check, const char* text) {
  return note_write(check, std::fputs(text, f) != EOF);
}

bool checked_vformat(FILE* f, WriteCheck& check, const char* format, va_list args) {
  return note_write(check, std::vfprintf(f, format, args) >= 0);
}

bool checked_format(FILE* f, WriteCheck& check, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = checked_vformat(f, check, format, args);
  va_end(args);
  return ok;
}

int checked_flush(FILE* f, WriteCheck& check) {
  errno = 0;
  // ferror also catches an earlier failed write; if errno is still 0, it counts as EIO.
  note_write(check, std::fflush(f) == 0 && !std::ferror(f));
  return check.error;
}

int checked_close(FILE*& f, WriteCheck& check) {
  if (!f) return check.error;
  checked_flush(f, check);
  errno = 0;
  note_write(check, std::fclose(f) == 0);
  // fclose ends the stream even when it fails; with the pointer null, a second close just returns
  // the kept error.
  f = nullptr;
  return check.error;
}

FILE* host_open(const std::string& path, const char* mode, int& error) {
  error = 0;
  struct stat st;
  if (mode[0] == 'r' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = EISDIR;  // the C library would open it, and every read would fail
    return nullptr;
  }
  errno = 0;
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) error = errno != 0 ? errno : ENOENT;
  return f;
}

std::string host_error_text(int error) { return std::strerror(error); }

}  // namespace zv
