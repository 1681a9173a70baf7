// TAV's fixed texts convert exactly: every entry of its table has a
// Shift-JIS form with no stand-in, comes back as itself, and takes the bytes
// its screen or journal line gives it.
#include <gtest/gtest.h>

#include <string>

#include "tav/texts.hpp"

namespace {

TEST(TavTexts, EveryTextConvertsExactly) {
  for (const kit::FixedText& t : tav::tav_text_table()) {
    EXPECT_EQ(kit::check_fixed_text(t), "") << t.id << ": " << t.utf8;
    const std::string& sjis = tav::tav_text(static_cast<tav::TavText>(t.id));
    EXPECT_EQ(sjis.size(), static_cast<size_t>(t.sjis_bytes)) << t.id << ": " << t.utf8;
    EXPECT_EQ(tav::tav_text_utf8(static_cast<tav::TavText>(t.id)), t.utf8);
  }
}

// A few texts in their exact bytes: a full-width blank, a half-width katakana
// run, the backslash of a DOS path, the reference mark of the journal.
TEST(TavTexts, KnownBytes) {
  struct Case {
    tav::TavText id;
    std::string sjis;
  } cases[] = {
      {tav::TavText::menu_normal, "\x92\xCA\x81\x40\x8F\xED"},
      {tav::TavText::menu_journal, "\xBC\xDE\xAC\xB0\xC5\xD9"},
      {tav::TavText::env_default_compare, "\\TAV.JNL"},
      {tav::TavText::journal_mark, "\x81\xA6 "},
      {tav::TavText::walk_mismatch_label, "   \x95\x73\x88\xEA\x92\x76  "},
  };
  for (const Case& c : cases) EXPECT_EQ(tav::tav_text(c.id), c.sjis) << static_cast<int>(c.id);
}

}  // namespace
