// The two window commands of the language: open_window k from (r0,c0) to (r1,c1) at (x,y), and
// display v in_window k. They scan and check their operands here and leave the windows and the
// drawing to the display (display/windows.h).
#include "statements/window_statements.h"

#include "arith/fixed_point.h"
#include "display/windows.h"
#include "expr/expr_parser.h"
#include "statements/picture_statements.h"
#include "statements/statements.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "input/command_codes.h"
#include "input/file_names.h"
#include "input/macro_expand.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"

namespace zv {

namespace {

// The window number of a known numeric result, or -1 unless it rounds into 0..15.
int window_number_of_result() {
  if (g_result.result_type != VT_NUM) return -1;
  const int32_t k = round_fix16_to_int(g_result.result_value);
  return k >= 0 && k < WINDOW_COUNT ? k : -1;
}

// keyword c, then an expression that must be a known pair: true with its parts in (x, y) and
// the result flushed to 0; false (the result left as it is) when c does not follow or the
// value is not a known pair.
bool scan_pair_after(CmdCode c, Fix16* x, Fix16* y) {
  if (cur_cmd() != c) return false;
  get_expanded_token();
  parse_expression();
  if (!is_known_pair(g_result.result_value, g_result.result_type)) return false;
  const KnownPair pair = require_known_pair();  // flushes the result to 0
  *x = pair.x;
  *y = pair.y;
  return true;
}

}  // namespace

// open_window <expression> from <pair> to <pair> at <pair>
// Everything is scanned before anything is judged, so one error covers the whole statement;
// the rest of a statement that went wrong is skipped.
void open_window_statement() {
  get_expanded_token();
  parse_expression();
  const int k = window_number_of_result();
  flush_result(0);
  Fix16 r0, c0, r1, c1, x, y;
  const bool pairs = scan_pair_after(CMD_FROM_WORD, &r0, &c0) &&
                     scan_pair_after(CMD_TO_WORD, &r1, &c1) && scan_pair_after(CMD_AT_WORD, &x, &y);
  if (k < 0 || !pairs) {
    start_error_message(S_DISPLAY_BAD_OPENING);
    set_help({S_DISPLAY_BAD_OPENING_H1, S_DISPLAY_BAD_OPENING_H2});
    backup_error_read_flush(0);
    if (cur_cmd() < CMD_SEMICOLON) skip_raw_tokens(CMD_SEMICOLON);
    return;
  }
  // trace lines go to the transcript, so a window opened before any file names the job
  if (!transcript_job_started()) open_transcript();
  set_window(k, r0, c0, r1, c1, x, y);
}

// display <variable> in_window <expression>
void display_statement() {
  const NodeRef t = scan_picture_reference(CMD_IN_WINDOW_WORD);
  if (t == NULL_REF) return;
  get_expanded_token();  // the in_window keyword, which ended the reference
  parse_expression();
  const int k = window_number_of_result();
  if (k < 0 || !g_windows.windows[k].open) {
    show_bad_expression(NULL_REF, S_DISPLAY_BAD_WINDOW);
    set_help({S_DISPLAY_BAD_WINDOW_H1});
    backup_error_read_flush(0);
    release_token_list(t);
    return;
  }
  const NodeRef picture = find_picture_variable(t);
  if (picture == NULL_REF) return;
  set_current_picture(picture, g_edge_struct.current_weight);
  paint_picture_in_window(k);
}

}  // namespace zv
