// The journal view: replays the compare journal on the compare screen, one
// record per key. It does not parse the records: each line is shown, or a
// fixed tail of it, at the place its position within a group of eight lines
// gives it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "common/console/frames.hpp"
#include "common/console/keyboard.hpp"
#include "tav/compare_screen.hpp"
#include "common/sjis.hpp"
#include "tav/tav.hpp"

namespace tav {
namespace {

constexpr int kTwoSeconds = 2000;
// Line limits of the view, line end counted as one character: a header line
// of the writer is at most 78, a row line at most 80.
constexpr size_t kHeaderLineChars = 79;
constexpr size_t kRecordLineChars = 80;
// Record lines of 50 bytes or more at position 2 are row lines; a shorter one
// is the mismatch count line, which follows an empty line.
constexpr size_t kRowLineMin = 50;
constexpr int kEndOfText = 0x1A;  // Ctrl-Z ends a DOS text stream

// One line of the journal.
struct JournalLine {
  std::string bytes;    // the kept bytes, line end excluded
  size_t length = 0;    // the line's length in the file, its line end counted as one
  bool has_end = false;
};

// The journal as a DOS text stream: CR LF and a lone LF end a line, Ctrl-Z
// or a read error ends the text, every other byte is kept.
class JournalReader {
 public:
  explicit JournalReader(int fd) : fd_(fd) {}
  ~JournalReader() { ::close(fd_); }
  JournalReader(const JournalReader&) = delete;
  JournalReader& operator=(const JournalReader&) = delete;

  // The next line, at most chars - 1 bytes of it kept. The rest of a longer
  // line is skipped, so every line of the file counts as one line whatever
  // its length and the grouping of the lines after it stays right.
  bool read_line(JournalLine& line, size_t chars) {
    line.bytes.clear();
    line.length = 0;
    line.has_end = false;
    const size_t keep = chars - 1;
    for (int c; (c = get()) >= 0;) {
      if (c == '\r') {
        int next = get();
        if (next == '\n') c = '\n';
        else if (next >= 0) pending_ = next;
      }
      ++line.length;
      if (c == '\n') {
        line.has_end = true;
        return true;
      }
      if (line.bytes.size() < keep) line.bytes += static_cast<char>(c);
    }
    return line.length > 0;
  }

 private:
  int get() {
    if (pending_ >= 0) {
      int c = pending_;
      pending_ = -1;
      return c;
    }
    if (ended_) return -1;
    if (next_ == filled_) {
      ssize_t got;
      do got = ::read(fd_, buffer_, sizeof buffer_); while (got < 0 && errno == EINTR);
      if (got <= 0) {
        ended_ = true;
        return -1;
      }
      next_ = 0;
      filled_ = static_cast<size_t>(got);
    }
    int c = static_cast<uint8_t>(buffer_[next_++]);
    if (c == kEndOfText) {
      ended_ = true;
      return -1;
    }
    return c;
  }

