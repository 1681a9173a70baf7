// The environment file "\TAV.CNF": the setup screen that writes it and the
// reader the compare modes call for their journal paths.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "common/console/frames.hpp"
#include "common/widgets/entry_fields.hpp"
#include "common/files/host_file.hpp"
#include "common/text/sjis.hpp"
#include "tav/shell/tav.hpp"

namespace tav {
namespace {

constexpr std::string_view kEnvironmentFile = "\\TAV.CNF";

constexpr TavText kCannotCreate = TavText::env_cannot_create;
constexpr TavText kBadEnvironment = TavText::env_bad;
constexpr TavText kUpdated = TavText::env_updated;
constexpr TavText kAskComparePath = TavText::env_ask_compare;
constexpr TavText kAskContextPath = TavText::env_ask_context;
constexpr TavText kDefaultComparePath = TavText::env_default_compare;
constexpr TavText kDefaultContextPath = TavText::env_default_context;

constexpr int kPathField = 71;  // field length: paths of up to 70 bytes
constexpr int kPathBar = 60;    // columns of the reverse input bar
constexpr int kTwoSeconds = 2000;

// How many lines of "\TAV.CNF" are read for its two tokens: a file that
// has not given them by then is no environment file.
constexpr int kEnvironmentLines = 64;

// Writes the message at (1,4) and ends the program with status 1; main gives
// the terminal back and prints the reason on stderr.
[[noreturn]] void cannot_create(kit::Console& con, const std::string& host_path, const std::string& error) {
  con.cursor_to(1, 4);
  con.write_text(tav_text(kCannotCreate) + "\n");
  std::string where = host_path.empty() ? std::string(kEnvironmentFile) : host_path;
  std::string reason = host_path.empty() ? "no such drive"
                       : !error.empty()  ? error
                                         : "not a regular file that may be written";
  throw kit::ProgramExit{1, "tav: " + std::string(tav_text_utf8(kCannotCreate)) + " (" + where + ": " + reason + ")"};
}

// Creates "\TAV.CNF" anew; the old contents are gone from here on. A path
// that names no regular file (a FIFO, a device) cannot be an environment file.
void create_environment_file(TavState& st, kit::TextWriter& file) {
  std::string host = st.fs.host_path(kEnvironmentFile);
  if (!file.open(host, kit::TextWriter::Mode::create)) cannot_create(st.con, host, file.error());
}

// One line of the file: the path and its line end.
void write_path(kit::TextWriter& file, const std::string& path) { file.write(path + "\n"); }

// Asks for one path in the reverse bar below the prompt on the frame's top
// edge; an empty answer becomes the default, shown in the bar.
std::string ask_path(kit::Console& con, int frame_top, TavText prompt, TavText default_path) {
  const int bar_y = frame_top + 1;
  kit::stream_at(con, 4, frame_top, tav_text(prompt));
  con.set_colour(4, 7);
  con.cursor_to(6, bar_y);
  con.write_text(std::string(kPathBar, ' '));
  con.cursor_show();
  std::string path;
  kit::read_text(con, path, kPathField, 6, bar_y);
  if (path.empty()) {
    path = tav_text(default_path);
    con.cursor_to(6, bar_y);
    con.write_text(path);
  }
  con.cursor_hide();
  con.set_colour(3, 7);
  return path;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The whitespace-delimited tokens of the file in order, the one numbered
// wanted (1 or 2) kept, at most max_bytes of it; a file that ends first gives
// an empty token (a file of one line has no second path). Returns false for
// a token that is longer or holds a zero byte, and for a file that is no
// text (a line longer than any text file has) or gives no token in its
// first lines.
bool find_token(kit::TextReader& file, int wanted, std::string& token, std::size_t max_bytes) {
  int seen = 0;
  kit::TextLine line;
  for (int n = 0; n < kEnvironmentLines && file.read_line(line, kit::TextReader::kMaxLineBytes); ++n) {
    const std::string_view text = line.bytes;
    for (std::size_t i = 0; i < text.size();) {
      if (is_separator(text[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && !is_separator(text[end])) ++end;
      if (++seen == wanted) {
        token.assign(text.substr(i, end - i));
        return token.size() <= max_bytes && token.find('\0') == std::string::npos;
      }
      i = end;
    }
  }
  token.clear();
  return !file.read_line(line, 0) && !file.foreign();
}

// The message for a missing or damaged environment file, shown two seconds.
void report_bad_environment(kit::Console& con) {
  con.cursor_to(10, 21);
  con.write_text(tav_text(kBadEnvironment) + "\n");
  con.wait_ms(kTwoSeconds);
}

}  // namespace

// Asks for the two journal paths and writes them to "\TAV.CNF". The file is
// created before anything is typed; there is no way out without writing it.
void environment_setup(TavState& st) {
  kit::Console& con = st.con;
  kit::clear_lower_screen(con);
  con.flush_keys();
  kit::TextWriter file;
  create_environment_file(st, file);

  kit::draw_wide_frame(con, 5, 7);
  write_path(file, ask_path(con, 5, kAskComparePath, kDefaultComparePath));

  kit::draw_wide_frame(con, 11, 13);
  con.flush_keys();
  write_path(file, ask_path(con, 11, kAskContextPath, kDefaultContextPath));
  // A file that did not take the paths (a full disk) is not an updated one.
  if (!file.commit() || !file.close()) cannot_create(con, st.fs.host_path(kEnvironmentFile), file.error());

  kit::stream_at(con, 10, 20, tav_text(kUpdated));
  con.wait_ms(kTwoSeconds);
  kit::clear_lower_screen(con);
}

// Path 1 is the first token of the file, path 2 the second (so a first line
// of two words gives both). A path longer than the caller's buffer is
// refused rather than cut: a cut path would name, and truncate, another file.
std::string read_environment(TavState& st, int which, std::size_t max_bytes) {
  kit::TextReader file;
  std::string path;
  if (!file.open(st.fs.host_path(kEnvironmentFile)) || !find_token(file, which, path, max_bytes)) {
    report_bad_environment(st.con);
    return {};
  }
  return path;
}

}  // namespace tav
