// The normal, simple and before/after compare modes. They are one procedure
// over a table of what differs between them: the texts, the lines of the
// prompts, which journal they write, and how a row is shown.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "common/console/frames.hpp"
#include "common/widgets/dump_row.hpp"
#include "common/messages/fit_text.hpp"
#include "common/widgets/select_file.hpp"
#include "common/text/sjis.hpp"
#include "tav/compare/compare_screen.hpp"
#include "tav/compare/compare_walk.hpp"
#include "tav/journal/journal.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

constexpr int kTwoSeconds = 2000;
constexpr int kEraseColumns = 74;

// How a mode shows the rows of its walk.
enum class RowDisplay {
  rows,             // master and transaction rows, marks, increase and decrease
  offset_only,      // the offset of the row being compared, nothing else
  rows_and_context  // as rows, and the master's previous and next rows
};

// What differs between the three modes.
struct CompareLayout {
  TavText title;
  int journal;                     // which path of the environment file
  TavText cannot_create;  // the journal cannot be created
  TavText cannot_write;   // the journal did not take a record
  int heading_bottom;              // last line of the third frame
  TavText heading;
  int prompt_top;    // first line of the prompt frame
  int start_line;    // start prompt, then the result
  int hint_line;     // the ESC hint, then the closing prompt
  int pause_line;    // the message on a differing row
  int empty_lines;   // after each record
  RowDisplay display;
  bool stops;        // waits for a key on every differing row
};

// title, journal, cannot_create, cannot_write, heading_bottom, heading,
// prompt_top, start_line, hint_line, pause_line, empty_lines, display, stops
constexpr CompareLayout kNormal{TavText::normal_title, 1, TavText::journal_cannot_create,
                                TavText::journal_cannot_write, 18, TavText::compare_heading, 19, 21, 23, 21, 2,
                                RowDisplay::rows, true};
constexpr CompareLayout kSimple{TavText::simple_title, 1, TavText::journal_cannot_create,
                                TavText::journal_cannot_write, 18, TavText::compare_heading, 19, 21, 23, 0, 2,
                                RowDisplay::offset_only, false};
// One line lower everywhere: the third frame reaches line 20 for the
// previous and next rows.
constexpr CompareLayout kBeforeAfter{TavText::before_after_title, 2, TavText::context_cannot_create,
                                     TavText::context_cannot_write, 20, TavText::before_after_heading, 21, 23, 24, 22, 3,
                                     RowDisplay::rows_and_context, true};

// The fixed texts in Shift-JIS, from TAV's text table: those of every walk
// screen, and the three modes' own.
struct CompareTexts : WalkTexts {
  std::string title, cannot_create, cannot_write, heading;
  std::string no_screen = tav_text(TavText::no_screen);
  std::string pause = tav_text(TavText::compare_pause);
  std::string current_offset = tav_text(TavText::current_offset);
  std::string count_head = tav_text(TavText::count_head);
  std::string count_tail = tav_text(TavText::count_tail);
  std::string all_match = tav_text(TavText::compare_all_match);
  std::string size_changed = tav_text(TavText::walk_size_changed);
  std::string master_unread = tav_text(TavText::walk_master_unread);
  std::string back_to_menu = tav_text(TavText::back_to_menu);
  std::string blanks = std::string(kEraseColumns, ' ');

  explicit CompareTexts(const CompareLayout& layout)
      : title(tav_text(layout.title)),
        cannot_create(tav_text(layout.cannot_create)),
        cannot_write(tav_text(layout.cannot_write)),
        heading(tav_text(layout.heading)) {}
};

// Everything one run of a mode works with.
struct CompareRun {
  kit::Console& con;
  const CompareLayout& layout;
  const CompareTexts& texts;
  CompareWalk& walk;
  Journal& journal;
  long mismatches = 0;
};

void erase_line(const CompareRun& run, int y) { kit::stream_at(run.con, 3, y, run.texts.blanks); }

// "%08lX : " with the offset, then the dump row, at (3, y). Past 4 GiB the
// offset's further digits take the places of the separator's first blank
// and colon ("100000010: ", "1000000010 "), so the row stays at column 14.
void draw_labelled_row(kit::Console& con, int y, uint64_t offset, const uint8_t* row, int n,
                       kit::FileCharset charset) {
  char label[kit::kMaxOffsetDigits + 3];
  const char* end = kit::put_offset_label(label, offset, " : ", kit::kScreenOffsetDigits);
  con.cursor_to(3, y);
  con.write_text(std::string_view(label, static_cast<size_t>(end - label)));
  kit::draw_dump_row(con, row, n, charset);
}

