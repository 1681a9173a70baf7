#include "common/widgets/select_file.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/console/frames.hpp"
#include "common/console/put_text.hpp"
#include "common/messages/fit_text.hpp"
#include "common/messages/kit_texts.hpp"
#include "common/text/sjis.hpp"

namespace kit {
namespace {

constexpr size_t kMaxEntries = 1500;
constexpr int kListLines = 15;
constexpr uint8_t kReturn = 0x0D, kEsc = 0x1B;

// The list area, columns 4 to 52 of lines 5 to 19: the text window while the
// selector runs.
void list_window(Console& con) { con.text_window(4, 5, 52, 19); }
// Columns 4 to 80: the window for the directory line and the drive prompt.
void line_window(Console& con) { con.text_window(4, 1, 80, 25); }
void whole_screen(Console& con) { con.text_window(1, 1, kColumns, kLines); }

// The 20 columns of the name: " %12s       " for a name of up to 12
// columns. A longer name starts in column 2 and may use the columns up to 19;
// one longer than 18 columns is cut and ends in the shortening mark "～".
// Column 20 stays blank, so nothing runs into the size.
std::string name_field(const std::string& name) {
  const int w = sjis_width(name);
  if (w <= 12) return " " + std::string(static_cast<size_t>(12 - w), ' ') + name + std::string(7, ' ');
  const std::string& mark = kit_text(KitText::short_mark);
  std::string shown = w <= 18 ? name : head_of(name, 18 - sjis_width(mark)) + mark;
  return " " + shown + std::string(static_cast<size_t>(19 - sjis_width(shown)), ' ');
}

// The 8 columns of the size. Up to 99,999,999 bytes "%8ld"; above, the size
// in KiB, MiB, GiB or TiB, rounded down, with its unit letter, in the same
// 8 columns: never negative, never wrapped at 32 bits.
std::string size_field(int64_t size) {
  char buf[32];
  if (size < 0) size = 0;
  if (size <= 99'999'999) {
    std::snprintf(buf, sizeof buf, "%8" PRId64, size);
    return buf;
  }
  const char* unit = "KMGTPE";
  int64_t v = size >> 10;
  while (v > 9'999'999) {
    v >>= 10;
    ++unit;
  }
  std::snprintf(buf, sizeof buf, "%7" PRId64 "%c", v, *unit);
  return buf;
}

// The 28 columns after the name: "<DIRECT>" for a directory, else the size
// and the time stamp.
std::string details_field(const DirEntry& e) {
  if (e.attribute == kAttrDirectory) return "<DIRECT>";
  char buf[64];
  std::snprintf(buf, sizeof buf, " %04d/%02d/%02d %02d:%02d:%02d", (e.date >> 9) + 1980, (e.date >> 5) & 0x0F,
                e.date & 0x1F, e.time >> 11, (e.time >> 5) & 0x3F, (e.time & 0x1F) * 2);
  return size_field(e.size) + buf;
}

// The current directory of the current drive as the selector shows it and
// builds paths from it: always ending in a backslash.
std::string directory_text(const DosFs& fs) {
  std::string dir = fs.current_directory();
  if (dir.size() != 3) dir += '\\';
  return dir;
}

// A directory text too long for the directory line is shown as its drive,
// the shortening mark and its end, in 50 columns (the longest directory text
// DOS reports, with its backslash). The full text is still what paths are
// built from.
constexpr int kDirectoryColumns = 50;
std::string shown_directory(const std::string& dir) { return fit_path_end(dir, kDirectoryColumns); }

// A key typed at the drive prompt as the directory line shows it: printable
// ASCII and half-width katakana as they are, anything else as '?'.
char shown_key(int key) {
  auto b = static_cast<uint8_t>(key);
  return (b >= 0x20 && b < 0x7F) || is_half_width_kana(b) ? static_cast<char>(b) : '?';
}

// The drive keys: the letters A to K in either case, and the half-width
// katakana that the same keys give in kana mode.
constexpr uint8_t kKanaDriveKeys[kDriveCount] = {0xC1, 0xBA, 0xBF, 0xBC, 0xB2, 0xCA, 0xB7, 0xB8, 0xC6, 0xCF, 0xC9};
int drive_of_key(int key) {
  if (key >= 'A' && key < 'A' + kDriveCount) return key - 'A';
  if (key >= 'a' && key < 'a' + kDriveCount) return key - 'a';
  for (int d = 0; d < kDriveCount; ++d)
    if (key == kKanaDriveKeys[d]) return d;
  return -1;
}

bool is_filter_key(int key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9') || key == '\\';
}

const std::string* title_of(int mode) {
  switch (mode) {
    case 1: return &kit_text(KitText::title_master);
    case 2: return &kit_text(KitText::title_transaction);
    case 3: return &kit_text(KitText::title_edit);
    default: return nullptr;
  }
}

// One call of the selector: the listing, the highlight and the screen.
class Selector {
 public:
  Selector(Console& con, DosFs& fs, const SelectorKeys& keys, HelpBoxFn help)
      : con_(con), fs_(fs), keys_(keys), help_(help) {}

