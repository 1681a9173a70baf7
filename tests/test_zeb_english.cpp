// ZEB's screens in English: every screen, drawn with the design's texts and
// in English, keeps its layout cell for cell, and the English screen is the
// one the table tests/english_screens/zeb.txt holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/english_screens.hpp"
#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

using kit::test::Snapshot;

enum class Setup { plain, read_only, no_journal, directory };

struct EnglishCase {
  std::string name;
  std::string keys;
  std::vector<std::string> args = {"d.bin"};
  Setup setup = Setup::plain;
};
void PrintTo(const EnglishCase& c, std::ostream* os) { *os << c.name; }

// One run of the case in the current language, on 0x400 counting bytes.
Snapshot run_case(const EnglishCase& c) {
  ZebRun t(c.keys);
  t.dir.write("d.bin", counting(0x400));
  if (c.setup == Setup::read_only) chmod(t.dir.file("d.bin").c_str(), 0444);
  if (c.setup == Setup::no_journal) std::filesystem::create_directory(t.dir.file("ZEB.JNL"));
  // The selector in a directory of its own: files of a fixed time, no journal.
  if (c.setup == Setup::directory) {
    std::filesystem::create_directory(t.dir.file("WORK"));
    kit::test::write_dated(t.dir, "WORK/DATA.BIN", counting(0x40));
  }
  try {
    zeb_main(t.rig.con, t.fs, c.args);
  } catch (const kit::ScriptExhausted&) {
  }
  return kit::test::snapshot(t.rig.con);
}

class ZebEnglish : public ::testing::TestWithParam<EnglishCase> {};

TEST_P(ZebEnglish, SameLayoutAndTheExpectedScreen) {
  const EnglishCase& c = GetParam();
  kit::test::expect_case_in_english("zeb", c.name, [&] { return run_case(c); });
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ZebEnglish,
    ::testing::Values(
        // the editor screen and its signs
        EnglishCase{"Editor", ""}, EnglishCase{"EditorTextSide", "<Tab><Down>"},
        EnglishCase{"ReadOnly", "", {"d.bin"}, Setup::read_only},
        EnglishCase{"NoJournal", "", {"d.bin"}, Setup::no_journal},
        EnglishCase{"Selector", "<Down><Enter>", {}, Setup::directory},
        // searches
        EnglishCase{"HexFindPrompt", "<F1>"}, EnglishCase{"TextFindPrompt", "<F2>"},
        EnglishCase{"HexFound", "<F1>4142<Enter>"},
        // tools
        EnglishCase{"JumpPrompt", "<F6>"}, EnglishCase{"Settings", "<F1>4142<Enter><F7>"},
        EnglishCase{"DecimalPrompt", "<F8>"}, EnglishCase{"DecimalResult", "<F8>1000<Enter>"},
        EnglishCase{"HexPrompt", "<F9>"}, EnglishCase{"HexResult", "<F9>FF<Enter>"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zeb::test
