// TAV's screens in English: every screen, drawn with the design's texts and
// in English, keeps its layout cell for cell, and the English screen is the
// one the table tests/english_screens/tav.txt holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/english_screens.hpp"
#include "tests/test_tav_compare_support.hpp"
#include "tests/test_tav_repair_support.hpp"

namespace tav::test {
namespace {

using kit::test::Snapshot;

const std::string kOpenSetup = times(6, "<Right>") + "<Enter>";
const std::string kWriteThenView = kOpenNormal + kChooseFiles + "s" + "xyz" + "q" + kOpenJournalView;

// 40 letters with one byte changed at 0x13.
std::string one_changed() {
  std::string s = letters(40);
  s[0x13] = 'x';
  return s;
}

const std::string kSetup = "\\TAV.JNL\r\n\\TAV.JN2\r\n";
const std::string kNoDirectory = "\\NONE\\TAV.JNL\r\n\\NONE\\TAV.JN2\r\n";

struct EnglishCase {
  std::string name;
  std::string keys;
  std::vector<std::string> args = {};
  int wait = -1;     // the screen at this timed wait; -1: where the keys run out
  std::string setup = kSetup;  // "\TAV.CNF" (none when empty)
  std::string master = letters(40), transaction = one_changed();
};
void PrintTo(const EnglishCase& c, std::ostream* os) { *os << c.name; }

// One run of the case in the current language.
Snapshot run_case(const EnglishCase& c) {
  TempDir dir;
  kit::test::WaitRecorder term;
  kit::Console con{term};
  kit::DosFs fs{dir.path()};
  kit::test::write_dated(dir, "A.BIN", c.master);
  kit::test::write_dated(dir, "B.BIN", c.transaction);
  if (!c.setup.empty()) kit::test::write_dated(dir, "TAV.CNF", c.setup);
  term.add_script(c.keys);
  try {
    tav_main(con, fs, c.args);
  } catch (const kit::ScriptExhausted&) {
  }
  if (c.wait < 0) return kit::test::snapshot(con);
  EXPECT_LT(static_cast<size_t>(c.wait), term.waits.size()) << c.name;
  return static_cast<size_t>(c.wait) < term.waits.size() ? term.waits[static_cast<size_t>(c.wait)] : Snapshot{};
}

class TavEnglish : public ::testing::TestWithParam<EnglishCase> {};

TEST_P(TavEnglish, SameLayoutAndTheExpectedScreen) {
  const EnglishCase& c = GetParam();
  kit::test::expect_case_in_english("tav", c.name, [&] { return run_case(c); });
}

const std::string kCustom = kOpenCustom + kChooseFiles;
const std::string kEditor = kOpenEditor + kChooseFiles;

INSTANTIATE_TEST_SUITE_P(
    Screens, TavEnglish,
    ::testing::Values(
        // the main menu, the quit box, HELP, the notice and the hint
        EnglishCase{"Start", ""}, EnglishCase{"QuitBox", "<Esc>"}, EnglishCase{"QuitBoxYes", "<Esc><Right>"},
        EnglishCase{"MenuOnSetup", times(6, "<Right>")}, EnglishCase{"MenuHelp", "<Help>"},
        EnglishCase{"Notice", "", {"/?"}}, EnglishCase{"Hint", "", {"-x"}},
        // the application menu and the shell command
        EnglishCase{"ApplicationMenu", "<F1>"}, EnglishCase{"ApplicationMenuBack", "<F1><Right><Right>"},
        EnglishCase{"ShellCommand", "<F2>"},
        // the setup screen
        EnglishCase{"SetupFirstPrompt", kOpenSetup}, EnglishCase{"SetupSecondPrompt", kOpenSetup + "<Enter>"},
        EnglishCase{"SetupSaved", kOpenSetup + "<Enter><Enter>", {}, 0},
        EnglishCase{"SetupMissing", kOpenNormal + kChooseFiles, {}, 0, ""},
        // the file selector
        EnglishCase{"SelectorMaster", kOpenNormal}, EnglishCase{"SelectorTransaction", kOpenNormal + "<Enter>"},
        EnglishCase{"SelectorHelp", kOpenNormal + "<Help>"}, EnglishCase{"SelectorDrive", kOpenNormal + "<F1>"},
        EnglishCase{"SelectorNoFiles", kOpenNormal + "<F1>K"},
        // normal, simple and before/after compare
        EnglishCase{"JournalCannotCreate", kOpenNormal + kChooseFiles, {}, 0, kNoDirectory},
        EnglishCase{"ContextCannotCreate", kOpenBeforeAfter + kChooseFiles, {}, 0, kNoDirectory},
        EnglishCase{"NormalStart", kOpenNormal + kChooseFiles},
        EnglishCase{"NormalPause", kOpenNormal + kChooseFiles + "s"},
        EnglishCase{"NormalWalkHelp", kOpenNormal + kChooseFiles + "s<Help>"},
        EnglishCase{"NormalResult", kOpenNormal + kChooseFiles + "sx"},
        EnglishCase{"NormalAllMatch", kOpenNormal + kChooseFiles + "s", {}, -1, kSetup, letters(40), letters(40)},
        EnglishCase{"SimpleResult", kOpenSimple + kChooseFiles + "s"},
        EnglishCase{"BeforeAfterPause", kOpenBeforeAfter + kChooseFiles + "s"},
        EnglishCase{"BeforeAfterResult", kOpenBeforeAfter + kChooseFiles + "sx"},
        // the journal view
        EnglishCase{"JournalViewMissing", kOpenJournalView, {}, 0},
        EnglishCase{"JournalViewStart", kWriteThenView},
        EnglishCase{"JournalViewRecord", kWriteThenView + "ab"},
        // custom compare
        EnglishCase{"CustomQuestion", kCustom + "s"}, EnglishCase{"CustomQuestionStop", kCustom + "s<Right><Right>"},
        EnglishCase{"CustomQuestionHelp", kCustom + "s<Right><Help>"},
        EnglishCase{"CustomEditor", kCustom + "s<Enter>"},
        EnglishCase{"CustomEditorHelp", kCustom + "s<Enter><Down><Help>"},
        EnglishCase{"CustomEntry", kCustom + "s<Enter><Right><Enter>4"},
        // editor compare
        EnglishCase{"EditorPage", kEditor}, EnglishCase{"EditorHelp", kEditor + "<Down><Right><Help>"},
        EnglishCase{"EditorAddressPrompt", kEditor + "<F1>12"}, EnglishCase{"EditorEnd", kEditor + "<Esc>"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tav::test
