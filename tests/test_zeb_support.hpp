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

#include "common/text/sjis.hpp"
#include "common/headless/headless.hpp"
#include "tests/rig.hpp"
#include "zeb/editor/zeb.hpp"
#include "tests/fixtures.hpp"

namespace zeb::test {
using kit::test::split_lines;
using kit::test::rtrim;
using kit::test::fenced;

using kit::test::TempDir;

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

  kit::FileCharset charset = kit::FileCharset::shift_jis;  // what the text column reads

  explicit ZebRun(std::string_view script = "") : rig(script) {}

  // Runs the program to its end and returns its status.
  int run(const std::vector<std::string>& args) { return zeb_main(rig.con, fs, args, charset); }
  // Runs the program until the key script runs out: the screen is then the
  // one that waited for the next key.
  void run_until_keys_end(const std::vector<std::string>& args) {
    EXPECT_THROW(zeb_main(rig.con, fs, args, charset), kit::ScriptExhausted);
  }
  std::string journal() const { return dir.read("ZEB.JNL"); }
};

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
