// The custom compare mode: the walk of the normal mode over a master and a
// transaction file opened for reading and writing, with a repair dialogue
// at every differing row. The user moves a cursor over the bytes of both
// rows and types new hexadecimal values; the rows are written back into
// both files. No journal, no result at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/console/frames.hpp"
#include "common/widgets/entry_fields.hpp"
#include "common/text/sjis.hpp"
#include "tav/compare/compare_screen.hpp"
#include "tav/compare/compare_walk.hpp"
#include "tav/compare/repair_file.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

constexpr int kRowBytes = 16;
constexpr int kEraseColumns = 74;
constexpr int kMasterLine = 7, kTransactionLine = 11;

enum Choice { kRepair = 1, kSkip = 2, kStop = 3 };

struct CustomTexts : WalkTexts {
  std::string title = tav_text(TavText::custom_title);
  std::string heading = tav_text(TavText::compare_heading);
  std::string question = tav_text(TavText::custom_question);
  std::string choices[3] = {tav_text(TavText::custom_repair), tav_text(TavText::custom_skip), tav_text(TavText::custom_stop)};
  std::string entry_prompt = tav_text(TavText::custom_entry_prompt);
  // A write-back that did not reach a file ends the mode, so that no later
  // row is repaired over a file that no longer takes what it is given.
  std::string master_failed = tav_text(TavText::custom_master_failed);
  std::string transaction_failed = tav_text(TavText::custom_transaction_failed);
};

// The current row of a run: copies of the walk's rows, which the repairs
// change, and how many transaction bytes the file really holds there.
struct CustomRun {
  kit::Console& con;
  const CustomTexts& texts;
  const RepairFile& master;
  const RepairFile& transaction;
  uint64_t offset = 0;
  int n = 0;      // the row's length (the master's)
  int t_len = 0;  // transaction bytes read at the offset (0 to n)
  uint8_t m[kRowBytes] = {};
  uint8_t t[kRowBytes] = {};
  bool stop = false;  // "中　止" chosen: the walk ends after this row
};

void erase(kit::Console& con, int y, int columns) { kit::stream_at(con, 3, y, std::string(static_cast<size_t>(columns), ' ')); }

bool is_right(int k) { return k == kit::tav_key::right || k == '6'; }
bool is_left(int k) { return k == kit::tav_key::left || k == '4'; }
bool is_up(int k) { return k == kit::tav_key::up || k == '8'; }
bool is_down(int k) { return k == kit::tav_key::down || k == '2'; }
bool is_choice(int k) { return k == kit::kReturn || k == kit::kSpace; }

// The repair choice on line 22, the given state (1 to 3) in reverse video.
void draw_repair_choice(kit::Console& con, const CustomTexts& texts, int state) {
  static constexpr int kColumns[3] = {3, 17, 32};
  for (int c = 0; c < 3; ++c) {
    con.set_colour(state == c + 1 ? 4 : 3, 7);
    kit::stream_at(con, kColumns[c], 22, texts.choices[c]);
  }
  con.set_colour(3, 7);
}

// The byte k of the edited row as "%02X" at its cell, reversed or normal.
void draw_cell(const CustomRun& run, int k, bool master, bool reversed) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", (master ? run.m : run.t)[k]);
  run.con.set_colour(reversed ? 4 : 3, 7);
  kit::stream_at(run.con, 14 + 3 * k, master ? kMasterLine : kTransactionLine, std::string_view(text, 2));
  run.con.set_colour(3, 7);
}

// RETURN or SPACE in the byte editor: up to two hexadecimal digits replace
// the byte under the cursor (no digits give 0x00). A transaction byte past
// the transaction file's end is not there to repair: nothing happens.
void enter_byte(CustomRun& run, int k, bool master) {
  kit::Console& con = run.con;
  if (!master && k >= run.t_len) return;
  erase(con, 21, 58);
  erase(con, 22, 59);
  kit::stream_at(con, 3, 22, run.texts.entry_prompt);
  con.set_colour(4, 7);
  kit::stream_at(con, 3, 23, std::string(2, ' '));
  std::string digits;
  kit::read_hex(con, digits, 3, 3, 23);
  (master ? run.m : run.t)[k] = static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16) & 0xFF);
  draw_cell(run, k, master, true);
}

// The cursor over the bytes of both rows, until ESC. Only the edited cells
// are redrawn; the text columns, marks and increase and decrease lines keep
// what they showed until the next row is drawn.
void byte_editor(CustomRun& run) {
  kit::Console& con = run.con;
  erase(con, 21, 58);
  erase(con, 22, 59);
  int k = 0;
  bool master = true;
  draw_cell(run, k, master, true);
  for (;;) {
    con.flush_keys();
    const int key = con.read_key();
    if (key == kit::tav_key::help) {
      con.flush_keys();
      show_help_box(con, 5);
    }
    if (is_left(key) && k > 0) {
      draw_cell(run, k, master, false);
      --k;
    }
    if (is_down(key) && master) {
      draw_cell(run, k, master, false);
      master = false;
    }
    if (is_up(key) && !master) {
      draw_cell(run, k, master, false);
      master = true;
    }
    if (is_right(key) && k < run.n - 1) {
      draw_cell(run, k, master, false);
      ++k;
    }
    draw_cell(run, k, master, true);
    if (is_choice(key)) enter_byte(run, k, master);
    erase(con, 21, 58);
    erase(con, 22, 59);
    erase(con, 23, 58);
    if (key == kit::kEsc) return;
  }
}

