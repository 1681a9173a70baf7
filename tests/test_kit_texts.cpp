// The kit's fixed texts convert exactly, and paths and names are fitted to
// their columns with the end kept.
#include <gtest/gtest.h>

#include "common/text/sjis.hpp"
#include "common/messages/fit_text.hpp"
#include "common/messages/kit_texts.hpp"
#include "tests/needs.hpp"

namespace {

// Every text of the table has a Shift-JIS form with no stand-in, comes back
// as itself, and takes the bytes its screen gives it.
TEST(KitTexts, EveryTextConvertsExactly) {
  for (const kit::FixedText& t : kit::kit_text_table()) {
    EXPECT_EQ(kit::check_fixed_text(t), "") << t.utf8;
    EXPECT_EQ(kit::kit_text(static_cast<kit::KitText>(t.id)).size(), static_cast<size_t>(t.sjis_bytes)) << t.utf8;
  }
}

// The check itself catches a text with no Shift-JIS form and a wrong length.
TEST(KitTexts, CheckNamesWhatIsWrong) {
  EXPECT_NE(kit::check_fixed_text({0, "a€b", 3}), "");
  EXPECT_NE(kit::check_fixed_text({0, "…", 1}), "");
  EXPECT_EQ(kit::check_fixed_text({0, "…", 2}), "");
}

// What does not convert becomes one '?' per character that has no form on
// the other side, and one '?' per byte that begins no character: an invalid
// byte never takes the valid bytes after it along.
TEST(SjisCodec, InvalidBytesBecomeOneQuestionMarkEachAndNothingElseIsLost) {
  struct Case {
    std::string in, sjis;
  };
  const Case utf8_cases[] = {
      {"\xFF\xFE.BIN", "??.BIN"},
      {"A\xE3\x81.BIN", "A??.BIN"},  // a sequence cut short
      {"\xF0\x9F\x98\x80.BIN", "?.BIN"},  // a whole character without a Shift-JIS form
      {"\xC0\xAFx", "??x"},  // an overlong form is no character
  };
  for (const auto& c : utf8_cases) EXPECT_EQ(kit::sj(c.in), c.sjis) << c.in;
  // Shift-JIS: a lead byte takes the byte after it along, as every reader of
  // pairs does (a path's separator hidden in a pair must stay hidden).
  EXPECT_EQ(kit::utf8_from_sjis("\xF3/..A"), "?..A");
  EXPECT_EQ(kit::utf8_from_sjis("\xFF\xFE" "B"), "??B");
}

TEST(FitText, PathKeepsItsDriveAndItsEnd) {
  struct Case {
    std::string path;
    int columns;
    std::string shown;
  } cases[] = {
      {"A:\\A.BIN", 8, "A:\\A.BIN"},
      {"A:\\DIR\\FILE.BIN", 15, "A:\\DIR\\FILE.BIN"},
      {"A:\\DIR\\FILE.BIN", 14, "A:\\\x81\x60\\FILE.BIN"},  // drive, mark, end
      {"A:\\DIR\\FILE.BIN", 13, "A:\\\x81\x60" "FILE.BIN"},
      {"A:\\\x83\x66\x81\x5B\x83\x5E.BIN", 11, "A:\\\x81\x60\x83\x5E.BIN"},
      {"A:\\\x83\x66\x81\x5B\x83\x5E.BIN", 10, "A:\\\x81\x60.BIN"},  // never half a character
      {"ABCDEFGH", 4, "\x81\x60GH"},                            // no drive
      {"A:\\LONGNAME", 4, "\x81\x60ME"},                        // no room for the drive
  };
  for (const Case& c : cases) {
    const std::string shown = kit::fit_path_end(c.path, c.columns);
    EXPECT_EQ(shown, c.shown) << c.path << " in " << c.columns;
    EXPECT_LE(kit::sjis_width(shown), c.columns);
  }
}

}  // namespace
