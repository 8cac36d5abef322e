// The structural check of a memory image, run by the loader after every record has passed its
// own range checks and before anything goes live. An image is a file that may come from
// anyone, and a forged one can keep every record in range (and its digest right) while its
// nodes point anywhere; a run that followed such links would read or write outside its tables.
// So every structure a run can reach is walked here, from the symbol table (variables, macro
// bodies, delimiters, primitive meanings) and from the dependent chain, and every link, type,
// name kind, string number, symbol and parameter code is checked against the loaded bounds.
// The view over the staged image is all the check reads; it writes nothing but its own marks.
// Relies on the layouts of values, dependency lists, token lists, macro bodies, paths, pens
// and pictures.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "input/symbols.h"
#include "memory/word_memory.h"

namespace zv {

struct ImageView {
  const MemWord* low_words;   // words 0 .. low_top (the bodies of free blocks zero)
  NodeRef low_top;            // the low region's terminator word
  NodeRef free_ring_start;    // first free block of the low region (its ring already checked)
  const MemWord* high_words;  // words high_bottom .. HIGH_END
  NodeRef high_bottom;        // lowest one-word node
  NodeRef word_free_list;     // free one-word nodes (the list already checked to end)
  const SymbolMeaning* meanings;  // SYMBOL_COUNT + 1 entries
  int32_t string_count;       // strings 0 .. string_count - 1 exist
};

// True when every structure reachable in the image is sound: each link leads to a node of the
// right kind inside the used part of its region, no node belongs to two structures unless it
// is shared by design (macro bodies, pens), lists end or close where they must, and every
// number that indexes a table is inside it. The walks are bounded: each node is taken once.
bool check_image_structures(const ImageView& view);

}  // namespace zv
