#include "platform/checked_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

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
  errno = 0;
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) {
    error = errno != 0 ? errno : ENOENT;
    return nullptr;
  }
  // The C library opens a folder for reading, and every read would fail. Asked of the open
  // file, not of its name again.
  struct stat st;
  if (mode[0] == 'r' && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    error = EISDIR;
    return nullptr;
  }
  return f;
}

std::string host_error_text(int error) {
  if (error == OUTPUT_NAME_LOST) return "its name no longer leads to the file written";
  return std::strerror(error);
}

namespace {

void note_identity(FILE* f, OutputPlace& place) {
  struct stat st;
  place.known = fstat(fileno(f), &st) == 0;
  place.device = static_cast<uint64_t>(st.st_dev);
  place.inode = static_cast<uint64_t>(st.st_ino);
}

// The file a name leads to: a symbolic link is followed, so that the link stays and its file
// is replaced. A name that leads nowhere yet is its own target. `exists` says whether the target
// is there, and then st holds its status (a name that is no link needs no second look).
std::string followed(const std::string& path, struct stat& st, bool& exists) {
  exists = lstat(path.c_str(), &st) == 0;
  if (!exists || !S_ISLNK(st.st_mode)) return path;
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  exists = stat(target.c_str(), &st) == 0;
  return target;
}

// The permissions a new file gets: those of the file it replaces, else the usual ones.
mode_t new_file_mode(const struct stat* replaced) {
  if (replaced) return replaced->st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// An earlier file is written over where it lies, so that a regular file's permissions, owner and
// other names stay as they are. Common file systems write a file that was cut to nothing out to
// the disk when it is closed (a guard against losing a rewritten file), and making a new file
// in its place costs them more than writing over the old one; both cost a short run a good part
// of its time. So a regular file is cut to its first byte, which the first write replaces, and
// at the close to the length written (close_output); a device or a pipe is written as it is.
// nullptr when the name leads to nothing yet or it cannot be opened so; the caller then opens it
// the usual way. (Opened without waiting: a pipe nobody reads yet is left to the usual way,
// which waits for its reader.)
FILE* write_over_existing(const std::string& path, OutputPlace& place) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  const bool regular = known && S_ISREG(st.st_mode);
  FILE* f = nullptr;
  if (known && (!regular || st.st_size <= 1 || ftruncate(fd, 1) == 0) &&
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    return nullptr;
  }
  place.cut_at_close = regular;
  place.known = true;
  place.device = static_cast<uint64_t>(st.st_dev);
  place.inode = static_cast<uint64_t>(st.st_ino);
  return f;
}

// Nothing was written over a file cut to its first byte: that byte goes too.
void cut_to_length_written(FILE* f, WriteCheck& check) {
  if (ftello(f) == 0) note_write(check, ftruncate(fileno(f), 0) == 0);
}

}  // namespace

FILE* open_output_in_place(const std::string& path, OutputPlace& place, int& error) {
  place = OutputPlace{};
  place.name = place.target = path;
  error = 0;
  FILE* f = write_over_existing(path, place);
  if (f) return f;
  f = host_open(path, "wb", error);
  if (f) note_identity(f, place);
  return f;
}

FILE* open_output(const std::string& path, OutputPlace& place, int& error) {
  error = 0;
  struct stat st;
  bool exists;
  const std::string target = followed(path, st, exists);
  if (exists && S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) return open_output_in_place(path, place, error);
  place = OutputPlace{};
  place.name = path;
  place.target = target;
  std::string temporary = target + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0 && errno == ENAMETOOLONG) {  // a name near the length limit: a short one beside it
    const size_t slash = target.find_last_of('/');
    temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                ".zv.XXXXXX";
    fd = mkstemp(temporary.data());
  }
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  FILE* f = fchmod(fd, new_file_mode(exists ? &st : nullptr)) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    error = errno;
    close(fd);
    unlink(temporary.c_str());
    return nullptr;
  }
  place.temporary = temporary;
  note_identity(f, place);
  return f;
}

int settle_output(OutputPlace& place, int error) {
  if (!place.temporary.empty()) {
    errno = 0;
    if (error == 0 && std::rename(place.temporary.c_str(), place.target.c_str()) != 0)
      error = errno != 0 ? errno : EIO;
    if (error != 0) unlink(place.temporary.c_str());
    place.temporary.clear();
  }
  struct stat st;
  if (error == 0 && place.known &&
      (stat(place.name.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != place.device ||
       static_cast<uint64_t>(st.st_ino) != place.inode))
    error = OUTPUT_NAME_LOST;
  return error;
}

int close_output(FILE*& f, WriteCheck& check, OutputPlace& place) {
  if (!f) return check.error;
  if (place.cut_at_close) cut_to_length_written(f, check);
  checked_close(f, check);
  return settle_output(place, check.error);
}

}  // namespace zv
