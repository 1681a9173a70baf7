// Helpers shared by the zeb tests: a fresh drive A: per test with the file to
// edit in it, a run of the whole program on the headless rig, the journal
// bytes a run is expected to leave, and screens written as fenced text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis.hpp"
#include "common/terminal/headless.hpp"
#include "tests/rig.hpp"
#include "zeb/zeb.hpp"

namespace zeb::test {

// A temporary directory that lives as long as the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zeb-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

 private:
  std::string path_;
};

// n bytes counting up from first (wrapping at 256).
inline std::string counting(int n, int first = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((first + i) & 0xFF);
  return s;
}

// n copies of a key name, for scripts such as "<Right>" x 7.
inline std::string times(int n, std::string_view key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

// The journal a run leaves: the run header, then (for an edited file) the
// file line and the records.
inline std::string run_header() { return "\r\nZEB Version 4.5 UPDATE-JOURNAL\r\n"; }
inline std::string file_line(std::string_view name) { return "FILE:" + std::string(name) + "\r\n"; }
// One record, built from the three pieces as the journal holds them.
inline std::string record(std::string_view address, std::string_view before, std::string_view after, bool blank) {
  return kit::sj("ｱﾄﾞﾚｽ:") + std::string(address) + " " + kit::sj("修正前:") + std::string(before) + " " +
         kit::sj("修正後:") + std::string(after) + (blank ? " " : "") + "\r\n";
}

// One run of ZEB with drive A: on a fresh temporary directory.
struct ZebRun {
  TempDir dir;
  kit::test::Rig rig;
  kit::DosFs fs{dir.path()};

  explicit ZebRun(std::string_view script = "") : rig(script) {}

  // Runs the program to its end and returns its status.
  int run(const std::vector<std::string>& args) { return zeb_main(rig.con, fs, args); }
  // Runs the program until the key script runs out: the screen is then the
  // one that waited for the next key.
  void run_until_keys_end(const std::vector<std::string>& args) {
    EXPECT_THROW(zeb_main(rig.con, fs, args), kit::ScriptExhausted);
  }
  std::string journal() const { return dir.read("ZEB.JNL"); }
};

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Expected lines: each starts with '|' (so leading blanks show), the text of
// the line after it; trailing blanks do not count. Empty lines are skipped.
inline std::string fenced(std::string_view literal) {
  std::string out;
  bool first = true;
  for (const std::string& l : split_lines(std::string(literal))) {
    if (l.empty()) continue;
    if (l[0] != '|') throw std::invalid_argument("expected screen line without '|': " + l);
    if (!first) out += '\n';
    out += rtrim(l.substr(1));
    first = false;
  }
  return out;
}

// Lines top to bottom of the rig's screen in the form of fenced().
inline std::string screen_lines(const kit::test::Rig& rig, int top = 1, int bottom = 25) {
  std::string out;
  for (int y = top; y <= bottom; ++y) {
    if (y > top) out += '\n';
    out += rtrim(rig.line(y));
  }
  return out;
}

}  // namespace zeb::test
