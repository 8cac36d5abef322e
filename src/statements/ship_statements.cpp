// The statements that write into the glyph file: ship and the specials. They read and check
// their operands and leave the writing to the output layer (output/ship_out.h, glyph_file.h).
#include "statements/ship_statements.h"

#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/tokenizer.h"
#include "output/glyph_file.h"
#include "output/ship_out.h"
#include "pool_strings.h"
#include "statements/picture_statements.h"
#include "text/error_report.h"

namespace zv {

// ship <picture variable> | ship <picture expression>; ship_glyph writes the glyph.
void ship_statement() {
  get_expanded_token();
  stop_reference_at(CMD_SEMICOLON);
  parse_expression();
  NodeRef h = NULL_REF;
  if (g_result.result_type == VT_TOKENS) {
    const NodeRef t = g_result.result_value;
    set_result_type(VT_VOID);
    h = find_picture_variable(t);
  } else if (g_result.result_type == VT_PIC) {
    h = g_result.result_value;
  } else {
    show_bad_expression(NULL_REF, S_GL_BAD_SHIP);
    set_help({S_GL_BAD_SHIP_H1, S_GL_BAD_SHIP_H2, S_GL_BAD_SHIP_H3, S_GL_BAD_SHIP_H4});
    backup_error_read_flush(0);
    return;
  }
  if (h != NULL_REF) ship_glyph(h);
  flush_result(0);
}

// special <string> (modifier VT_STR) | num_special <numeric> (modifier VT_NUM): written where
// they are issued, unless proof_level is negative.
void special_statement() {
  const int wanted = g_tokenizer.token_mod;
  get_expanded_token();
  parse_expression();
  if (internal(INT_PROOF_LEVEL) >= 0) {
    if (g_result.result_type != wanted) {
      show_bad_expression(NULL_REF, S_GL_SPECIAL_TYPE);
      set_help({S_GL_SPECIAL_TYPE_H});
      backup_error_then_read();
    } else {
      open_glyph_file();
      if (wanted == VT_STR) glyph_special_text(g_result.result_value, 0);
      else glyph_number_special(g_result.result_value);
    }
  }
  flush_result(0);
}

}  // namespace zv
