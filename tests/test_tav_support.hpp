// Helpers shared by the tav screen tests: a fresh drive A: per test, a run of
// the whole program on the headless rig, and screens written as fenced text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/headless/headless.hpp"
#include "tav/shell/tav.hpp"
#include "tests/fixtures.hpp"
#include "tests/rig.hpp"

namespace tav::test {
using kit::test::split_lines;
using kit::test::rtrim;
using kit::test::fenced;

using kit::test::TempDir;

// One run of TAV with drive A: on a fresh temporary directory.
struct TavRun {
  TempDir dir;
  kit::test::Rig rig;
  kit::DosFs fs{dir.path()};
  kit::FileCharset charset = kit::FileCharset::shift_jis;  // what the rows' text columns read

  explicit TavRun(std::string_view script = "") : rig(script) {}

  // Runs the program to its end and returns its status.
  int run(const std::vector<std::string>& args = {}) { return tav_main(rig.con, fs, args, charset); }

  // Runs the program until the key script runs out (the screen is then the
  // one that waited for the next key).
  void run_until_keys_end() { EXPECT_THROW(tav_main(rig.con, fs, {}, charset), kit::ScriptExhausted); }
};

// n copies of a key name, for scripts such as "<Right>" x 7.
inline std::string times(int n, std::string_view key) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

// The screen of a rig in the form of fenced(): trailing blanks removed.
inline std::string screen(const kit::test::Rig& rig) {
  std::string out;
  bool first = true;
  for (const std::string& l : split_lines(rig.text())) {
    if (!first) out += '\n';
    out += rtrim(l);
    first = false;
  }
  return out;
}

// The columns of line y whose attribute is reverse white, as "x-x" ranges.
inline std::string reverse_columns(const kit::test::Rig& rig, int y) {
  std::string attrs = split_lines(rig.attrs())[static_cast<size_t>(y - 1)];
  std::string out;
  for (size_t x = 0; x < attrs.size(); ++x) {
    if (attrs[x] != '#') continue;
    size_t end = x;
    while (end + 1 < attrs.size() && attrs[end + 1] == '#') ++end;
    if (!out.empty()) out += ' ';
    out += std::to_string(x + 1) + "-" + std::to_string(end + 1);
    x = end;
  }
  return out;
}

// The pieces of TAV's screens that several tests expect.
inline const std::string kTitleBar = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│  ｢TAV Ⅱ ｣ TAV  Version 1.2                                                   │
|└──────────────────────────────────────────────────────────────────────────────┘)";

inline const std::string kBlankLine = "\n|";

inline const std::string kBanner = R"(
|                    TAV Ⅱ
|                         　  ＴＡＶ
|                                Version 1.2
|                       Programmed by  the TAV developers
|                       Screen design  the TAV developers
|                      Specialized for PC9801/9821 Series
|                       Support        the TAV developers)";

inline const std::string kMenuFrame = R"(
|┌──────────────────────────────────────────────────────────────────────────────┐
|│ ［メインメニュー］                                                           │
|│                                                                              │
|│ 通　常    簡　易    前　後    ｼﾞｬｰﾅﾙ     ｶｽﾀﾑ     ｴﾃﾞｨﾀｰ    環　境    終　了 │
|│                                                                              │
|│ F1:ｱﾌﾟﾘｹｰｼｮﾝ     F2:シェル起動                                               │
|└──────────────────────────────────────────────────────────────────────────────┘)";

// The start screen: lines 4 to 9 and 17 to 18 blank around the banner.
inline const std::string kStartScreen =
    kTitleBar + times(6, kBlankLine) + kBanner + times(2, kBlankLine) + kMenuFrame;
// The menu after a screen has returned: lines 4 to 18 blank, the banner gone.
inline const std::string kMenuScreen = kTitleBar + times(15, kBlankLine) + kMenuFrame;

// The columns of a main menu item's text on line 22, as reverse_columns gives them.
inline std::string item_columns(int item) {
  int c = 3 + (item - 1) * 10;
  return std::to_string(c) + "-" + std::to_string(c + 5);
}

}  // namespace tav::test