void draw_rows(const CompareRun& run) {
  const CompareWalk& w = run.walk;
  draw_row_pair(run.con, run.texts, w.offset(), w.master(), w.transaction(), w.length());
}

// The master's rows around the current one: the previous row on line 18
// (none for the first row), the next row on line 19 (an empty row at the end).
void draw_context(const CompareRun& run) {
  const CompareWalk& w = run.walk;
  if (w.offset() != 0)
    draw_labelled_row(run.con, 18, w.offset() - 16, w.previous_row(), w.previous_length(), run.texts.charset);
  draw_labelled_row(run.con, 19, w.offset() + 16, w.following_row(), w.following_length(), run.texts.charset);
}

// "現在ｱﾄﾞﾚｽ：%08lX" at (4,21), direct output; past 4 GiB the offset takes
// the further digits it needs (the line has room for all sixteen).
void draw_offset_line(const CompareRun& run) {
  const std::string& label = run.texts.current_offset;
  char line[48];
  const size_t len = std::min(label.size(), sizeof line - kit::kMaxOffsetDigits);
  std::memcpy(line, label.data(), len);
  const uint64_t offset = run.walk.offset();
  const char* end = kit::put_offset(line + len, offset, kit::offset_digits(offset));
  run.con.cursor_to(4, 21);
  run.con.direct_write(std::string_view(line, static_cast<size_t>(end - line)));
}

void show_row(const CompareRun& run) {
  switch (run.layout.display) {
    case RowDisplay::rows: draw_rows(run); break;
    case RowDisplay::offset_only: draw_offset_line(run); break;
    case RowDisplay::rows_and_context:
      draw_rows(run);
      draw_context(run);
      break;
  }
}

// The count is a long: 64 bits here, so a walk over any file counts exactly;
// where long is narrower it stops at its largest value instead of wrapping.
void add_mismatches(CompareRun& run, int count) {
  run.mismatches = run.mismatches > LONG_MAX - count ? LONG_MAX : run.mismatches + count;
}

// The pause on a differing row: any key, ESC too, resumes.
void wait_at_difference(const CompareRun& run) {
  run.con.flush_keys();
  kit::stream_at(run.con, 3, run.layout.pause_line, run.texts.pause);
  run.con.read_key();
  erase_line(run, run.layout.pause_line);
}

bool with_neighbours(const CompareLayout& layout) { return layout.display == RowDisplay::rows_and_context; }

void write_record(const CompareRun& run) {
  journal_write_walk_row(run.journal, run.walk, with_neighbours(run.layout), run.layout.empty_lines);
}

// After a wait for a key the files are read anew from the current row on,
// so that what is shown and journalled is what they hold now. False when
// the master no longer has the row: the walk is over. A row that changed
// meanwhile is drawn again as it is now.
bool reread_after_wait(const CompareRun& run, bool drawn) {
  CompareWalk& w = run.walk;
  uint8_t m[16], t[16];
  const int n = w.length();
  std::memcpy(m, w.master(), 16);
  std::memcpy(t, w.transaction(), 16);
  if (!w.reread()) return false;
  const bool same = w.length() == n && std::memcmp(m, w.master(), 16) == 0 && std::memcmp(t, w.transaction(), 16) == 0;
  if (drawn && !same) show_row(run);
  return true;
}

// How a walk ended.
enum class WalkEnd {
  finished,       // at the master's end
  escaped,        // the user pressed ESC
  journal_failed  // the journal did not take a record: nothing more can be recorded
};

