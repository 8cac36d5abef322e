// The thin layer over the host operating system: file names, file existence, the environment,
// the clock, the break key, raw terminal lines and the checked heap arrays. On POSIX a "\" in a name becomes "/", a
// drive prefix "X:" is dropped, and names keep their full length. Used by src/text and src/shell.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zv {

// A file name of the language turned into a host path.
std::string host_path(const std::string& name);
bool host_file_exists(const std::string& path);
// Whether this process may read the file, asked without opening it.
bool host_file_readable(const std::string& path);
// The value of an environment variable, or "" when it is unset.
std::string host_env(const char* name);
// Directories compiled into the program, searched after the environment's lists: the build
// tree's data directory and the installed one.
std::vector<std::string> host_data_dirs();
// Tests turn the compiled-in directories off to see what a run finds without them.
void host_use_data_dirs(bool on);

struct HostDateTime {
  int year, month, day;  // calendar date
  int minutes;           // minutes since midnight
};
HostDateTime host_now();

// Ctrl-C stores 1 into *flag and the program goes on.
void host_install_break_handler(volatile std::sig_atomic_t* flag);
// A reader that went away (the standard output piped into head) does not end the run: the write
// fails with EPIPE, is reported like any failed write, and the run still finishes its files.
void host_ignore_broken_pipes();

// Reads one line from the standard input, without its line end (LF, CR or CR LF). Returns false
// at end of file when nothing was read. Nothing typed is lost, however long the line.
bool host_read_terminal_line(std::string& line);
// While host_read_terminal_line waits for the terminal, handler runs whenever descriptor fd
// has something to read (a window system's connection asking for a repaint). fd -1 or a null
// handler stops it.
void host_set_terminal_wait(int fd, void (*handler)());

// The program's stack: host_mark_stack_base records where the run's deepest frames begin, and
// host_stack_room says how many bytes of the stack's limit are still free below the caller.
void host_mark_stack_base();
long host_stack_room();

// Shared libraries loaded when first needed (the screen's Xlib and libpng), not at program
// start. host_open_library: the library of that run-time name, or null; host_library_entry:
// one of its entry points, or null.
void* host_open_library(const char* soname);
void* host_library_entry(void* library, const char* name);

// An entry-point record loaded once: on the first call fill(library) stores the entries and
// says whether every one was found; later calls only answer. Null when the library or an
// entry is missing. state belongs to the record (0 not tried, 1 loaded, -1 not available).
template <class Calls, class Fill>
const Calls* loaded_entries(Calls& calls, int& state, const char* soname, Fill fill) {
  if (state == 0) {
    void* library = host_open_library(soname);
    state = library != nullptr && fill(library) ? 1 : -1;
  }
  return state > 0 ? &calls : nullptr;
}
// Looks up field name of record calls by its own name (the field carries the function's name
// and type); true when found.
#define ZV_LOAD_ENTRY(calls, library, name)                                                 \
  (((calls).name = reinterpret_cast<decltype(&::name)>(host_library_entry(library, #name))) != \
   nullptr)

// Reads up to n bytes of an open file from byte offset `at`, past the stream's own buffer and
// without moving the stream: the count read (less than n at the end of a file), or -1
// when the file cannot be read that way (no descriptor, not seekable) or the read fails.
long host_read_at(FILE* f, void* into, size_t n, long long at);

// Heap array for the string pool's characters: element size x count bytes, not paged. An
// array of CHECKED_ARRAY_LIMIT bytes or more, or one the heap cannot supply, ends the program
// with exit code 254 after a message on the standard error stream.
void* alloc_checked_array(size_t elem_size, size_t count);
void free_checked_array(void* p);

}  // namespace zv
