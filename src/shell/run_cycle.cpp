#include "shell/run_cycle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/elementary.h"
#include "base/internal_table.h"
#include "display/screen_driver.h"
#include "display/windows.h"
#include "statements/statements.h"
#include "geometry/pens.h"
#include "input/command_codes.h"
#include "input/cond_loops.h"
#include "input/file_names.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "output/memory_image.h"
#include "output/ship_out.h"
#include "platform/host_system.h"
#include "pool_strings.h"
#include "shell/error_dialogue.h"
#include "shell/job_stages.h"
#include "shell/options.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/output_failure.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

RunState g_run;

void note_fresh_process() { g_run.fresh_process = true; }

namespace {

constexpr const char* IMAGE_DIRECTORY = "@:\\ostra\\bzvbases\\";  // default image directory
constexpr const char* IMAGE_EXTENSION = ".bas";
constexpr const char* DEFAULT_IMAGE = "cardo";
constexpr const char* STANDARD_OUTPUT_NAME = "(standard output)";

void consistency_test() {
  const int which = clobbered_constants_case();
  if (which != 0) {
    std::printf("Ouch---my internal constants have been clobbered!---case %ld\n",
                static_cast<long>(which));
    abandon_run();
  }
}

void set_date_and_time() {
  HostDateTime now = host_now();
  set_internal(INT_YEAR, now.year * FIX_ONE);
  set_internal(INT_MONTH, now.month * FIX_ONE);
  set_internal(INT_DAY, now.day * FIX_ONE);
  set_internal(INT_TIME, now.minutes * FIX_ONE);
  seed_random_pool(internal(INT_TIME) / FIX_ONE + internal(INT_DAY));
}

// Tries name + ".bas" along BZVBAS, then in the given directory.
bool open_image_named(const std::string& name) {
  g_run.image_file = RecordFile{"", nullptr, 8, {}, true, {}, {}};
  set_file_name(name + IMAGE_EXTENSION);
  if (search_path("BZVBAS") && open_words_in(g_run.image_file)) return true;
  std::string fixed = std::string(IMAGE_DIRECTORY) + name + IMAGE_EXTENSION;
  if (fixed.size() > static_cast<size_t>(FILE_NAME_SIZE)) return false;
  set_file_name(fixed);
  return open_words_in(g_run.image_file);
}

// The memory-usage lines at the end of the run, written straight to the transcript.
void write_usage_statistics() {
  if (internal(INT_TRACE_STATS) <= 0 || !g_print.log_file) return;
  const int32_t strings = g_pool.string_count_high - g_pool.run_first_string;
  log_raw_format(" \nHere is how much of ZORVANT's memory you used:\n");
  log_raw_format(" %d string%s out of %d\n", strings, strings == 1 ? "" : "s",
                 MAX_STRINGS - g_pool.run_first_string);
  log_raw_format(" %ld string characters out of %ld\n",
                 static_cast<long>(g_pool.pool_used_high - g_pool.run_first_char),
                 static_cast<long>(g_pool.pool_capacity - g_pool.run_first_char));
  log_raw_format(" %ld words of memory out of %ld\n",
                 static_cast<long>(g_node_alloc.low_top - g_node_alloc.high_bottom +
                                   g_node_alloc.high_end + 2),
                 static_cast<long>(g_node_alloc.high_end + 1));
  log_raw_format(" %ld symbolic tokens out of %d\n", static_cast<long>(g_symbols.symbol_count),
                 SYMBOL_CAPACITY);
  log_raw_format(" %ui,%un,%dr,%ldp,%db stack positions out of %ui,%un,%dr,%up,%db\n",
                 static_cast<unsigned>(g_input_stack.max_input_ptr),
                 static_cast<unsigned>(g_internal_table.count), 0 /* rounding table: unused so far */,
                 static_cast<long>(g_input_stack.max_param_top), g_line.buffer_high + 1,
                 static_cast<unsigned>(INPUT_STACK_SIZE), static_cast<unsigned>(MAX_INTERNALS),
                 ROUNDING_TABLE_SIZE, static_cast<unsigned>(PARAM_STACK_SIZE), LINE_BUFFER_SIZE);
}

}  // namespace