  void run(std::string& result, int mode);

 private:
  void draw_entry(size_t index, int line, bool highlighted);
  bool load_listing(const std::string& pattern);
  void show_empty_listing();
  void show_directory_line(const std::string& dir);
  void move_up();
  void move_down();
  void enter_directory();
  void prefix_filter(int key);
  void drive_change();
  void help_box();
  void leave();

  Console& con_;
  DosFs& fs_;
  const SelectorKeys& keys_;
  HelpBoxFn help_;
  std::vector<DirEntry> entries_;  // the entry table: at most 1500, in search order
  size_t index_ = 0;               // the highlighted entry
  int line_ = 1;                   // the list line it stands on, 1 to 15
};

// Draws an entry on a list line with direct output, in reverse video for
// the highlight.
void Selector::draw_entry(size_t index, int line, bool highlighted) {
  const DirEntry& e = entries_[index];
  if (highlighted) con_.direct_reverse(true);
  con_.window_goto(1, line);
  con_.direct_write(name_field(e.name));
  con_.window_goto(21, line);
  con_.direct_write(details_field(e));
  if (highlighted) con_.direct_reverse(false);
}

// Lists the entries matching the pattern into the list area (the text
// window, already blank) and highlights the first; false if none matched.
bool Selector::load_listing(const std::string& pattern) {
  entries_ = fs_.find_entries(pattern, kAttrDirectory, kMaxEntries);
  const size_t shown = std::min(entries_.size(), static_cast<size_t>(kListLines));
  for (size_t i = 0; i < shown; ++i) draw_entry(i, static_cast<int>(i) + 1, false);
  index_ = 0;
  line_ = 1;
  if (entries_.empty()) return false;
  draw_entry(0, 1, true);
  return true;
}

// The two lines shown in the list area when a listing found nothing.
void Selector::show_empty_listing() {
  // Lines 1 and 2 of the list area.
  stream_at(con_, 4, 5, kit_text(KitText::no_files_1));
  stream_at(con_, 4, 6, kit_text(KitText::no_files_2));
}

// Rewrites line 24 with the directory text; leaves the window on columns 4 to 80.
void Selector::show_directory_line(const std::string& dir) {
  line_window(con_);
  con_.direct_reverse(false);
  stream_at(con_, 4, 24, std::string(74, ' '));
  stream_at(con_, 4, 24, kit_text(KitText::directory_label) + shown_directory(dir));
}

// One entry up; at the top of the area the list moves down by one line.
void Selector::move_up() {
  if (entries_.empty() || index_ == 0) return;
  --index_;
  if (line_ > 1) {
    draw_entry(index_, line_ - 1, true);
    draw_entry(index_ + 1, line_, false);
    --line_;
  } else {
    con_.window_goto(1, kListLines);
    con_.window_delete_line();
    con_.window_goto(1, 1);
    con_.window_insert_line();
    draw_entry(index_, 1, true);
    draw_entry(index_ + 1, 2, false);
  }
  con_.window_goto(1, line_);
}

// One entry down; at the bottom of the area the list moves up by one line.
void Selector::move_down() {
  if (entries_.empty() || index_ + 1 >= entries_.size()) return;
  ++index_;
  if (line_ < kListLines) {
    draw_entry(index_, line_ + 1, true);
    draw_entry(index_ - 1, line_, false);
    ++line_;
  } else {
    con_.window_goto(1, 1);
    con_.window_delete_line();
    draw_entry(index_, kListLines, true);
    draw_entry(index_ - 1, kListLines - 1, false);
  }
  con_.window_goto(1, line_);
}

// RETURN on a directory: into it ("." here, ".." the parent) and its listing.
// A directory that cannot be entered leaves the current one, listed again.
void Selector::enter_directory() {
  // The name is taken below the current directory as a whole path, so that a
  // name such as "c:x" names a directory here, not one of drive C:.
  fs_.change_directory(directory_text(fs_) + entries_[index_].name);
  const std::string dir = directory_text(fs_);
  show_directory_line(dir);
  list_window(con_);
  con_.window_clear();
  if (!load_listing(dir + "*.*")) show_empty_listing();
}

// A letter, a digit or "\": the names that begin with it ("\": all names).
void Selector::prefix_filter(int key) {
  const std::string prefix = key == '\\' ? "" : std::string(1, static_cast<char>(key));
  const std::string dir = directory_text(fs_);
  show_directory_line(dir);
  list_window(con_);
  con_.window_clear();
  if (!load_listing(dir + prefix + "*.*")) show_empty_listing();
}

// F1: asks for a drive key and lists that drive's root.
void Selector::drive_change() {
  con_.window_clear();
  con_.flush_keys();
  line_window(con_);
  stream_at(con_, 4, 23, kit_text(KitText::drive_prompt));
  const int key = con_.read_key();
  stream_at(con_, 4, 23, std::string(45, ' '));
  const int drive = drive_of_key(key);
  std::string dir = std::string(1, drive >= 0 && key >= 0x80 ? static_cast<char>('A' + drive) : shown_key(key)) + ":\\";
  fs_.change_directory(dir);
  if (drive >= 0) fs_.set_current_drive(drive);
  show_directory_line(dir);
  list_window(con_);
  if (!load_listing(dir + "*.*")) show_empty_listing();
}

// HELP (TAV only): the program's help box over the whole screen.
void Selector::help_box() {
  con_.flush_keys();
  whole_screen(con_);
  con_.set_colour(3, 7);
  if (help_) help_(con_);
  list_window(con_);
  con_.window_goto(1, line_);
}

// Every way out: lines 4 to 25 blank, the whole screen the window, drive A: current.
void Selector::leave() {
  whole_screen(con_);
  con_.direct_reverse(false);
  clear_lower_screen(con_);
  fs_.set_current_drive(0);
}

void Selector::run(std::string& result, int mode) {
  clear_lower_screen(con_);
  if (const std::string* title = title_of(mode)) stream_at(con_, 4, 23, *title);
  stream_at(con_, 4, 24, kit_text(KitText::directory_root));
  stream_at(con_, 55, 10, kit_text(KitText::guide_move));
  stream_at(con_, 55, 11, kit_text(KitText::guide_cancel));
  stream_at(con_, 55, 12, kit_text(KitText::guide_choose));
  stream_at(con_, 55, 13, kit_text(KitText::guide_drive));
  draw_narrow_frame(con_, 4, 20);
  list_window(con_);
  fs_.change_directory("\\");
  if (!load_listing("\\*.*")) {
    // Nothing at the root of the current drive: back at once, as a cancel.
    con_.window_clear();
    whole_screen(con_);
    return;
  }

  for (;;) {
    const int key = con_.read_key();
    if (keys_.help >= 0 && key == keys_.help) {
      help_box();
    } else if (key == kEsc) {
      leave();
      return;
    } else if (key == kReturn) {
      if (entries_.empty()) continue;  // nothing to choose in the empty-listing display
      if (entries_[index_].attribute == kAttrDirectory) {
        enter_directory();
        continue;
      }
      const std::string path = directory_text(fs_) + entries_[index_].name;
      leave();
      result = path;
      return;
    } else if (key == keys_.up || key == '8') {
      move_up();
    } else if (key == keys_.down || key == '2' || key == ' ') {
      move_down();
    } else if (is_filter_key(key)) {
      prefix_filter(key);
    } else if (key == keys_.f1) {
      drive_change();
    }
  }
}

}  // namespace

void select_file(Console& con, DosFs& fs, std::string& result, int mode, const SelectorKeys& keys,
                 HelpBoxFn help) {
  Selector(con, fs, keys, help).run(result, mode);
}

}  // namespace kit