// The walk from offset 0 to the end of the master, to an ESC or to a
// journal that does not take its records (a full disk, a file size limit,
// an I/O error): a walk whose differences are no longer recorded stops at
// once instead of going on as if they were. A row that nothing will look at is not drawn: identical rows
// are drawn only when the renderer would show a frame, but every row the walk
// stops on (a pause, a differing row, the last row) is drawn whole first.
// The journal goes to the file before every wait for a key (commit) and at
// every frame (flush), so a kill loses no record that the user saw answered.
// Each step of the walk passes a whole run of equal rows (at most a block,
// some microseconds) or one differing row, and polls the keys once.
WalkEnd walk_rows(CompareRun& run) {
  kit::Console& con = run.con;
  CompareWalk& walk = run.walk;
  const bool stops = run.layout.stops;
  FrameCheck frames;
  bool shown = true;
  while (walk.advance()) {
    shown = false;
    const bool frame = frames.due(con, walk.rows_advanced());
    if ((walk.mismatches() != 0 && stops) || frame) {
      show_row(run);
      shown = true;
      if (!run.journal.flush()) return WalkEnd::journal_failed;
    }
    // The one key poll of the step.
    if (con.key_pending()) {
      if (!shown) show_row(run);
      shown = true;
      if (!run.journal.commit()) return WalkEnd::journal_failed;
      if (!walk_key_poll(con)) return WalkEnd::escaped;
      if (!reread_after_wait(run, true)) break;
    }
    if (walk.mismatches() != 0 && stops) {
      if (!run.journal.commit()) return WalkEnd::journal_failed;
      wait_at_difference(run);
      if (!reread_after_wait(run, true)) break;
    }
    const int differing = walk.mismatches();
    if (differing != 0) {
      add_mismatches(run, differing);
      write_record(run);
    }
  }
  if (!shown) show_row(run);
  return WalkEnd::finished;
}

// The file selector in mode 1 or 2, then the open; false on a cancel or a
// file that cannot be opened.
bool choose_file(TavState& st, int mode, std::string& path, DataFile& file) {
  path.clear();
  kit::select_file(st.con, st.fs, path, mode, kit::kTavSelectorKeys,
                   [](kit::Console& con) { show_help_box(con, 2); });
  return !path.empty() && open_data_file(file, st.fs.host_path(path));
}

// Whether the walk compared the files as they stand at its end; if not, the
// text that the start line shows in place of the result. The modes compare
// as far as the master goes and no sizes, but a master that could not be
// read to its end (a failed read, or bytes past where the walk ended: it
// grew meanwhile) or a file whose size changed while it was walked was not
// compared as it is, and the result must not say that it was. A file whose
// reads end before the size it reports (sysfs) stands as walked.
const std::string* changed_under_walk(const CompareRun& run, const DataFile& master, const DataFile& transaction) {
  const CompareWalk& w = run.walk;
  if (w.master_failure().error != 0 || w.master_goes_on()) return &run.texts.master_unread;
  if (master.size() != w.master_size_at_start() || transaction.size() != w.transaction_size_at_start())
    return &run.texts.size_changed;
  return nullptr;
}

// The result on the start line and the journal's closing line; the journal
// is closed, its data on the disk. When the journal did not take everything
// (now or during the walk), the start line says so instead of giving a
// result that the journal does not hold; when a file changed under the
// walk (changed_under_walk), it says that instead.
void finish_walk(CompareRun& run, bool journal_ok, const std::string* changed) {
  const CompareLayout& l = run.layout;
  if (journal_ok) {
    journal_write_summary(run.journal, run.mismatches);
    journal_ok = run.journal.commit() && run.journal.close();
  }
  run.journal.close();
  erase_line(run, l.start_line);
  erase_line(run, l.hint_line);
  if (!journal_ok) {
    kit::stream_at(run.con, 3, l.start_line, run.texts.cannot_write);
  } else if (changed) {
    kit::stream_at(run.con, 3, l.start_line, *changed);
  } else if (run.mismatches == 0) {
    kit::stream_at(run.con, 3, l.start_line, run.texts.all_match);
  } else {
    kit::stream_at(run.con, 3, l.start_line,
             run.texts.count_head + std::to_string(run.mismatches) + run.texts.count_tail);
  }
}

