// The metric statements, each below its grammar rule. A code is a known number rounding to
// 0..255 or a string of one character; what they record is the font metric file's.
#include "statements/metric_statements.h"

#include <cstdint>

#include "arith/fixed_point.h"
#include "expr/expr_parser.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/input_stack.h"
#include "input/tokenizer.h"
#include "output/font_metrics.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

// code: a known number rounding to 0..255, or a string of one character. Anything else is
// reported and counts as 0.
int read_code() {
  get_expanded_token();
  parse_expression();
  if (g_result.result_type == VT_NUM) {
    const int32_t c = round_fix16_to_int(g_result.result_value);
    if (c >= 0 && c < 256) return c;
  } else if (g_result.result_type == VT_STR && string_length(g_result.result_value) == 1) {
    const int c = g_pool.pool_chars[g_pool.string_starts[g_result.result_value]];
    flush_result(0);
    return c;
  }
  show_bad_expression(NULL_REF, S_FM_BAD_CODE);
  set_help({S_FM_BAD_CODE_H1, S_FM_BAD_CODE_H2});
  backup_error_read_flush(0);
  return 0;
}

// Gives glyph c its tag, or reports the tag it has already.
void assign_tag(int c, int tag, int32_t rest) {
  if (assign_glyph_tag(c, tag, rest)) return;
  const int old = g_font_metrics.code_tag[c];
  start_error_message(S_FM_GLYPH);
  emit_glyph_name(c);
  emit_string(S_FM_HAS_TAG);
  emit_string(old == TAG_LIG ? S_FM_TAG_LIG : old == TAG_LIST ? S_FM_TAG_LIST : S_FM_TAG_EXT);
  set_help({S_FM_TAG_H1, S_FM_TAG_H2});
  backup_error_then_read();
}

// next_larger c1 : c2 : ... : cn. A link that would close a cycle of next larger glyphs (which
// no reader could follow to its end) is refused.
void character_list() {
  const FontMetricsState& f = g_font_metrics;
  int c = read_code();
  while (cur_cmd() == CMD_COLON) {
    const int cc = read_code();
    int x = cc, steps = 0;
    while (x != c && f.code_tag[x] == TAG_LIST && steps++ < 256) x = f.char_rest[x];
    if (x == c && f.code_tag[c] == TAG_NONE) {
      start_error_message(S_FM_CYCLE);
      emit_glyph_name(c);
      set_help({S_FM_CYCLE_H});
      backup_error_then_read();
    } else {
      assign_tag(c, TAG_LIST, cc);
    }
    c = cc;
  }
}

void expect_separator(int ch, StrNum help) {
  if (cur_cmd() == (ch == ':' ? CMD_COLON : CMD_COMMA)) return;
  report_missing(ch);
  set_help({help});
  error_after_backup();
}

// extensible c : top, middle, bottom, repeated.
void extensible_recipe() {
  check_recipe_room();
  const int c = read_code();
  assign_tag(c, TAG_EXT, g_font_metrics.recipe_count);
  expect_separator(':', S_FM_EXT_H);
  set_recipe_part(0, read_code());
  for (int k = 1; k < 4; ++k) {
    expect_separator(',', S_FM_EXT_H);
    set_recipe_part(k, read_code());
  }
  finish_recipe();
}

// header_byte j : b, b, ...   and   font_param j : x, x, ...
void header_or_parameters(bool header) {
  get_expanded_token();
  parse_expression();
  if (g_result.result_type != VT_NUM || g_result.result_value < FIX_ONE / 2) {
    show_bad_expression(NULL_REF, S_FM_BAD_LOCATION);
    set_help({S_FM_LOCATION_H1, S_FM_LOCATION_H2});
    backup_error_read_flush(0);
    return;
  }
  int32_t j = round_fix16_to_int(g_result.result_value);
  expect_separator(':', S_FM_COLON_H);
  do {
    if (header) {
      check_header_room(j);
      set_header_byte(j, read_code());
    } else {
      open_font_param(j);
      get_expanded_token();
      parse_expression();
      if (g_result.result_type != VT_NUM) {
        show_bad_expression(NULL_REF, S_FM_BAD_PARAM);
        set_help({S_FM_ZEROED_H});
        backup_error_read_flush(0);
      }
      set_font_param(j, g_result.result_value);
    }
    ++j;
  } while (cur_cmd() == CMD_COMMA);
}

// ---- lig_kern -------------------------------------------------------------------------------------
//
//   lig_kern ( label | step ) { , ( label | step ) } [ skip_to code ]
//   label:  code ":"  |  code "::"  |  from_boundary
//   step:   code lig-operator code  |  code kern number

// One step after its code c: a ligature or a kern; the operator is current.
LigStep compile_step(int c) {
  LigStep st{0, static_cast<uint8_t>(c), 0, 0};
  if (cur_mod() < OP_KERN_FLAG) {
    st.op = static_cast<uint8_t>(cur_mod());
    st.rem = static_cast<uint8_t>(read_code());
    return st;
  }
  get_expanded_token();
  parse_expression();
  if (g_result.result_type != VT_NUM) {
    show_bad_expression(NULL_REF, S_FM_BAD_KERN);
    set_help({S_FM_KERN_H, S_FM_ZEROED_H});
    backup_error_read_flush(0);
  }
  const int32_t k = kern_index(g_result.result_value);
  st.op = static_cast<uint8_t>(OP_KERN_FLAG + k / 256);
  st.rem = static_cast<uint8_t>(k % 256);
  return st;
}

void lig_kern_table() {
  bool step_seen = false;
  for (;;) {
    get_expanded_token();
    if (cur_cmd() == CMD_SKIP_TO && step_seen) {
      skip_to_label(read_code());
      return;
    }
    int c;
    bool colon;
    if (cur_cmd() == CMD_BOUNDARY_LABEL) {
      c = BOUNDARY_CODE;
      colon = true;
    } else {
      back_token();
      c = read_code();
      colon = cur_cmd() == CMD_COLON;
    }
    if (colon) {
      if (c == BOUNDARY_CODE) set_boundary_label();
      else assign_tag(c, TAG_LIG, lig_step_count());
      continue;
    }
    if (cur_cmd() == CMD_DOUBLE_COLON) {
      resolve_local_label(c);
      continue;
    }
    LigStep st;
    if (cur_cmd() == CMD_LIG_KERN_OP) {
      st = compile_step(c);
      step_seen = true;
    } else {
      start_error_message(S_FM_ILLEGAL_STEP);
      set_help({S_FM_STEP_H});
      error_after_backup();
      st = LigStep{SKIP_ILLEGAL, 0, 0, 0};
    }
    add_lig_step(st);
    if (cur_cmd() == CMD_COMMA) continue;
    end_lig_program();
    return;
  }
}

}  // namespace

// metric_statement ::= next_larger ... | lig_kern ... | extensible ... | header_byte ...
//                    | font_param ...
void metric_statement() {
  switch (cur_mod()) {
    case METRIC_NEXT_LARGER: character_list(); break;
    case METRIC_LIG_KERN: lig_kern_table(); break;
    case METRIC_EXTENSIBLE: extensible_recipe(); break;
    case METRIC_HEADER_BYTE: header_or_parameters(true); break;
    default: header_or_parameters(false); break;
  }
}

}  // namespace zv