// The question at a differing row and the choice of "す　る", "しない" or "中　止".
void repair_dialogue(CustomRun& run) {
  kit::Console& con = run.con;
  con.set_colour(3, 7);
  con.flush_keys();
  kit::stream_at(con, 3, 21, run.texts.question);
  int state = kRepair;
  draw_repair_choice(con, run.texts, state);
  for (;;) {
    con.set_colour(3, 7);
    con.flush_keys();
    const int k = con.read_key();
    if (k == kit::tav_key::help) {
      con.flush_keys();
      show_help_box(con, 4);
    } else if (is_right(k) && state < kStop) {
      draw_repair_choice(con, run.texts, ++state);
    } else if (is_left(k) && state > kRepair) {
      draw_repair_choice(con, run.texts, --state);
    } else if (is_choice(k)) {
      if (state == kStop) run.stop = true;
      if (state == kRepair) byte_editor(run);
      return;
    }
  }
}

// Both rows back into their files at the row's offset: the master's n bytes,
// then the transaction bytes that were read there, so neither file grows.
// On a failure the user is told, and the mode ends after the next key.
bool write_back_row(const CustomRun& run) {
  const bool master_ok = run.master.write_back(run.offset, run.m, run.n);
  const bool transaction_ok = run.transaction.write_back(run.offset, run.t, run.t_len);
  if (master_ok && transaction_ok) return true;
  kit::Console& con = run.con;
  con.set_colour(3, 7);
  erase(con, 21, kEraseColumns);
  erase(con, 22, kEraseColumns);
  kit::stream_at(con, 3, 21, master_ok ? run.texts.transaction_failed : run.texts.master_failed);
  con.flush_keys();
  con.read_key();
  return false;
}

// The walk from offset 0 until the master ends, "中　止" is chosen, ESC is
// pressed in the key poll or a write-back fails. A row without a difference
// holds what both files hold, so it is not written again: the file stays as
// it is (holes of a sparse file too), and a walk over gigabytes is not slowed
// by two writes per row. Returns whether any row was passed (and so, as
// designed, written back).
bool walk_and_repair(CustomRun& run, CompareWalk& walk) {
  kit::Console& con = run.con;
  FrameCheck frames;  // rows passed undrawn, as in the other walks; a row stopped on is drawn whole
  bool passed = false;
  // Each step passes a run of equal rows or one differing row.
  while (!run.stop && walk.advance()) {
    bool differing = walk.mismatches() != 0;
    bool shown = false;
    const bool frame = frames.due(con, walk.rows_advanced());
    if (differing || frame) {
      draw_row_pair(con, run.texts, walk.offset(), walk.master(), walk.transaction(), walk.length());
      shown = true;
    }
    // The one key poll of the step; ESC leaves this row unwritten. After the
    // pause the files are read anew: the row is repaired as they hold it now.
    if (con.key_pending()) {
      if (!shown) draw_row_pair(con, run.texts, walk.offset(), walk.master(), walk.transaction(), walk.length());
      if (!walk_key_poll(con)) return passed;
      if (!walk.reread()) return passed;  // the master no longer has the row
      differing = walk.mismatches() != 0;
      if (differing) draw_row_pair(con, run.texts, walk.offset(), walk.master(), walk.transaction(), walk.length());
    }
    if (differing) {
      run.offset = walk.offset();
      run.n = walk.length();
      run.t_len = walk.transaction_length();
      std::memcpy(run.m, walk.master(), kRowBytes);
      std::memcpy(run.t, walk.transaction(), kRowBytes);
      repair_dialogue(run);
      if (!write_back_row(run)) return passed;
      // The rows after it are read after the dialogue, as the files are now.
      if (!walk.reread()) return true;
    }
    passed = true;
  }
  return passed;
}

}  // namespace

// The files are closed by their owners on every way out.
void compare_custom(TavState& st) {
  kit::Console& con = st.con;
  const CustomTexts texts = with_charset(CustomTexts(), st.charset);
  std::string master_path, transaction_path;
  RepairFile master, transaction;
  if (!choose_repair_files(st, master_path, master, transaction_path, transaction)) return;

  kit::stream_at(con, 2, 4, texts.title);
  draw_file_frame(con, 5, texts.master_label, master_path);
  draw_file_frame(con, 9, texts.transaction_label, transaction_path);
  kit::draw_wide_frame(con, 13, 18);
  kit::stream_at(con, 4, 13, texts.heading);
  kit::draw_wide_frame(con, 19, 25);
  kit::stream_at(con, 3, 21, texts.start);
  con.flush_keys();
  con.read_key();  // any key starts, ESC too
  erase(con, 21, kEraseColumns);
  kit::stream_at(con, 3, 24, texts.hint);
  draw_column_headers(con, texts);

  CustomRun run{con, texts, master, transaction};
  {
    CompareWalk walk(master.file(), transaction.file());
    if (walk_and_repair(run, walk)) {
      master.mark_written();
      transaction.mark_written();
    }
  }
  con.set_colour(3, 7);
}

}  // namespace tav
