// WordMemory storage and the paging statistics record.
#include "memory/word_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zv {

WordMemoryState g_word_memory;

namespace {

constexpr int EXIT_TOO_MANY_PAGES = 241;   // registered arrays need more than MAX_PAGES pages
}  // namespace

void fail_bad_node_ref(NodeRef p) {
  std::fprintf(stderr, "\nword memory: reference %ld out of range\n", static_cast<long>(p));
  std::fflush(stderr);
  std::abort();
}

MemWord* word_memory_data() { return g_word_memory.words; }
size_t word_memory_size() { return static_cast<size_t>(WORD_MEMORY_WORDS); }

void init_word_memory() {
  reset_paged_memory();
  std::memset(g_word_memory.words, 0, sizeof g_word_memory.words);
  g_word_memory.in_use = false;
}

void reset_paged_memory() {
  PagingStats& s = g_word_memory.paging;
  s.array_registered = false;
  s.array_words = 0;
  s.total_pages = 0;
  s.frames_used = 0;
  s.frames_spare = 0;
  s.swap_count = 0;
  s.finish_calls = 0;
}

// The registry has room for one array, WordMemory; registering again finds it and records the
// new size.
void register_paged_array(uint32_t size_words) {
  g_word_memory.paging.array_registered = true;
  g_word_memory.paging.array_words = size_words;
}

// Every word is resident from the start, so setting up only checks that the registered size
// fits the page limit of the paged layout (which the array itself matches: 1024 x 256 words).
void setup_paged_memory() {
  PagingStats& s = g_word_memory.paging;
  const uint64_t pages =
      s.array_registered ? (static_cast<uint64_t>(s.array_words) + PAGE_WORDS - 1) / PAGE_WORDS
                         : 0;
  if (pages > static_cast<uint64_t>(MAX_PAGES)) {
    std::fflush(stdout);
    std::exit(EXIT_TOO_MANY_PAGES);
  }
  s.total_pages = static_cast<int32_t>(pages);
}

// No expanded memory and no swap file are ever in use, so the line has only its frame part
// and its swap part, both zero.
void finish_paged_memory(bool show_stats) {
  PagingStats& s = g_word_memory.paging;
  if (show_stats) {
    std::printf("m%ld+%ld s%ld\n", s.frames_used, s.frames_spare, s.swap_count);
    std::fflush(stdout);
  }
  s.finish_calls += 1;
}

}  // namespace zv
