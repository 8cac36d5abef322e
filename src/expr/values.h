// Values and variables: the value type codes, the name kinds, the layouts of every node that
// holds a value (value, attribute, subscript, compound and parts nodes), the variable trees
// hanging from symbols, and the result register through which the parser, the operations and
// the statements hand values to each other. Owns ResultRegister g_result. Called by the parser,
// the operations, the statements, the equation solver (linear_deps.h), the displays and the
// symbol table (a tag symbol's sym_mod is its variable's root node). Relies on node_alloc.h.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "geometry/pens.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"

namespace zv {

// ---- value types (one byte, type_byte of a value node's word 0) ----------------------------
// 3, 5, 7, 10, 12 are the unknown kinds, each one above its known kind. 15..19 are numeric.
// 2..15 double as operation codes of the type tests and modifiers of the type declarations.
enum ValueType : int {
  VT_UNDEFINED = 0,    // never typed; also the "needs rescaling" mark of an independent
  VT_VOID = 1,         // no value; also the "being rescaled" mark of an independent
  VT_BOOL = 2,         // BOOL_TRUE or BOOL_FALSE
  VT_BOOL_UNK = 3,     // ring of equal unknowns
  VT_STR = 4,          // StrNum holding one reference
  VT_STR_UNK = 5,      // ring
  VT_PEN = 6,          // pen node, reference counted
  VT_PEN_UNK = 7,      // ring
  VT_PEN_PENDING = 8,  // a path that becomes a pen when its secondary is complete
  VT_PATH = 9,         // first knot of a path
  VT_PATH_UNK = 10,    // ring
  VT_PIC = 11,         // EdgeStructure header
  VT_PIC_UNK = 12,     // ring
  VT_XFORM = 13,       // 12-word PartsNode or null
  VT_PAIR = 14,        // 4-word PartsNode or null
  VT_NUM_UNK = 15,     // numeric without value and without serial number
  VT_NUM = 16,         // known Fix16
  VT_NUM_DEP = 17,     // DependencyList with Frac28 coefficients
  VT_NUM_DEPX = 18,    // DependencyList with Fix16 coefficients
  VT_NUM_FREE = 19,    // independent; value = serial number
  VT_TOKENS = 20,      // token list (as a result: a variable reference)
  VT_COMPOUND = 21,    // variable with attributes and/or subscripts
  VT_MACRO = 22,       // macro without suffix parameter, token list reference counted
  VT_MACRO_SFX = 23,   // macro with a suffix parameter
  VT_LAST = VT_MACRO_SFX
};

constexpr int32_t BOOL_TRUE = 30;   // value of a true boolean (= OP_TRUE)
constexpr int32_t BOOL_FALSE = 31;  // value of a false boolean (= OP_FALSE)

// ---- name kinds (one byte, name_kind_byte of a value node's word 0) ------------------------
enum NameKind : int {
  NK_ROOT = 0,        // first node of a symbol's variable; link half = the SymRef
  NK_SAVED_ROOT = 1,  // root of a variable whose symbol is saved in a group
  NK_SELF = 2,        // the value of a compound variable used without suffix
  NK_SUBSCRIPT = 3,   // SubscriptNode
  NK_ATTRIBUTE = 4,   // AttrNode
  NK_PART_X = 5,      // parts of a PartsNode: 5 + offset / 2
  NK_PART_Y = 6,
  NK_PART_XX = 7,
  NK_PART_XY = 8,
  NK_PART_YX = 9,
  NK_PART_YY = 10,
  NK_DETACHED = 11,   // belongs to no variable (results, stashed values)
  NK_TOKEN = 12       // numeric or string constant inside a token list
};

// ---- node sizes, fixed locations and keys ---------------------------------------------------
constexpr int32_t VALUE_NODE_SIZE = 2;     // ValueNode, also each part of a PartsNode
constexpr int32_t ATTR_NODE_SIZE = 3;      // AttrNode
constexpr int32_t SUBSCRIPT_NODE_SIZE = 3; // SubscriptNode
constexpr int32_t PAIR_NODE_SIZE = 4;      // PartsNode of a pair: x, y
constexpr int32_t XFORM_NODE_SIZE = 12;    // PartsNode of a transform: x, y, xx, xy, yx, yy
constexpr int32_t TOKEN_VALUE_SIZE = 2;    // NK_TOKEN constant in a token list

constexpr NodeRef VOID_LINK = 1;           // link of a stashed value node (no list)
constexpr NodeRef NULL_PEN_LOC = NULL_PEN_NODE;  // the fixed null pen (pens.h); never freed
constexpr NodeRef DEP_CHAIN_HEAD = 13;     // head of the dependent chain (2 words, 13..14)
constexpr NodeRef TEMP_VALUE_LOC = 17;     // end-of-attributes sentinel and scratch node (17..19)
constexpr SymRef ANY_SUBSCRIPT = 0;        // attribute key of the collective subscript node
constexpr int32_t FIRST_NONSYMBOL_KEY = 4270;  // key of the sentinel, above every symbol
constexpr int32_t SERIAL_STEP = 64;        // serial numbers advance by this; low 6 bits = scale

// Words of the nodes (p is word 0 of the node):
//
//  ValueNode            first_half                     second_half
//    p   | link (next; root: SymRef; stashed: VOID_LINK) | type | name kind | ..  |
//    p+1 | value (Fix16/StrNum/code/NodeRef/serial/list) | backward chain link (17, 18 only) |
//  AttrNode = ValueNode +
//    p+2 | parent (the CompoundNode)                     | key (SymRef, or ANY_SUBSCRIPT) |
//  SubscriptNode = ValueNode +
//    p+2 | subscript (Fix16)                             | - |
//  CompoundNode (a ValueNode of type VT_COMPOUND):
//    p+1 | head of the subscript list                    | head of the attribute list |
//  PartsNode: 2 (pair) or 6 (transform) ValueNodes in place; part k at offset 2k, name kind
//    NK_PART_X + k; the first part's link is the owning value node, the others' null.

inline NodeRef value_link(NodeRef p) { return read_first_half(p); }
inline void set_value_link(NodeRef p, NodeRef q) { write_first_half(p, q); }
inline int value_type(NodeRef p) { return read_type_byte(p); }
inline void set_value_type(NodeRef p, int t) { write_type_byte(p, static_cast<uint8_t>(t)); }
inline int name_kind(NodeRef p) { return read_name_kind_byte(p); }
inline void set_name_kind(NodeRef p, int k) { write_name_kind_byte(p, static_cast<uint8_t>(k)); }
inline int32_t value_of(NodeRef p) { return read_first_half(p + 1); }
inline void set_value(NodeRef p, int32_t v) { write_first_half(p + 1, v); }
inline NodeRef prev_dep(NodeRef p) { return read_second_half(p + 1); }
inline void set_prev_dep(NodeRef p, NodeRef q) { write_second_half(p + 1, q); }
inline NodeRef subscript_head(NodeRef p) { return read_first_half(p + 1); }
inline void set_subscript_head(NodeRef p, NodeRef q) { write_first_half(p + 1, q); }
inline NodeRef attr_head(NodeRef p) { return read_second_half(p + 1); }
inline void set_attr_head(NodeRef p, NodeRef q) { write_second_half(p + 1, q); }
inline NodeRef attr_parent(NodeRef p) { return read_first_half(p + 2); }
inline void set_attr_parent(NodeRef p, NodeRef q) { write_first_half(p + 2, q); }
inline int32_t attr_key(NodeRef p) { return read_second_half(p + 2); }
inline void set_attr_key(NodeRef p, int32_t k) { write_second_half(p + 2, k); }
inline Fix16 subscript_of(NodeRef p) { return read_first_half(p + 2); }

// Size of the PartsNode of a value type: 12 for a transform, 4 for a pair, 0 otherwise.
inline int32_t parts_node_size(int t) {
  return t == VT_XFORM ? XFORM_NODE_SIZE : (t == VT_PAIR ? PAIR_NODE_SIZE : 0);
}
// The PartsNode that part p (name kind NK_PART_X..NK_PART_YY) lies in, and its owner.
inline NodeRef parts_base_of(NodeRef p) { return p - 2 * (name_kind(p) - NK_PART_X); }
inline NodeRef part_owner(NodeRef p) { return value_link(parts_base_of(p)); }
inline bool is_part_kind(int nk) { return nk >= NK_PART_X && nk <= NK_PART_YY; }

// Serial number of an independent (null, the final term's slot, reads 0).
inline int32_t serial_of(NodeRef x) { return x == NULL_REF ? 0 : value_of(x); }

// The result types whose result_value is a NK_DETACHED node holding the value:
// 3, 5, 7, 10, 12 (rings), 13, 14 (parts), 17, 18, 19 (dependency chain).
inline bool is_node_held_type(int t) {
  return t == VT_BOOL_UNK || t == VT_STR_UNK || t == VT_PEN_UNK || t == VT_PATH_UNK ||
         t == VT_PIC_UNK || t == VT_XFORM || t == VT_PAIR || t == VT_NUM_DEP ||
         t == VT_NUM_DEPX || t == VT_NUM_FREE;
}

// ---- the result register --------------------------------------------------------------------
struct ResultRegister {
  int32_t result_type;   // ValueType of the current result, 0..23
  int32_t result_value;  // the value itself, or (is_node_held_type) its NK_DETACHED node
};
extern ResultRegister g_result;

inline int result_type() { return g_result.result_type; }
inline int32_t result_value() { return g_result.result_value; }
// The result register is written by the parser, the operations, the equations and the
// expander only through these (and the functions below that stash and copy results).
inline void set_result(int t, int32_t v) {
  g_result.result_type = t;
  g_result.result_value = v;
}
inline void set_result_type(int t) { g_result.result_type = t; }
inline void set_result_value(int32_t v) { g_result.result_value = v; }

// result VT_VOID 0. Called by init_job_tables and by test fixtures.
void init_values();
// In an initialisation run: the fixed value words (dependent chain head, attribute sentinel).
void init_value_locations();

// ---- value nodes ----------------------------------------------------------------------------
// A new 2-word NK_DETACHED value node of type t, link null, value 0 (every other byte 0).
// Inline, with the allocator's first step, since a job makes tens of thousands of them.
inline NodeRef new_value_node(int t) {
  const NodeRef p = alloc_node(VALUE_NODE_SIZE);
  write_word(p, MemWord{NULL_REF, 0});
  set_value_type(p, t);
  set_name_kind(p, NK_DETACHED);
  write_word(p + 1, MemWord{0, 0});
  return p;
}
inline void free_value_node(NodeRef p) { release_node(p, VALUE_NODE_SIZE); }
// A NK_TOKEN constant node for a token list: VT_NUM with value v, link null (every other
// byte 0). Inline, as new_value_node.
inline NodeRef make_numeric_token(Fix16 v) {
  const NodeRef p = alloc_node(TOKEN_VALUE_SIZE);
  write_word(p, MemWord{NULL_REF, 0});
  set_value_type(p, VT_NUM);
  set_name_kind(p, NK_TOKEN);
  write_word(p + 1, MemWord{v, 0});
  return p;
}

// Stash and unstash the result (the parser's left operands, capsules). Inline, since the
// parser, the expander and the operations stash a result tens of thousands of times a job.
inline NodeRef push_result_to_node() {
  NodeRef p;
  if (is_node_held_type(g_result.result_type)) {
    p = g_result.result_value;
  } else {
    p = new_value_node(g_result.result_type);
    set_value(p, g_result.result_value);
  }
  set_value_link(p, VOID_LINK);
  g_result.result_type = VT_VOID;
  return p;
}
inline void pop_result_from_node(NodeRef p) {
  g_result.result_type = value_type(p);
  if (is_node_held_type(g_result.result_type)) {
    g_result.result_value = p;
  } else {
    g_result.result_value = value_of(p);
    free_value_node(p);
  }
}
// Moves a numeric result into value node p (a part of a new pair); result becomes VT_VOID.
void store_result_in(NodeRef p);
// Value node p takes the value of independent x (which stays as it is): x as a one-term
// dependency list, or a known 0 when x's scale leaves no room for its term.
void set_from_independent(NodeRef p, NodeRef x);
// A detached copy of the value of node p (a capsule's), made through the result register, which
// is kept as it was.
NodeRef copy_detached(NodeRef p);
// Releases what the result owns; result := VT_NUM v. A known number, a truth value and the
// void result own nothing, and are replaced inline.
[[gnu::noinline]] void flush_owning_result(int32_t v);  // the other types
inline void flush_result(int32_t v) {
  const int t = g_result.result_type;
  if (t != VT_NUM && t != VT_BOOL && t != VT_VOID) {
    flush_owning_result(v);
    return;
  }
  set_result(VT_NUM, v);
}
// report_error (backup_error_then_read), then the current expression is replaced by the value v.
[[gnu::cold]] void error_then_flush(int32_t v);
[[gnu::cold]] void backup_error_read_flush(int32_t v);
// result := a copy of the value of node p (types 1..19; others are an internal error).
// A known number, the commonest value, is taken inline, ahead of the dispatch on the type.
[[gnu::noinline]] void copy_other_into_result(NodeRef p);  // the types other than VT_NUM
inline void copy_into_result(NodeRef p) {
  if (value_type(p) != VT_NUM) {
    copy_other_into_result(p);
    return;
  }
  set_result(VT_NUM, value_of(p));
}
// Frees what p owns; type(p) := VT_UNDEFINED; the node stays allocated. A known number owns
// nothing, and is taken inline.
[[gnu::noinline]] void release_other_value(NodeRef p);  // the types other than VT_NUM
inline void release_value(NodeRef p) {
  if (value_type(p) != VT_NUM) {
    release_other_value(p);
    return;
  }
  set_value_type(p, VT_UNDEFINED);
}

// ---- pairs and transforms -------------------------------------------------------------------
void make_parts(NodeRef p);           // fresh independent parts for pair/transform node p
NodeRef make_identity_transform();    // detached VT_XFORM with known identity parts
void set_result_pair(Fix16 x, Fix16 y);  // result := detached known pair (x, y)
void extract_part(int k);             // k = OP_PART_X..OP_PART_YY; result := that part
bool is_known_pair(NodeRef p, int t); // t = VT_PAIR and both parts of node p known
bool has_free_part(NodeRef p);        // some part of pair/transform node p is VT_NUM_FREE

// ---- variables ------------------------------------------------------------------------------
NodeRef make_root_node(SymRef sym);   // new root of sym's variable; sym's equivalent := it
NodeRef locate_variable(NodeRef t);   // value node named by reference t, or null
void release_below(NodeRef p);        // empties variable node p and everything below it
void release_matching(NodeRef root, NodeRef pattern, bool discard_suffixes);

}  // namespace zv
