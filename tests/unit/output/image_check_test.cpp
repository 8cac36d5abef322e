// Forged memory images: an image whose records all pass their own checks and whose digest is
// recomputed, but with one record changed so that a link, type, index or meaning inside the
// nodes is wrong, for every kind of record (value nodes and their parts, dependency lists and
// the dependent chain, compound variables, paths, macro bodies, variable macros, rings of
// unknowns, symbol names and meanings, internal quantities). Each must be refused with the
// loader's fatal message, never loaded; the unchanged image, resealed, still loads and runs.
// The images come from a real initialisation run, and the loads are whole normal runs.
#include "output/image_check.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "expr/linear_deps.h"
#include "expr/values.h"
#include "geometry/pens.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "output/image_records.h"
#include "shell/run_cycle.h"
#include "test_support.h"

namespace zv::test {
namespace {

// Every kind of structure an image can hold.
constexpr const char* kJob =
    "delimiters ();\n"
    "string s, t, u; s = \"a string\"; t = u;\n"
    "numeric n, d[], e; n = 7; d[1] + d[2] = e; d[1] = 2e + 1;\n"
    "pair p; p = (3, x);\n"
    "path q; q = (0,0)..(1,2)..(3,1)..cycle;\n"
    "boolean b; b = true;\n"
    "numeric v.w[]; v.w[3] = 1; v.w[5] = 2; v.top = 9;\n"
    "macro m(expr a)(text c) = a + c endmacro;\n"
    "var_macro vm = 1 endmacro;\n"
    "let mm = m;\n"
    "pen round, same; round := circle_pen scaled 7; same := round;\n"
    "picture pic; pic := empty_picture;\n"
    "add_to pic contour (0,0)..(4,1)..(3,5)..cycle;\n"
    "macro junk = a b c d endmacro; macro junk = 1 endmacro;\n"  // frees one-word nodes
    "dump\n";

// Runs the whole program once inside the test process and hands back its exit status, with the
// standard output in out. argv points straight into the strings of args, which is taken by value
// so that these buffers stay alive and writable during the call.
int run(std::vector<std::string> args, std::string& out) {
  std::vector<char*> argv;
  static char program[] = "zorvant";
  argv.push_back(program);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Text still buffered in stdout would otherwise be flushed later into the capture and be
  // mistaken for output of this run; the flush after the run likewise moves the program's last
  // text into the capture before it is read.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  // The closing null pointer is not counted: for the three arguments "-i", "-b" and "forgejob",
  // argv has five entries and the count passed is 4.
  int status = run_program(static_cast<int>(argv.size()) - 1, argv.data());
  std::fflush(stdout);
  out = ::testing::internal::GetCapturedStdout();
  return status;
}

// A file that can't be opened gives an empty result, not a failure; the caller has to check for
// that.
Bytes read_file(const char* name) {
  Bytes b;
  if (FILE* f = std::fopen(name, "rb")) {
    // c is an int so that a byte 0xFF stays distinct from EOF; in a narrower type such a byte
    // could end the reading early.
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return b;
}

// ASSERT_NE leaves a function by a plain return, so this helper must be void, and a failure ends
// only the helper, not the test that called it.
void write_file(const char* name, const Bytes& b) {
  FILE* f = std::fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// The record that holds memory word p (items 13 and 16); 0 when the word is not dumped.
size_t word_record(const Bytes& b, NodeRef p) {
  const ImageItems it = locate_items(b);
  const int32_t low_top = record_int(b, it.low_top), start = record_int(b, it.low_top + 1);
  // The high region is dumped without gaps, after two records of its own (its lowest word and the
  // start of the one-word free list), so the position is a plain offset. p has to be a word at or
  // above that lowest one.
  if (p > low_top) return it.high_bottom + 2 + static_cast<size_t>(p - record_int(b, it.high_bottom));
  size_t at = it.low_words;
  int32_t from = 0, q = start;
  for (int guard = 0; guard < 100000; ++guard) {
    // Each stretch of dumped words runs from the end of the last free block through the two header
    // words of the next, at q and q + 1. With from = 0, q = 23 and a block of 100 words, words 0
    // to 24 take 25 records, and word 123 comes next, at low_words + 25.
    if (p >= from && p <= q + 1) return at + static_cast<size_t>(p - from);
    // The block's size and its link to the next block are read from the image itself. The record
    // must be worked out before at and from move on, because it is relative to both.
    const size_t head = at + static_cast<size_t>(q - from);
    at += static_cast<size_t>(q + 2 - from);
    from = q + record_second(b, head);
    q = record_int(b, head + 1);
    if (q == start) break;
  }
  // What is left is the stretch above the last free block. A word from the body of a free block
  // fell below from without matching any stretch, so it ends here as 0.
  return p >= from ? at + static_cast<size_t>(p - from) : 0;
}

// The records of symbol s: its name word, then its meaning word (modifier, command).
size_t name_record(const Bytes& b, SymRef s) {
  const ImageItems it = locate_items(b);
  const int32_t highest = record_int(b, it.highest);
  // Above the highest listed symbol each symbol has two records and no number: highest + 1 sits at
  // sym_rest, highest + 2 two records later. Up to the highest, only listed symbols appear, as
  // three records led by the symbol's number, hence the r + 1 below.
  if (s > highest) return it.sym_rest + 2 * static_cast<size_t>(s - highest - 1);
  for (size_t r = it.sym_list; r < it.sym_rest; r += 3)
    if (record_int(b, r) == s) return r + 1;
  return 0;
}

// One change to one half of one record. Record 0 can't be a target, since it holds the check sum,
// which leaves 0 free to mean that a word was not dumped.
struct Forgery {
  const char* what;
  size_t record;
  bool second_half;
  int32_t value;
};

TEST(ImageCheckTest, OneForgedRecordOfEveryKindIsRefused) {
  ScratchDirectory dir("zv_forge_test");
  ASSERT_TRUE(dir.entered());
  {
    FILE* f = std::fopen("forgejob.zv", "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kJob, f);
    std::fclose(f);
  }
  std::string out;
  ASSERT_EQ(run({"-i", "-b", "forgejob"}, out), 0) << out;
  const Bytes image = read_file("forgejob.bas");
  ASSERT_FALSE(image.empty());

  // Where things are, read from the memory the dump left behind.
  auto root = [](const char* name) { return sym_mod(lookup_name(name)); };
  // For a variable's name the symbol's modifier is its root node. These node numbers come from
  // live memory but also hold for the image, as a dump keeps every word's address.
  const NodeRef n = root("n"), s = root("s"), t = root("t"), p = root("p"), q = root("q");
  const NodeRef v = root("v"), vm = root("vm"), round = root("round"), pic = root("pic");
  const NodeRef pen = value_of(round), header = value_of(pic);
  NodeRef offsets = NULL_REF;  // the first offset ring of the pen
  // Stops at the first of the words 1 to 8 of the pen's header that is not null, since some may
  // have no ring.
  for (int c = 1; c <= 8 && offsets == NULL_REF; ++c) offsets = read_first_half(pen + c);
  const NodeRef row = read_first_half(header);
  NodeRef entry = NULL_REF;  // an edge entry of the first row that has one, sorted or not
  // The rows form a ring that closes at the header, so reaching the header again ends the search,
  // and a first row equal to the header would mean a picture without rows.
  for (NodeRef r = row; entry == NULL_REF && r != header; r = read_first_half(r)) {
    if (read_first_half(r + 1) != LIST_SENTINEL) entry = read_first_half(r + 1);
    else if (read_second_half(r + 1) > 1) entry = read_second_half(r + 1);
  }
  const NodeRef parts = value_of(p), knot = value_of(q);
  const NodeRef dependent = read_first_half(DEP_CHAIN_HEAD);
  const NodeRef term = dep_list(dependent), final = final_term_of(term);
  const NodeRef attr = read_first_half(attr_head(v));  // the first attribute after the self node
  const NodeRef body = sym_mod(lookup_name("m"));
  NodeRef param = token_link(body);
  // The nodes after the body's reference node are the parameters, then one kind node, then the
  // tokens. Parameters have codes above 7, so the loop passes the two of m and stops at the kind
  // node.
  NodeRef kind = param;
  while (token_node_symbol(kind) > 7) kind = token_link(kind);
  const NodeRef first_token = token_link(kind);
  const NodeRef free_word = g_node_alloc.word_free_list;
  const SymRef sym_m = lookup_name("m"), sym_n = lookup_name("n");
  // These checks make sure the job really built the structures the table below aims at; otherwise
  // a row would change some unrelated word and could be refused for another reason.
  ASSERT_EQ(value_type(v), VT_COMPOUND);
  ASSERT_EQ(name_kind(attr), NK_ATTRIBUTE);
  ASSERT_NE(free_word, NULL_REF);
  ASSERT_NE(offsets, NULL_REF);
  ASSERT_NE(row, header);
  ASSERT_NE(entry, NULL_REF);
  // Strings are numbered from 0, so the count itself is already the first number that names no
  // string.
  const int32_t strings = record_int(image, 7);
  const ImageItems it = locate_items(image);
  // The first record of this item is the count; then each quantity has its value followed by its
  // name, which puts the first name two records on.
  const size_t first_internal_name = it.internals + 2;

  // The whole table is computed before the next run, because its rows read the live memory and
  // that run loads over it. Several values are near misses: the type rows replace only the low
  // byte of the half, and the pen vertex gets the stored largest coordinate plus 1.
  const std::vector<Forgery> forgeries = {
      {"string variable: a string number past the table", word_record(image, s + 1), false,
       strings + 7},
      {"numeric variable: a type that no value node has", word_record(image, n), true,
       (read_second_half(n) & ~0xFF) | 77},
      {"numeric variable turned string with a bad number", word_record(image, n), true,
       (read_second_half(n) & ~0xFF) | VT_STR},
      {"pair: parts node in the high static words", word_record(image, p + 1), false, 262141},
      {"pair part: the owner link points elsewhere", word_record(image, parts), false, n},
      {"dependency term: its independent is a dependent", word_record(image, term), true,
       dependent},
      {"independent: a negative serial number", word_record(image, dep_var(term) + 1), false,
       -70},
      {"serial counter: negative, so new independents would be", it.end - 2, false, -106},
      {"serial counter: not a multiple of the serial step", it.end - 2, false,
       record_int(image, it.end - 2) + 1},
      {"dependency term: its next term outside the memory", word_record(image, term), false,
       300000},
      {"dependent chain: the final term links to itself", word_record(image, final), false,
       final},
      {"compound: an attribute with the wrong parent", word_record(image, attr + 2), false, n},
      {"compound: attribute list into a free block", word_record(image, attr), false,
       g_node_alloc.free_ring_start},
      {"path: a knot linked outside the memory", word_record(image, knot), false, 300000},
      {"path: a knot linked into the dump's gap", word_record(image, knot), false,
       g_node_alloc.low_top + 1},
      {"ring of unknowns: a member of another type", word_record(image, t + 1), false, n},
      {"macro body: a token's symbol out of range", word_record(image, first_token), true, 5000},
      {"macro body: a link to a free word", word_record(image, body), false, free_word},
      {"macro body: a parameter code out of range", word_record(image, param), true,
       TEXT_PARAM_BASE + 200},
      {"macro body: a kind node that is neither", word_record(image, kind), true, -5},
      {"variable macro: its body outside the memory", word_record(image, vm + 1), false,
       0x7FFFFFFF},
      {"pen: an offset ring whose back link is wrong", word_record(image, offsets), true, pen},
      {"pen: a step count beyond the capacity", word_record(image, pen + 1), true, 4000},
      {"pen: the variable's pen in the middle of a node", word_record(image, round + 1), false,
       pen + 1},
      {"pen: a vertex with x = -2^31", word_record(image, offsets + 1), false, INT32_MIN},
      {"pen: a vertex beyond the pen's largest coordinate", word_record(image, offsets + 2),
       false, read_first_half(pen + PEN_MAX_WORD) + 1},
      {"pen: a largest coordinate at the pens' limit", word_record(image, pen + PEN_MAX_WORD),
       false, PEN_COORD_LIMIT},
      {"picture: a column offset of 2^30", word_record(image, header + 3), true, 1 << 30},
      {"picture: one row more than its bounds hold", word_record(image, header + 1), true,
       read_second_half(header + 1) + 1},
      {"picture: a row linked outside the memory", word_record(image, row), false, -7},
      {"picture: the row cursor off its rows", word_record(image, header + 5), false, n},
      {"picture: an edge entry linked to the header", word_record(image, entry), false,
       header},
      {"picture: an edge entry with a weight out of range", word_record(image, entry), true, 8 * 4096},
      {"symbol meaning: a macro body in the middle of a node", name_record(image, sym_m) + 1,
       false, n + 1},
      {"symbol meaning: a variable root that is a token", name_record(image, sym_n) + 1, false,
       first_token},
      {"symbol meaning: a modifier no primitive has", name_record(image, sym_n) + 1, true,
       30 /* CMD_TYPE_WORD; the modifier stays the node number */},
      {"symbol name: a string number past the table", name_record(image, sym_n), false,
       strings + 3},
      {"internal quantity: a name past the string table", first_internal_name, false,
       strings + 1},
      {"attribute lists: the end sentinel's key below the symbols",
       word_record(image, TEMP_VALUE_LOC + 2), true, 1},
  };

  // The control shows that resealing and the command line work by themselves, so a refusal further
  // down comes from the forged record alone. The job set n to 7, which must show up in the output.
  Bytes control = image;
  reseal(control);
  write_file("forged.bas", control);
  ASSERT_EQ(run({"-n", "&forged", "\\ show n, s, p, q, v.w3, m(1)(2), vm; end"}, out), 0) << out;
  EXPECT_NE(out.find(">> 7"), std::string::npos) << out;

  for (const Forgery& f : forgeries) {
    // Writing to record 0 would spoil the check sum, and the image would be refused without its
    // structure ever being looked at.
    ASSERT_NE(f.record, 0u) << f.what;
    // Starts from the unchanged image each time, so forgeries never add up.
    Bytes b = image;
    if (f.second_half)
      set_record_second(b, f.record, f.value);
    else
      set_record_int(b, f.record, f.value);
    // A forged value equal to the one already there would leave a valid image, and its loading
    // would look like a missed forgery.
    ASSERT_NE(b, image) << f.what;
    // Without the new digest, the digest check would refuse every row and prove nothing about the
    // structural checks.
    reseal(b);
    write_file("forged.bas", b);
    const int status = run({"-n", "&forged", "\\ show n, s, p, q, v.w3, m(1)(2), vm; end"}, out);
    // Expectations, not assertions, so one accepted forgery doesn't keep the remaining rows from
    // being tried. The message is checked too, since the status alone would not tell the loader's
    // refusal from another failure.
    EXPECT_EQ(status, 3) << f.what << "\n" << out;
    EXPECT_NE(out.find("(Fatal base file error; I'm stymied)"), std::string::npos) << f.what;
  }
}

}  // namespace
}  // namespace zv::test