// 0 when the line and context widths fit together; otherwise 2 when the line is too narrow,
// else 1 (the context half width does not suit the context width).
int clobbered_constants_case() {
  int which = 0;
  if (g_print.context_half_width < 30 || g_print.context_half_width > g_print.context_width - 15)
    which = 1;
  if (g_print.max_line_width < 60) which = 2;
  return which;
}

void initialize_tables() {
  init_error_report();
  init_arith();
  init_internal_table();
  if (g_run.fresh_process) {
    init_job_tables_in_fresh_process();
    g_run.fresh_process = false;
  } else {
    init_job_tables();
  }
}

// The first line's "&name" selects an image; otherwise, or when it cannot be found, the
// default image is used.
bool open_memory_image() {
  const int32_t pos = *g_line.read_pos;
  const uint8_t* buf = g_line.line_buffer;
  int32_t after_name = pos;
  if (buf[pos] == '&') {
    int32_t from = pos + 1, j = from;
    set_line_byte(g_line.line_end, ' ');
    while (buf[j] != ' ') ++j;
    std::string name;
    for (int32_t k = from; k < j; ++k) name += static_cast<char>(g_print.char_to_text[buf[k]]);
    size_t room = FILE_NAME_SIZE - std::strlen(IMAGE_DIRECTORY) - std::strlen(IMAGE_EXTENSION);
    if (name.size() > room) name.resize(room);
    after_name = j;
    if (open_image_named(name)) {
      set_current_read_pos(j);
      return true;
    }
    std::fputs("Sorry, I can't find that base; will try CARDO.\n", stdout);
  }
  if (open_image_named(DEFAULT_IMAGE)) {
    set_current_read_pos(after_name);
    return true;
  }
  std::fputs("I can't find the CARDO base file!\n", stdout);
  return false;
}

namespace {

// The first line goes into the line buffer: the one assembled from the arguments, else lines
// typed at the terminal until one holds a non-blank character. False at the terminal's end of
// file.
bool read_first_line() {
  for (;;) {
    std::fputs("**", stdout);
    bool got;
    if (g_options.first_line_pending) {
      const std::string line = take_first_line();
      store_text_line(line);
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
      got = true;
    } else {
      got = read_terminal_line();
    }
    if (!got) {
      std::fputs("\n! End of file on the terminal... why?", stdout);
      return false;
    }
    int32_t pos = g_line.line_start;
    while (pos < g_line.line_end && g_line.line_buffer[pos] == ' ') ++pos;
    set_current_read_pos(pos);
    if (pos < g_line.line_end) return true;
    std::fputs("Please type the name of your input file.\n", stdout);
  }
}

}  // namespace

void init_run_cycle() {
  g_run.image_file = RecordFile{"", nullptr, 8, {}, true, {}, {}};
  install_error_dialogue();
}

