// The environment file "\TAV.CNF": the setup screen that writes it and the
// reader the compare modes call for their journal paths.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/console/frames.hpp"
#include "common/entry_fields.hpp"
#include "common/sjis.hpp"
#include "tav/tav.hpp"

namespace tav {
namespace {

constexpr std::string_view kEnvironmentFile = "\\TAV.CNF";

constexpr std::string_view kCannotCreate = "環境ファイルが作れません。";
constexpr std::string_view kBadEnvironment = "環境が異常です。";
constexpr std::string_view kUpdated = "環境が更新されました。";
constexpr std::string_view kAskComparePath =
    "通常ジャーナルのファイル名をパス名込みで入れて下さい。(↓で\\TAV.JNL)";
constexpr std::string_view kAskContextPath =
    "前後比較ジャーナルのファイル名をパス名込みで入れて下さい。(↓で\\TAV.JN2)";
constexpr std::string_view kDefaultComparePath = "\\TAV.JNL";
constexpr std::string_view kDefaultContextPath = "\\TAV.JN2";

constexpr int kPathField = 71;  // field length: paths of up to 70 bytes
constexpr int kPathBar = 60;    // columns of the reverse input bar
constexpr int kTwoSeconds = 2000;

// DOS text mode ends a file at Ctrl-Z.
constexpr int kEndOfText = 0x1A;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Writes the message at (1,4) and ends the program with status 1; main gives
// the terminal back and prints the reason on stderr.
[[noreturn]] void cannot_create(kit::Console& con, const std::string& host_path, int error) {
  con.cursor_to(1, 4);
  con.write_text(kit::sj(kCannotCreate) + "\n");
  std::string where = host_path.empty() ? std::string(kEnvironmentFile) : host_path;
  std::string reason = host_path.empty() ? "no such drive" : std::strerror(error);
  throw kit::ProgramExit{1, "tav: " + std::string(kCannotCreate) + " (" + where + ": " + reason + ")"};
}

// Creates "\TAV.CNF" anew; the old contents are gone from here on.
File create_environment_file(TavState& st) {
  std::string host = st.fs.host_path(kEnvironmentFile);
  errno = 0;
  File file(host.empty() ? nullptr : std::fopen(host.c_str(), "wb"));
  if (!file) cannot_create(st.con, host, errno);
  return file;
}

// One line of the file: the path and a CR LF line end.
void write_path(const File& file, const std::string& path) {
  std::fwrite(path.data(), 1, path.size(), file.get());
  std::fwrite("\r\n", 1, 2, file.get());
}

// Asks for one path in the reverse bar below the prompt on the frame's top
// edge; an empty answer becomes the default, shown in the bar.
std::string ask_path(kit::Console& con, int frame_top, std::string_view prompt, std::string_view default_path) {
  const int bar_y = frame_top + 1;
  write_at(con, 4, frame_top, prompt);
  con.set_colour(4, 7);
  con.cursor_to(6, bar_y);
  con.write_text(std::string(kPathBar, ' '));
  con.cursor_show();
  std::string path;
  kit::read_text(con, path, kPathField, 6, bar_y);
  if (path.empty()) {
    path = kit::sj(default_path);
    con.cursor_to(6, bar_y);
    con.write_text(path);
  }
  con.cursor_hide();
  con.set_colour(3, 7);
  return path;
}

bool is_separator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the next whitespace-delimited token, keeping at most max_bytes of it.
// Returns false for a token that was longer or held a zero byte; the whole
// token is consumed either way. An empty token means the end of the text.
bool next_token(std::FILE* f, std::string& token, std::size_t max_bytes) {
  token.clear();
  bool whole = true;
  int c = std::getc(f);
  while (c != EOF && c != kEndOfText && is_separator(c)) c = std::getc(f);
  while (c != EOF && c != kEndOfText && !is_separator(c)) {
    if (c == 0 || token.size() == max_bytes) whole = false;
    else token += static_cast<char>(c);
    c = std::getc(f);
  }
  if (c == kEndOfText) std::ungetc(c, f);  // the text ends here for later tokens too
  return whole;
}

// The message for a missing or damaged environment file, shown two seconds.
void report_bad_environment(kit::Console& con) {
  con.cursor_to(10, 21);
  con.write_text(kit::sj(kBadEnvironment) + "\n");
  con.wait_ms(kTwoSeconds);
}

}  // namespace

// Asks for the two journal paths and writes them to "\TAV.CNF". The file is
// created before anything is typed; there is no way out without writing it.
void environment_setup(TavState& st) {
  kit::Console& con = st.con;
  kit::clear_lower_screen(con);
  con.flush_keys();
  File file = create_environment_file(st);

  kit::draw_wide_frame(con, 5, 7);
  write_path(file, ask_path(con, 5, kAskComparePath, kDefaultComparePath));

  kit::draw_wide_frame(con, 11, 13);
  con.flush_keys();
  write_path(file, ask_path(con, 11, kAskContextPath, kDefaultContextPath));
  file.reset();

  write_at(con, 10, 20, kUpdated);
  con.wait_ms(kTwoSeconds);
  kit::clear_lower_screen(con);
}

// Path 1 is the first token of the file, path 2 the second (so a first line
// of two words gives both). A path longer than the caller's buffer is
// refused rather than cut: a cut path would name, and truncate, another file.
std::string read_environment(TavState& st, int which, std::size_t max_bytes) {
  std::string host = st.fs.host_path(kEnvironmentFile);
  File file(host.empty() ? nullptr : std::fopen(host.c_str(), "rb"));
  if (!file) {
    report_bad_environment(st.con);
    return {};
  }
  std::string path;
  if (which == 2) next_token(file.get(), path, 0);
  bool whole = next_token(file.get(), path, max_bytes);
  // A read error (the name is a directory, a device fault) counts as unreadable.
  if (!whole || std::ferror(file.get())) {
    report_bad_environment(st.con);
    return {};
  }
  return path;
}

}  // namespace tav