  int fd_;
  char buffer_[16 * 1024];
  size_t next_ = 0, filled_ = 0;
  int pending_ = -1;
  bool ended_ = false;
};

// Opens the journal for reading; -1 if it cannot be opened or is a directory.
int open_journal(const std::string& host_path) {
  if (host_path.empty()) return -1;
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat sb {};
  if (::fstat(fd, &sb) != 0 || S_ISDIR(sb.st_mode)) {
    ::close(fd);
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The fixed texts in Shift-JIS, converted once per run.
struct ViewTexts {
  std::string title = kit::sj("■■■  ジャーナル確認モード  ■■■");
  std::string missing = kit::sj("ジャーナルは存在していません。");
  std::string start = kit::sj("途中でESCキーを押すと終了します。 キーを押して下さい");
  std::string heading = kit::sj("１６進数比較増減");
  WalkTexts walk;  // the column headers the compare screens share
  std::string increase_label = kit::sj("   　増数  ");
  std::string decrease_label = kit::sj("   　減数  ");
  std::string back_to_menu = kit::sj("何かキーを押すとメニューに戻ります。");
};

void write_sj(kit::Console& con, int x, int y, std::string_view sjis) {
  con.cursor_to(x, y);
  con.write_text(sjis);
}

void erase(kit::Console& con, int y, int columns) { write_sj(con, 3, y, std::string(static_cast<size_t>(columns), ' ')); }

// Shows a line from its byte skip + 1 at (x, y), with its line end. Control
// bytes show as '.', so that a file that is not a journal can neither move
// the cursor nor send escape sequences; the text stops at column 80, never
// in the middle of a double-byte character, so nothing wraps or scrolls.
void print_line(kit::Console& con, int x, int y, const JournalLine& line, size_t skip) {
  if (line.bytes.size() <= skip) return;
  std::string text;
  const size_t columns = static_cast<size_t>(kit::kColumns - x + 1);
  const std::string_view from = std::string_view(line.bytes).substr(skip);
  for (size_t i = 0; i < from.size();) {
    auto b = static_cast<uint8_t>(from[i]);
    size_t width = kit::is_lead_byte(b) && i + 1 < from.size() && kit::is_trail_byte(static_cast<uint8_t>(from[i + 1]))
                       ? 2
                       : 1;
    if (text.size() + width > columns) break;
    if (width == 2) text.append(from.substr(i, 2));
    else text += b < 0x20 || b == 0x7F ? '.' : static_cast<char>(b);
    i += width;
  }
  if (line.has_end) text += '\n';
  write_sj(con, x, y, text);
}

}  // namespace

// Steps: frames, journal, start prompt, header lines, headings, then the
// records group by group, one key per record; ESC at a prompt ends the view.
void journal_view(TavState& st) {
  kit::Console& con = st.con;
  const ViewTexts texts;
  con.flush_keys();
  con.set_colour(3, 7);
  kit::draw_wide_frame(con, 5, 8);
  kit::draw_wide_frame(con, 9, 12);
  kit::draw_wide_frame(con, 13, 18);
  kit::draw_wide_frame(con, 19, 25);
  write_sj(con, 2, 4, texts.title);

  // The compare modes' path buffer: every path they can write, the view reads.
  const std::string path = read_environment(st, 1, kJournalPathMax);
  int fd = path.empty() ? -1 : open_journal(st.fs.host_path(path));
  if (fd < 0) {
    write_sj(con, 3, 21, texts.missing);
    con.wait_ms(kTwoSeconds);
    return;
  }
  JournalReader journal(fd);

  write_sj(con, 3, 21, texts.start);
  con.flush_keys();
  int key = con.read_key();

  JournalLine line;
  if (journal.read_line(line, kHeaderLineChars)) print_line(con, 4, 5, line, 0);
  if (journal.read_line(line, kHeaderLineChars)) print_line(con, 4, 9, line, 0);

  write_sj(con, 4, 13, texts.heading);
  draw_column_headers(con, texts.walk);
  write_sj(con, 3, 16, texts.increase_label);
  write_sj(con, 3, 17, texts.decrease_label);

  int position = 0;
  while (journal.read_line(line, kRecordLineChars) && key != kit::kEsc) {
    switch (++position) {
      case 2:
        if (line.length >= kRowLineMin) {
          print_line(con, 3, 7, line, 4);
        } else {
          erase(con, 21, 74);
          print_line(con, 3, 21, line, 0);
        }
        break;
      case 3: print_line(con, 3, 11, line, 4); break;
      case 4:
      case 5:
      case 6: print_line(con, 14, 15 + (position - 4), line, 15); break;
      case 8:
        position = 0;
        con.flush_keys();
        key = con.read_key();
        erase(con, 7, 75);
        erase(con, 11, 75);
        break;
      default: break;  // 1: the column header line; 7: an empty line
    }
  }

  erase(con, 15, 75);
  erase(con, 16, 74);
  erase(con, 17, 74);
  con.flush_keys();
  write_sj(con, 3, 23, texts.back_to_menu);
  con.read_key();
}

}  // namespace tav
