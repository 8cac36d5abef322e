// Values and variables: the result register, stashing, copying and releasing values, pairs and
// transforms, rings of equal unknowns, and the variable trees.
//
// Variable trees. A symbol whose meaning is a variable name keeps its root value node in its
// modifier. While the variable is used without suffixes the root is a plain value node. The
// first suffix turns it into a CompoundNode (make_compound): a new node takes the old node's
// place and name kind, and the old node stays as the NK_SELF node, first in the compound's
// attribute list, so a variable and its suffixed relatives coexist:
//
//   compound --attr_head--> self -> [ANY_SUBSCRIPT attr] -> attr k1 -> attr k2 -> TEMP_VALUE_LOC
//            --subscript_head--> sub s1 -> sub s2 -> [ANY_SUBSCRIPT attr]
//
// Attribute keys rise strictly (the ANY_SUBSCRIPT node has key 0, the sentinel 4270), and so
// do subscripts; the subscript list ends at the compound's ANY_SUBSCRIPT node. locate_variable
// walks two paths at once: the real one (p) and the collective one (pp, every subscript
// replaced by ANY_SUBSCRIPT), so that a type declared for x[] reaches a new element x[5].
//
// Copying. Strings and pens are shared by reference count; paths, pictures, pairs and
// transforms are copied; a copy of an unknown numeric is a new dependent on the same
// independents; a copy of a ring unknown joins the ring.
#include "expr/values.h"

#include "arith/fixed_point.h"
#include "expr/linear_deps.h"
#include "geometry/edge_struct.h"
#include "geometry/path_choices.h"
#include "geometry/pens.h"
#include "input/command_codes.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void join_equal_ring(NodeRef p, NodeRef q);
void unlink_from_equal_ring(NodeRef p);

}  // namespace

ResultRegister g_result;

void set_from_independent(NodeRef p, NodeRef x) {
  const NodeRef l = dependency_of_independent(x);
  if (is_constant_list(l)) {  // x's scale is too small for a term: the value is a known 0
    set_value_type(p, VT_NUM);
    set_value(p, 0);
    release_node(l, DEP_NODE_SIZE);
  } else {
    set_value_type(p, VT_NUM_DEP);
    attach_dependency(p, l);
  }
}