// The start-up proper; g_run holds the values of init_run_cycle and the arguments.
void initialize_run() {
  // The printer and the line input first: the options set their widths, character tables and
  // drive letter.
  init_printer();
  init_line_input();
  std::string drive = host_env("OSTRADRV");
  if (drive.size() == 1) {
    char d = static_cast<char>(lower_case_letter(static_cast<unsigned char>(drive[0])));
    if (d >= 'a' && d <= 'z') set_drive_letter(d);
  }

  scan_options(host_env("ZVOPT"));
  const ScreenSize screen = choose_screen_mode(g_options.adapter_letter, g_options.trap_mode);
  set_screen_size(screen.columns, screen.rows);

  init_string_pool(g_options.pool_capacity);
  setup_paged_memory();
  host_install_break_handler(&g_error.interrupt_pending);
  consistency_test();

  initialize_tables();
  if (g_options.ini_mode) {
    if (!read_pool_file()) abandon_run();
    init_ini_tables();
    init_pen_locations();  // the null pen, a fixed node as the tables' are
    set_image_ident(S_FRAME_INI_IDENT);
    register_primitives();
    mark_run_start();
    set_date_and_time();
  }

  set_selector(OUT_TERMINAL);
  reset_print_counters();
  std::fputs(BANNER, stdout);
  if (g_pool.image_ident != 0) {
    emit_string(g_pool.image_ident);
    end_line();
  } else {
    std::fputs(" (no base preloaded)\n", stdout);
  }

  empty_input_stack();
  set_line_start(1);
  set_buffer_high(0);
  if (!read_first_line()) abandon_run();
  set_current_line_limit(g_line.line_end);
  set_line_start(g_line.line_end + 1);

  const int32_t* read_pos = g_line.read_pos;  // the first line's reading position
  if (g_pool.image_ident == 0 || g_line.line_buffer[*read_pos] == '&') {
    if (g_pool.image_ident != 0) initialize_tables();
    if (!open_memory_image()) abandon_run();
    if (!load_memory_image(g_run.image_file)) {
      close_record_file(g_run.image_file);
      abandon_run();
    }
    close_record_file(g_run.image_file);
    int32_t pos = *read_pos;
    while (pos < g_line.line_end && g_line.line_buffer[pos] == ' ') ++pos;
    set_current_read_pos(pos);
  }
  mark_line_end(g_line.line_end);
  set_date_and_time();
  if (g_options.interaction_option >= 0) set_interaction_mode(g_options.interaction_option);
  set_selector(g_error.interaction_mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL);
  if (*read_pos < g_line.line_end && g_line.line_buffer[*read_pos] != '\\')
    start_input_from_line();
  clear_run_status();
  push_start_token();
}

void finish_run(bool dump_requested) {
  if (!transcript_job_started()) open_transcript();
  report_open_file_marks();
  report_open_conditionals();
  if (g_error.run_status != STATUS_CLEAN &&
      (g_error.run_status == STATUS_WARNING || g_error.interaction_mode < INTERACT_ERRORSTOP) &&
      g_print.selector == OUT_BOTH) {
    // On the terminal, where it is read: whoever reads the transcript needs no pointer to it.
    set_selector(OUT_TERMINAL);
    emit_on_fresh_line(S_FRAME_SEE_TRANSCRIPT);
    set_selector(OUT_BOTH);
  }
  if (dump_requested) {
    if (g_options.ini_mode) {
      dump_memory_image();
    } else {
      emit_on_fresh_line(S_FRAME_DUMP_NEEDS_INI);
    }
  }
}

void terminate_run() {
  write_usage_statistics();
  try {
    finish_metric_file();
  } catch (const TerminateJob&) {
    // the glyph file is still completed below
  }
  finish_glyph_file();
  if (g_print.log_file) {
    const int failure = close_transcript();
    if (failure != 0) {
      report_output_failure(string_text(transcript_name()), failure);
    } else if (g_print.selector == OUT_TERMINAL) {
      emit_on_fresh_line(S_FRAME_TRANSCRIPT_WRITTEN);
      emit_string(transcript_name());
      emit_char('.');
    }
  }
}

int run_program(int argc, char** argv) {
  host_ignore_broken_pipes();
  // Asked before any option is read and before any first line: the answer and exit code 0.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("%s\n", BANNER);
    if (argv[1][2] == 'h') print_usage();
    if (const int failure = finish_terminal()) {
      report_output_failure(STANDARD_OUTPUT_NAME, failure);
      return STATUS_ERROR;
    }
    return STATUS_CLEAN;
  }
  init_run_cycle();
  init_options();
  init_error_report();
  init_display();
  set_arguments(argc, argv);
  host_mark_stack_base();
  reset_paged_memory();
  register_paged_array(MEM_MAX_REF);
  try {
    try {
      initialize_run();
      int stop = run_statements();
      finish_run(stop == STOP_DUMP);
      terminate_run();
    } catch (const TerminateJob&) {
      terminate_run();
    }
  } catch (const TerminateJob&) {
    // an error while the output files were being finished: nothing more can be saved
  } catch (const AbandonRun&) {
  }
  std::fputc('\n', stdout);
  if (const int failure = finish_terminal()) report_output_failure(STANDARD_OUTPUT_NAME, failure);
  finish_screen();
  finish_paged_memory(g_options.show_paging_stats);
  write_editor_command();
  return g_error.run_status;
}

}  // namespace zv