// The whole mode: files, journal, start prompt, walk, result. The files and
// the journal are closed on every way out by their owners.
void run_compare_mode(TavState& st, const CompareLayout& layout) {
  kit::Console& con = st.con;
  const CompareTexts texts = with_charset(CompareTexts(layout), st.charset);
  const bool rows_shown = layout.display != RowDisplay::offset_only;

  con.set_colour(3, 7);
  con.flush_keys();
  std::string master_path, transaction_path;
  DataFile master, transaction;
  if (!choose_file(st, 1, master_path, master)) return;
  con.flush_keys();
  if (!choose_file(st, 2, transaction_path, transaction)) return;

  kit::stream_at(con, 2, 4, texts.title);
  draw_file_frame(con, 5, texts.master_label, master_path);
  draw_file_frame(con, 9, texts.transaction_label, transaction_path);
  if (!rows_shown) {
    kit::stream_at(con, 10, 7, texts.no_screen);
    kit::stream_at(con, 10, 11, texts.no_screen);
  }

  Journal journal;
  const std::string journal_path = read_environment(st, layout.journal);
  const FileIdentity compared[] = {master.identity(), transaction.identity()};
  if (journal_path.empty() || !journal_open(journal, st.fs.host_path(journal_path), compared)) {
    kit::stream_at(con, 2, 16, texts.cannot_create + "\n");
    con.wait_ms(kTwoSeconds);
    return;
  }

  kit::draw_wide_frame(con, 13, layout.heading_bottom);
  kit::stream_at(con, 4, 13, texts.heading);
  if (!rows_shown) kit::stream_at(con, 10, 15, texts.no_screen);
  kit::draw_wide_frame(con, layout.prompt_top, 25);
  kit::stream_at(con, 3, layout.start_line, texts.start);
  con.flush_keys();
  con.read_key();  // any key starts, ESC too

  // The walk starts reading only now, after the wait for the start key. A
  // mode that does not stop at differing rows has their records made on the
  // reader threads; one that stops reads each such row anew after its wait,
  // and makes its record then.
  CompareWalk walk(master, transaction, read_fully_at, CompareWalk::kDefaultReaders, false,
                   layout.stops ? nullptr : walk_records(journal, with_neighbours(layout), layout.empty_lines));
  CompareRun run{con, layout, texts, walk, journal};
  erase_line(run, layout.start_line);
  kit::stream_at(con, 3, layout.hint_line, texts.hint);
  journal_write_header(journal, master_path, transaction_path);
  if (rows_shown) draw_column_headers(con, texts);

  const WalkEnd end = walk_rows(run);
  if (end == WalkEnd::escaped) return;  // ESC: no closing line
  const bool finished = end == WalkEnd::finished;
  finish_walk(run, finished, finished ? changed_under_walk(run, master, transaction) : nullptr);
  con.flush_keys();
  kit::stream_at(con, 3, layout.hint_line, texts.back_to_menu);
  con.read_key();
}

}  // namespace

std::string framed_path(const std::string& label, const std::string& path) {
  // Column 78 is the last one before the right corner; the label starts at 4.
  constexpr int kLastColumn = 78;
  std::string shown;
  for (char c : path) shown += static_cast<uint8_t>(c) < 0x20 || c == 0x7F ? '?' : c;
  return label + kit::fit_path_end(shown, kLastColumn - 4 + 1 - kit::sjis_width(label));
}

void draw_file_frame(kit::Console& con, int top, const std::string& label, const std::string& path) {
  kit::draw_wide_frame(con, top, top + 3);
  con.cursor_to(4, top);
  con.write_text(framed_path(label, path));
}

void draw_column_headers(kit::Console& con, const WalkTexts& texts) {
  con.set_colour(3, 1);
  kit::stream_at(con, 3, 6, texts.column_header);
  kit::stream_at(con, 3, 10, texts.column_header);
  kit::stream_at(con, 3, 14, texts.cell_header);
  con.set_colour(3, 7);
  kit::stream_at(con, 3, 15, texts.mismatch_label);
}

// The marks are written in one piece after the rows, then the increase and
// decrease formatter blanks the rest of line 15 and draws lines 16 and 17.
void draw_row_pair(kit::Console& con, const WalkTexts& texts, uint64_t offset, const uint8_t* master,
                   const uint8_t* transaction, int n) {
  n = std::clamp(n, 0, 16);
  draw_labelled_row(con, 7, offset, master, n, texts.charset);
  draw_labelled_row(con, 11, offset, transaction, n, texts.charset);
  char marks[16 * 3];
  for (int k = 0; k < n; ++k) {
    if (master[k] != transaction[k]) std::memcpy(marks + 3 * k, texts.mark.data(), 3);
    else std::memset(marks + 3 * k, ' ', 3);
  }
  con.cursor_to(14, 15);
  con.write_text(std::string_view(marks, static_cast<size_t>(3 * n)));
  kit::draw_increase_decrease(con, master, transaction, n);
}

void compare_normal(TavState& st) { run_compare_mode(st, kNormal); }
void compare_simple(TavState& st) { run_compare_mode(st, kSimple); }
void compare_before_after(TavState& st) { run_compare_mode(st, kBeforeAfter); }

}  // namespace tav