namespace {

// ---- numeric parts --------------------------------------------------------------------------

// Part s of a new PartsNode receives a copy of the numeric value of part r.
void copy_numeric_part(NodeRef s, NodeRef r) {
  const int t = value_type(r);
  if (t == VT_NUM_FREE) {
    set_from_independent(s, r);
  } else if (t == VT_NUM_DEP || t == VT_NUM_DEPX) {
    set_value_type(s, t);
    attach_dependency(s, copy_dependency(dep_list(r)));
  } else {
    set_value_type(s, t);
    set_value(s, value_of(r));
  }
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------

void init_values() {
  g_result.result_type = VT_VOID;
  g_result.result_value = 0;
  init_value_locations();
}

void init_value_locations() {
  write_first_half(DEP_CHAIN_HEAD, DEP_CHAIN_HEAD);
  write_second_half(DEP_CHAIN_HEAD, 0);
  set_value_type(DEP_CHAIN_HEAD, VT_UNDEFINED);
  write_word(DEP_CHAIN_HEAD + 1, MemWord{0, DEP_CHAIN_HEAD});
  // The scratch node holds the parts of a capsule while one part is extracted, so it counts
  // as detached; as the attribute sentinel only its address and key matter.
  write_word(TEMP_VALUE_LOC, MemWord{NULL_REF, 0});
  set_name_kind(TEMP_VALUE_LOC, NK_DETACHED);
  write_word(TEMP_VALUE_LOC + 1, MemWord{0, 0});
  set_attr_parent(TEMP_VALUE_LOC, NULL_REF);
  set_attr_key(TEMP_VALUE_LOC, FIRST_NONSYMBOL_KEY);
}

// ---- value nodes -----------------------------------------------------------------------------

namespace {

// The first two words of a new value node p: link, type t, name kind k and value v; the
// backward chain link and any other byte 0.
void fill_value_words(NodeRef p, NodeRef link, int t, int k, int32_t v) {
  write_word(p, MemWord{link, 0});
  set_value_type(p, t);
  set_name_kind(p, k);
  write_word(p + 1, MemWord{v, 0});
}

}  // namespace


void store_result_in(NodeRef p) {
  const int t = g_result.result_type;
  set_value_type(p, t);
  if (t == VT_NUM) {
    set_value(p, g_result.result_value);
  } else if (t == VT_NUM_FREE) {
    const NodeRef q = g_result.result_value;
    set_from_independent(p, q);
    release_value(q);
    free_value_node(q);
  } else if (t == VT_NUM_DEP || t == VT_NUM_DEPX) {
    const NodeRef q = g_result.result_value;
    write_word(p + 1, read_word(q + 1));
    write_first_half(prev_dep(q), p);
    free_value_node(q);
  }
  g_result.result_type = VT_VOID;
}

void flush_owning_result(int32_t v) {
  const int t = g_result.result_type;
  const int32_t x = g_result.result_value;
  switch (t) {
    case VT_STR: release_string_ref(x); break;
    case VT_PEN: drop_pen_reference(x); break;
    case VT_PEN_PENDING:
    case VT_PATH: free_path(x); break;
    case VT_PIC: free_picture(x); break;
    default:
      if (is_node_held_type(t)) {
        release_value(x);
        free_value_node(x);
      }
      break;
  }
  g_result.result_type = VT_NUM;
  g_result.result_value = v;
}

void error_then_flush(int32_t v) {
  report_error();
  flush_result(v);
}

void backup_error_read_flush(int32_t v) {
  backup_error_then_read();
  flush_result(v);
}

NodeRef copy_detached(NodeRef p) {
  ResultRegister saved = g_result;
  copy_into_result(p);
  NodeRef q = push_result_to_node();
  g_result = saved;
  return q;
}

void copy_other_into_result(NodeRef p) {
  int t = value_type(p);
  if (t < VT_VOID || t > VT_NUM_FREE) raise_internal(S_VAL_INTERNAL_COPY);
  if (t == VT_NUM_UNK) {
    make_independent(p);
    t = VT_NUM_FREE;
  }
  g_result.result_type = t;
  switch (t) {
    case VT_VOID:
    case VT_BOOL:
    case VT_NUM: g_result.result_value = value_of(p); break;
    case VT_STR:
      bump_string_ref(value_of(p));
      g_result.result_value = value_of(p);
      break;
    case VT_PEN:
      increment_second_half(value_of(p));
      g_result.result_value = value_of(p);
      break;
    case VT_PEN_PENDING:
    case VT_PATH: g_result.result_value = copy_path(value_of(p)); break;
    case VT_PIC: g_result.result_value = copy_picture(value_of(p)); break;
    case VT_XFORM:
    case VT_PAIR: {
      if (value_of(p) == NULL_REF) make_parts(p);
      const NodeRef q = new_value_node(t);
      make_parts(q);
      const NodeRef from = value_of(p), to = value_of(q);
      for (int32_t off = parts_node_size(t) - 2; off >= 0; off -= 2) {
        copy_numeric_part(to + off, from + off);
      }
      g_result.result_value = q;
      break;
    }
    case VT_NUM_DEP:
    case VT_NUM_DEPX: {
      const NodeRef q = new_value_node(t);
      attach_dependency(q, copy_dependency(dep_list(p)));
      g_result.result_value = q;
      break;
    }
    case VT_NUM_FREE: {
      const NodeRef l = dependency_of_independent(p);
      if (is_constant_list(l)) {
        g_result.result_type = VT_NUM;
        g_result.result_value = dep_coef(l);
        release_node(l, DEP_NODE_SIZE);
      } else {
        const NodeRef q = new_value_node(VT_NUM_DEP);
        attach_dependency(q, l);
        g_result.result_type = VT_NUM_DEP;
        g_result.result_value = q;
      }
      break;
    }
    default: {  // the ring unknowns 3, 5, 7, 10, 12
      const NodeRef q = new_value_node(t);
      join_equal_ring(p, q);
      g_result.result_value = q;
      break;
    }
  }
}

void release_other_value(NodeRef p) {
  const int t = value_type(p);
  switch (t) {
    case VT_BOOL_UNK:
    case VT_STR_UNK:
    case VT_PEN_UNK:
    case VT_PATH_UNK:
    case VT_PIC_UNK: unlink_from_equal_ring(p); break;
    case VT_STR: release_string_ref(value_of(p)); break;
    case VT_PEN: drop_pen_reference(value_of(p)); break;
    case VT_PEN_PENDING:
    case VT_PATH: free_path(value_of(p)); break;
    case VT_PIC: free_picture(value_of(p)); break;
    case VT_XFORM:
    case VT_PAIR: {
      const NodeRef q = value_of(p);
      if (q != NULL_REF) {
        const int32_t size = parts_node_size(t);
        for (int32_t off = size - 2; off >= 0; off -= 2) release_value(q + off);
        release_node(q, size);
      }
      break;
    }
    case VT_NUM_DEP:
    case VT_NUM_DEPX: {
      NodeRef r = dep_list(p);
      unthread_dependent(p);
      while (r != NULL_REF) {
        const bool last = is_constant_list(r);
        const NodeRef next = dep_next(r);
        release_node(r, DEP_NODE_SIZE);
        if (last) break;
        r = next;
      }
      break;
    }
    case VT_NUM_FREE: remove_independent(p); break;
    case VT_TOKENS:
    case VT_COMPOUND: raise_internal(S_VAL_INTERNAL_RELEASE);
    case VT_MACRO:
    case VT_MACRO_SFX: drop_token_ref(value_of(p)); break;
    default: break;  // 0, 1, 2, 15, 16: nothing is owned
  }
  set_value_type(p, VT_UNDEFINED);
}

// ---- pairs and transforms ----------------------------------------------------------------------

void make_parts(NodeRef p) {
  const int32_t size = parts_node_size(value_type(p));
  const NodeRef q = alloc_node(size);
  for (int32_t off = size - 2; off >= 0; off -= 2) {
    const NodeRef r = q + off;
    write_word(r, MemWord{NULL_REF, 0});
    set_name_kind(r, NK_PART_X + off / 2);
    write_word(r + 1, MemWord{0, 0});
    make_independent(r);
  }
  set_value_link(q, p);
  set_value(p, q);
}

NodeRef make_identity_transform() {
  const NodeRef p = new_value_node(VT_XFORM);
  make_parts(p);
  const NodeRef q = value_of(p);
  for (int32_t off = XFORM_NODE_SIZE - 2; off >= 0; off -= 2) {
    set_value_type(q + off, VT_NUM);
    set_value(q + off, 0);
  }
  set_value(q + 2 * (NK_PART_XX - NK_PART_X), FIX_ONE);
  set_value(q + 2 * (NK_PART_YY - NK_PART_X), FIX_ONE);
  return p;
}

void set_result_pair(Fix16 x, Fix16 y) {
  const NodeRef p = new_value_node(VT_PAIR);
  make_parts(p);
  const NodeRef q = value_of(p);
  set_value_type(q + 2, VT_NUM);
  set_value(q + 2, y);
  set_value_type(q, VT_NUM);
  set_value(q, x);
  g_result.result_type = VT_PAIR;
  g_result.result_value = p;
}

void extract_part(int k) {
  const NodeRef p = g_result.result_value;
  if (value_of(p) == NULL_REF) make_parts(p);
  const NodeRef q = value_of(p);
  set_value(TEMP_VALUE_LOC, q);
  set_value_type(TEMP_VALUE_LOC, g_result.result_type);
  set_value_link(q, TEMP_VALUE_LOC);
  free_value_node(p);
  copy_into_result(q + 2 * (k - OP_PART_X));
  release_value(TEMP_VALUE_LOC);
}

bool is_known_pair(NodeRef p, int t) {
  if (t != VT_PAIR) return false;
  const NodeRef q = value_of(p);
  return q != NULL_REF && value_type(q) == VT_NUM && value_type(q + 2) == VT_NUM;
}

bool has_free_part(NodeRef p) {
  const NodeRef q = value_of(p);
  if (q == NULL_REF) return false;
  for (int32_t off = parts_node_size(value_type(p)) - 2; off >= 0; off -= 2) {
    if (value_type(q + off) == VT_NUM_FREE) return true;
  }
  return false;
}

// ---- rings of equal unknowns -------------------------------------------------------------------

namespace {

// Inserts q into the ring of equal unknowns of p, right after p.
void join_equal_ring(NodeRef p, NodeRef q) {
  if (value_of(p) == NULL_REF) set_value(p, p);
  set_value(q, value_of(p));
  set_value(p, q);
}

// Takes p out of its ring of equal unknowns; no effect when p is alone.
void unlink_from_equal_ring(NodeRef p) {
  const NodeRef q = value_of(p);
  if (q == NULL_REF) return;
  NodeRef r = q, s;
  do {
    s = r;
    r = value_of(r);
  } while (r != p);
  set_value(s, q);
}

}  // namespace

// ---- variables ----------------------------------------------------------------------------------

NodeRef make_root_node(SymRef sym) {
  const NodeRef p = alloc_node(VALUE_NODE_SIZE);
  fill_value_words(p, sym, VT_UNDEFINED, NK_ROOT, 0);
  set_sym_mod(sym, p);
  return p;
}

namespace {

// Turns the root, attribute or subscript node p into a compound (see the note at the top).
NodeRef make_compound(NodeRef p) {
  NodeRef r;
  switch (name_kind(p)) {
    case NK_ROOT: {
      r = alloc_node(VALUE_NODE_SIZE);
      set_sym_mod(value_link(p), r);
      break;
    }
    case NK_SUBSCRIPT: {
      NodeRef e = p;
      while (name_kind(e) == NK_SUBSCRIPT) e = value_link(e);
      const NodeRef q = attr_parent(e);
      NodeRef s = q + 1;  // first_half(q + 1) is the subscript head: a link slot like any other
      while (read_first_half(s) != p) s = read_first_half(s);
      r = alloc_node(SUBSCRIPT_NODE_SIZE);
      write_first_half(s, r);
      write_word(r + 2, MemWord{subscript_of(p), 0});
      break;
    }
    case NK_ATTRIBUTE: {
      const NodeRef q = attr_parent(p);
      NodeRef s = attr_head(q);
      while (value_link(s) != p) s = value_link(s);
      r = alloc_node(ATTR_NODE_SIZE);
      set_value_link(s, r);
      write_word(r + 2, read_word(p + 2));
      if (attr_key(p) == ANY_SUBSCRIPT) {
        NodeRef u = q + 1;
        while (read_first_half(u) != p) u = read_first_half(u);
        write_first_half(u, r);
      }
      break;
    }
    default: raise_internal(S_VAL_INTERNAL_COMPOUND);
  }
  write_second_half(r, 0);
  set_value_link(r, value_link(p));
  set_value_type(r, VT_COMPOUND);
  set_name_kind(r, name_kind(p));
  set_attr_head(r, p);
  set_name_kind(p, NK_SELF);

  const NodeRef q = alloc_node(ATTR_NODE_SIZE);
  fill_value_words(q, TEMP_VALUE_LOC, VT_UNDEFINED, NK_ATTRIBUTE, 0);
  set_attr_parent(q, r);
  set_attr_key(q, ANY_SUBSCRIPT);
  set_value_link(p, q);
  set_subscript_head(r, q);
  return r;
}

// Finds the attribute with key n in compound p's list (after the self node), inserting a new
// undefined AttrNode with parent p when there is none.
NodeRef find_or_insert_attr(NodeRef p, int32_t n) {
  NodeRef s = attr_head(p);
  NodeRef q = value_link(s);
  while (attr_key(q) < n) {
    s = q;
    q = value_link(q);
  }
  if (attr_key(q) > n) {
    const NodeRef r = alloc_node(ATTR_NODE_SIZE);
    fill_value_words(r, q, VT_UNDEFINED, NK_ATTRIBUTE, 0);
    set_attr_parent(r, p);
    set_attr_key(r, n);
    set_value_link(s, r);
    q = r;
  }
  return q;
}

// Finds the subscript n in compound p's list, inserting a new undefined SubscriptNode.
NodeRef find_or_insert_subscript(NodeRef p, Fix16 n) {
  const NodeRef any = value_link(attr_head(p));  // ends the subscript list
  const MemWord saved = read_word(any + 2);
  write_first_half(any + 2, 0x7FFFFFFF);
  NodeRef s = p + 1;
  NodeRef q = subscript_head(p);
  while (subscript_of(q) < n) {
    s = q;
    q = value_link(q);
  }
  write_word(any + 2, saved);
  // The sentinel value stops the search; a subscript of exactly 0x7FFFFFFF must not be taken
  // for the collective node itself.
  if (q != any && subscript_of(q) == n) return q;
  const NodeRef r = alloc_node(SUBSCRIPT_NODE_SIZE);
  fill_value_words(r, q, VT_UNDEFINED, NK_SUBSCRIPT, 0);
  write_word(r + 2, MemWord{n, 0});
  write_first_half(s, r);
  return r;
}

}  // namespace

NodeRef locate_variable(NodeRef t) {
  const SymRef sym = read_second_half(t);
  const CmdCode c = sym_cmd(sym);
  if (c != CMD_NAME && c != CMD_NAME + OUTER_TAG) return NULL_REF;
  NodeRef p = sym_mod(sym);
  if (p == NULL_REF) p = make_root_node(sym);
  NodeRef pp = p;
  for (t = read_first_half(t); t != NULL_REF; t = read_first_half(t)) {
    if (value_type(pp) != VT_COMPOUND) {
      if (value_type(pp) > VT_COMPOUND) return NULL_REF;
      const NodeRef ss = make_compound(pp);
      if (p == pp) p = ss;
      pp = ss;
    }
    if (value_type(p) != VT_COMPOUND) p = make_compound(p);
    if (!is_one_word_node(t)) {  // a subscript
      pp = value_link(attr_head(pp));
      p = find_or_insert_subscript(p, value_of(t));
    } else {
      const int32_t n = read_second_half(t);
      if (p == pp) {
        p = pp = find_or_insert_attr(pp, n);
      } else {
        pp = find_or_insert_attr(pp, n);
        p = find_or_insert_attr(p, n);
      }
    }
  }
  // The collective node names the value through its self node, which may itself be a macro.
  if (value_type(pp) == VT_COMPOUND) pp = attr_head(pp);
  if (value_type(pp) > VT_COMPOUND) return NULL_REF;
  if (value_type(p) == VT_COMPOUND) p = attr_head(p);
  if (value_type(p) == VT_UNDEFINED) {
    if (value_type(pp) == VT_UNDEFINED) {
      set_value_type(pp, VT_NUM_UNK);
      set_value(pp, NULL_REF);
    }
    set_value_type(p, value_type(pp));
    set_value(p, NULL_REF);
  }
  return p;
}

void release_below(NodeRef p) {
  if (value_type(p) != VT_COMPOUND) {
    release_value(p);
    return;
  }
  NodeRef q = subscript_head(p);
  while (name_kind(q) == NK_SUBSCRIPT) {
    const NodeRef next = value_link(q);
    release_below(q);
    release_node(q, SUBSCRIPT_NODE_SIZE);
    q = next;
  }
  const NodeRef self = attr_head(p);
  q = value_link(self);
  release_value(self);
  const int nk = name_kind(p);
  release_node(self, (nk == NK_ROOT || nk == NK_SAVED_ROOT) ? VALUE_NODE_SIZE : ATTR_NODE_SIZE);
  while (q != TEMP_VALUE_LOC) {
    const NodeRef next = value_link(q);
    release_below(q);
    release_node(q, ATTR_NODE_SIZE);
    q = next;
  }
  set_value_type(p, VT_UNDEFINED);
}

void release_matching(NodeRef p, NodeRef t, bool discard_suffixes) {
  if (p == NULL_REF) return;
  while (t != NULL_REF) {
    if (value_type(p) != VT_COMPOUND) return;
    const int32_t n = read_second_half(t);
    t = read_first_half(t);
    if (n == ANY_SUBSCRIPT) {
      NodeRef s = p + 1;  // link slot before q
      NodeRef q = read_first_half(s);
      while (name_kind(q) == NK_SUBSCRIPT) {
        release_matching(q, t, discard_suffixes);
        if (t == NULL_REF && value_type(q) != VT_COMPOUND) {
          write_first_half(s, value_link(q));
          release_node(q, SUBSCRIPT_NODE_SIZE);
        } else {
          s = q;
        }
        q = read_first_half(s);
      }
    }
    NodeRef q = value_link(attr_head(p));
    while (attr_key(q) < n) q = value_link(q);
    if (attr_key(q) != n) return;
    p = q;
  }
  if (discard_suffixes) {
    release_below(p);
  } else {
    if (value_type(p) == VT_COMPOUND) p = attr_head(p);
    release_value(p);
  }
}

}  // namespace zv
