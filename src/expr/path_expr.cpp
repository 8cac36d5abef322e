#include "expr/path_expr.h"

#include "arith/elementary.h"
#include "arith/fixed_point.h"
#include "expr/expr_parser.h"
#include "expr/operations.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "geometry/path_choices.h"
#include "input/command_codes.h"
#include "input/input_stack.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

// Path expressions are built knot by knot; every operand's knots are opened (the first knot's
// left side and the last knot's right side become free, a cycle first gets a copy of its first
// knot at its end), joined according to the join parameters, and the finished path goes to
// choose_control_points.

namespace zv {

namespace {

constexpr Fix16 MIN_TENSION = 49152;  // 0.75

int parse_direction();

// Makes the path starting at p a partial path: a cycle gets a copy of its first knot at its
// end, the first knot's left side and the last knot's right side become free. Returns the
// last knot.
NodeRef open_partial_path(NodeRef p) {
  NodeRef q = p;
  while (knot_next(q) != p) q = knot_next(q);
  if (left_kind(p) != SIDE_ENDPOINT) {
    const NodeRef r = copy_knot(p);
    set_knot_next(r, p);
    set_knot_next(q, r);
    q = r;
  }
  set_left_kind(p, SIDE_FREE);
  set_right_kind(q, SIDE_FREE);
  return q;
}

// tension_value ::= [ at_least ] primary
// One tension after "tension" or "and": [at_least] primary, a known number >= 0.75, negated
// for at_least.
Fix16 scan_tension_value() {
  const bool at_least = cur_cmd() == CMD_ATLEAST_WORD;
  if (at_least) get_expanded_token();
  parse_primary();
  if (result_type() != VT_NUM || result_value() < MIN_TENSION) {
    show_bad_expression(NULL_REF, S_PARSER_BAD_TENSION);
    set_help({S_PARSER_TENSION_HELP});
    backup_error_read_flush(FIX_ONE);
  }
  return at_least ? -result_value() : result_value();
}

// join ::= ".." [ (tension tension_value [and tension_value] | controls pair [and pair]) ".." ]
// After "..": the optional tension or controls clause, which must end with another "..".
// Sets q's right tension or control point, the tension y for the next knot and, for
// controls, its left control point (x, y) and t = SIDE_EXPLICIT.
void scan_join_parameters(NodeRef q, int& t, Fix16& x, Fix16& y) {
  get_expanded_token();
  if (cur_cmd() == CMD_TENSION_WORD) {
    get_expanded_token();
    const Fix16 v = scan_tension_value();
    set_right_tension(q, v);
    y = v;
    if (cur_cmd() == CMD_AND_WORD) {
      get_expanded_token();
      y = scan_tension_value();
    }
  } else if (cur_cmd() == CMD_CONTROLS_WORD) {
    set_right_kind(q, SIDE_EXPLICIT);
    t = SIDE_EXPLICIT;
    get_expanded_token();
    parse_primary();
    const KnownPair first = require_known_pair();
    set_right_x(q, first.x);
    set_right_y(q, first.y);
    if (cur_cmd() != CMD_AND_WORD) {
      x = right_x(q);
      y = right_y(q);
    } else {
      get_expanded_token();
      parse_primary();
      const KnownPair second = require_known_pair();
      x = second.x;
      y = second.y;
    }
  } else {
    set_right_tension(q, FIX_ONE);
    y = FIX_ONE;
    back_token();
    return;
  }
  if (cur_cmd() != CMD_JOIN) {
    report_missing(S_KW_JOIN);
    set_help({S_PARSER_JOIN_HELP});
    error_after_backup();
  }
}

// Joins the partial path ending at q to the one from pp to qq with join d and the
// parameters t, x, y; returns the new last knot.
NodeRef join_partial_paths(NodeRef q, NodeRef pp, NodeRef qq, int& d, int t, Fix16 x, Fix16 y) {
  if (d == CMD_AMP && (knot_x(q) != knot_x(pp) || knot_y(q) != knot_y(pp))) {
    start_error_message(S_PARSER_NOT_TOUCHING);
    set_help({S_PARSER_TOUCH_HELP1, S_PARSER_TOUCH_HELP2, S_PARSER_TOUCH_HELP3});
    backup_error_then_read();
    d = CMD_JOIN;
    set_right_tension(q, FIX_ONE);
    y = FIX_ONE;
  }
  if (right_kind(pp) == SIDE_FREE && (t == SIDE_CURL || t == SIDE_GIVEN)) {
    set_right_kind(pp, t);
    set_right_given(pp, x);
  }
  if (d == CMD_AMP) {
    // splice: q takes pp's place
    if (left_kind(q) == SIDE_FREE && right_kind(q) == SIDE_FREE) {
      set_left_kind(q, SIDE_CURL);
      set_left_curl(q, FIX_ONE);
    }
    if (right_kind(pp) == SIDE_FREE && t == SIDE_FREE) {
      set_right_kind(pp, SIDE_CURL);
      set_right_curl(pp, FIX_ONE);
    }
    take_right_side(q, pp);
    if (qq == pp) qq = q;
  } else {
    if (right_kind(q) == SIDE_FREE &&
        (left_kind(q) == SIDE_CURL || left_kind(q) == SIDE_GIVEN)) {
      set_right_kind(q, left_kind(q));
      set_right_given(q, left_given(q));
    }
    set_knot_next(q, pp);
    set_left_y(pp, y);
    if (t != SIDE_FREE) {
      set_left_x(pp, x);
      set_left_kind(pp, t);
    }
  }
  return qq;
}

// direction ::= "{" ( curl expression | expression [ "," expression ] ) "}"
// After "{": returns SIDE_CURL, SIDE_GIVEN or SIDE_FREE with the curl value or the direction
// (Angle20) in g_result.result_value; the token after "}" is current.
int parse_direction() {
  int t;
  get_expanded_token();
  if (cur_cmd() == CMD_CURL_WORD) {
    get_expanded_token();
    parse_expression();
    if (result_type() != VT_NUM || result_value() < 0) {
      show_bad_expression(NULL_REF, S_PARSER_BAD_CURL);
      set_help({S_PARSER_CURL_HELP});
      backup_error_read_flush(FIX_ONE);
    }
    t = SIDE_CURL;
  } else {
    parse_expression();
    KnownPair direction;
    if (result_type() > VT_PAIR) {
      // x and y components separated by a comma
      const StrNum help[] = {S_PARSER_COORD_HELP1, S_PARSER_COORD_HELP2, S_PARSER_COORD_HELP3,
                             S_PARSER_COORD_HELP4, S_PARSER_COORD_HELP5};
      if (result_type() != VT_NUM) {
        show_bad_expression(NULL_REF, S_PARSER_DIR_X);
        set_help({help[0], help[1], help[2], help[3], help[4]});
        backup_error_read_flush(0);
      }
      const Fix16 x = result_value();
      if (cur_cmd() != CMD_COMMA) {
        report_missing(',');
        set_help({S_PARSER_COMMA_HELP, S_PARSER_AS_IF_THERE});
        error_after_backup();
      }
      get_expanded_token();
      parse_expression();
      if (result_type() != VT_NUM) {
        show_bad_expression(NULL_REF, S_PARSER_DIR_Y);
        set_help({help[0], help[1], help[2], help[3], help[4]});
        backup_error_read_flush(0);
      }
      direction = KnownPair{x, result_value()};
    } else {
      direction = require_known_pair();
    }
    if (direction.x == 0 && direction.y == 0) {
      t = SIDE_FREE;
    } else {
      t = SIDE_GIVEN;
      set_result_value(vector_angle(direction.x, direction.y));
    }
  }
  if (cur_cmd() != CMD_CLOSE_BRACE) {
    report_missing('}');
    set_help({S_PARSER_BRACE_HELP, S_PARSER_AS_IF_THERE, S_PARSER_CHECK_BRACKETS});
    error_after_backup();
  }
  get_expanded_token();
  return t;
}

}  // namespace

// path ::= operand { [ direction ] join [ direction ] ( operand | cycle ) | "&" operand }
// A path expression whose left operand p was stashed and whose join command d (a brace,
// ".." or "&") is current. Returns false, with the left operand as the result, when that
// operand is neither a pair nor a path.
bool scan_path_expression(NodeRef stashed, int d) {
  pop_result_from_node(stashed);
  if (result_type() == VT_PAIR) {
    make_point_path();
  } else if (result_type() != VT_PATH) {
    return false;
  }
  NodeRef p = result_value();
  set_result(VT_VOID, 0);  // the knots now belong to the path being built
  NodeRef q = open_partial_path(p);
  bool cycle_hit = false;
  int t = SIDE_FREE;
  Fix16 x = 0, y = 0;
  for (;;) {
    if (cur_cmd() == CMD_OPEN_BRACE) {
      t = parse_direction();
      if (t != SIDE_FREE) {
        set_right_kind(q, t);
        set_right_given(q, result_value());
        if (left_kind(q) == SIDE_FREE) {
          set_left_kind(q, t);
          set_left_given(q, result_value());
        }
      }
    }
    d = cur_cmd();
    if (d == CMD_JOIN) {
      scan_join_parameters(q, t, x, y);
    } else if (d != CMD_AMP) {
      break;
    }
    get_expanded_token();
    if (cur_cmd() == CMD_OPEN_BRACE) {
      t = parse_direction();
      if (right_kind(q) != SIDE_EXPLICIT) {
        x = result_value();
      } else {
        t = SIDE_EXPLICIT;  // the direction says nothing the controls did not
      }
    } else if (right_kind(q) != SIDE_EXPLICIT) {
      t = SIDE_FREE;
      x = 0;
    }
    NodeRef pp, qq;
    if (cur_cmd() == CMD_CYCLE) {
      cycle_hit = true;
      get_expanded_token();
      pp = qq = p;
      if (d == CMD_AMP && p == q) {
        d = CMD_JOIN;
        set_right_tension(q, FIX_ONE);
        y = FIX_ONE;
      }
    } else {
      parse_tertiary();
      if (result_type() != VT_PATH) make_point_path();
      pp = result_value();
      set_result(VT_VOID, 0);
      qq = open_partial_path(pp);
    }
    q = join_partial_paths(q, pp, qq, d, t, x, y);
    if (cycle_hit || cur_cmd() < CMD_OPEN_BRACE || cur_cmd() > CMD_AMP) break;
  }
  if (cycle_hit) {
    if (d == CMD_AMP) p = q;
  } else {
    set_left_kind(p, SIDE_ENDPOINT);
    if (right_kind(p) == SIDE_FREE) {
      set_right_kind(p, SIDE_CURL);
      set_right_curl(p, FIX_ONE);
    }
    set_right_kind(q, SIDE_ENDPOINT);
    if (left_kind(q) == SIDE_FREE) {
      set_left_kind(q, SIDE_CURL);
      set_left_curl(q, FIX_ONE);
    }
    set_knot_next(q, p);
  }
  choose_control_points(p);
  set_result(VT_PATH, p);
  return true;
}

}  // namespace zv
