// The journal view: replays the compare journal on the compare screen, one
// record per key. It does not parse the records: each line is shown, or a
// fixed tail of it, at the place its position within a group of eight lines
// gives it.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/console/frames.hpp"
#include "common/console/keyboard.hpp"
#include "common/files/host_file.hpp"
#include "tav/compare/compare_screen.hpp"
#include "tav/journal/journal.hpp"
#include "common/text/sjis.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

constexpr int kTwoSeconds = 2000;
// Line limits of the view, line end counted as one character: a header line
// of the writer is at most 78, a row line at most 80 below 1 TiB; the row
// line of an offset with more than ten digits is longer by one a digit (86
// at sixteen), and is read whole too.
constexpr size_t kHeaderLineChars = 79;
constexpr size_t kRecordLineChars = 86;
// Record lines of 50 bytes or more at position 2 are row lines; a shorter one
// is the mismatch count line, which follows an empty line.
constexpr size_t kRowLineMin = 50;
// The fixed texts in Shift-JIS, from TAV's text table.
struct ViewTexts {
  std::string title = tav_text(TavText::view_title);
  std::string missing = tav_text(TavText::view_missing);
  std::string start = tav_text(TavText::view_start);
  std::string heading = tav_text(TavText::compare_heading);
  WalkTexts walk;  // the column headers the compare screens share
  std::string increase_label = tav_text(TavText::view_increase_label);
  std::string decrease_label = tav_text(TavText::view_decrease_label);
  std::string back_to_menu = tav_text(TavText::back_to_menu);
};

void erase(kit::Console& con, int y, int columns) { kit::stream_at(con, 3, y, std::string(static_cast<size_t>(columns), ' ')); }

// Shows a line from its byte skip + 1 at (x, y), with its line end. Control
// bytes show as '.', so that a file that is not a journal can neither move
// the cursor nor send escape sequences; the text stops at column `last`
// (80, or 78 on a frame's top edge, so that the corner stays), never in the
// middle of a double-byte character, so nothing wraps or scrolls.
void print_line(kit::Console& con, int x, int y, const kit::TextLine& line, size_t skip, int last = kit::kColumns,
                kit::FileCharset charset = kit::FileCharset::shift_jis) {
  if (line.bytes.size() <= skip) return;
  // A row line's text column in the run's charset, made again from its cells.
  std::string reread;
  if (charset != kit::FileCharset::shift_jis) {
    reread = line.bytes;
    reread_row_text(reread, charset);
  }
  const std::string& bytes = charset != kit::FileCharset::shift_jis ? reread : line.bytes;
  std::string text;
  const size_t columns = static_cast<size_t>(last - x + 1);
  const std::string_view from = std::string_view(bytes).substr(skip);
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
  kit::stream_at(con, x, y, text);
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
  kit::stream_at(con, 2, 4, texts.title);

  // The compare modes' path buffer: every path they can write, the view reads.
  const std::string path = read_environment(st, 1, kJournalPathMax);
  // Only a regular file opens: a FIFO or a device is a journal that does
  // not exist. A file that is no journal ends the view at its first line
  // that no text file has (see the text reader).
  kit::TextReader journal;
  if (path.empty() || !journal.open(st.fs.host_path(path))) {
    kit::stream_at(con, 3, 21, texts.missing);
    con.wait_ms(kTwoSeconds);
    return;
  }

  kit::stream_at(con, 3, 21, texts.start);
  con.flush_keys();
  int key = con.read_key();

  kit::TextLine line;
  // The header lines lie on the frames' top edges: cut before the corner.
  constexpr int kBeforeCorner = kit::kColumns - 2;
  if (journal.read_line(line, kHeaderLineChars - 1)) print_line(con, 4, 5, line, 0, kBeforeCorner);
  if (journal.read_line(line, kHeaderLineChars - 1)) print_line(con, 4, 9, line, 0, kBeforeCorner);

  kit::stream_at(con, 4, 13, texts.heading);
  draw_column_headers(con, texts.walk);
  kit::stream_at(con, 3, 16, texts.increase_label);
  kit::stream_at(con, 3, 17, texts.decrease_label);

  int position = 0;
  while (journal.read_line(line, kRecordLineChars - 1) && key != kit::kEsc) {
    switch (++position) {
      case 2:
        if (line.length >= kRowLineMin) {
          print_line(con, 3, 7, line, 4, kit::kColumns, st.charset);
        } else {
          erase(con, 21, 74);
          print_line(con, 3, 21, line, 0);
        }
        break;
      case 3: print_line(con, 3, 11, line, 4, kit::kColumns, st.charset); break;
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
  kit::stream_at(con, 3, 23, texts.back_to_menu);
  con.read_key();
}

}  // namespace tav
