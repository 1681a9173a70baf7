// TAV's fixed texts convert exactly: every entry of its table has a
// Shift-JIS form with no stand-in, comes back as itself, and takes the bytes
// its screen or journal line gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/messages/kit_texts.hpp"
#include "tav/shell/texts.hpp"
#include "tests/english.hpp"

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

namespace {

// The English catalog translates every text TAV shows (its own and the
// kit's) within the cells of the design's text, and none that goes into a
// file.
TEST(TavTexts, EnglishCatalogCoversEveryShownText) {
  auto catalog = kit::test::english_catalog("tav");
  ASSERT_TRUE(catalog);
  kit::test::expect_catalog_covers(*catalog, {tav::tav_text_table(), kit::kit_text_table()});
}

// In English each text keeps its cells; the texts of the journal file and
// of "\TAV.CNF" stay the design's bytes.
TEST(TavTexts, EnglishTextsKeepTheirCellsAndFilesKeepTheirWords) {
  std::vector<std::string> design;
  for (const kit::FixedText& t : tav::tav_text_table()) design.push_back(tav::tav_text(static_cast<tav::TavText>(t.id)));
  kit::test::EnglishScreens english("tav");
  for (const kit::FixedText& t : tav::tav_text_table()) {
    const std::string& shown = tav::tav_text(static_cast<tav::TavText>(t.id));
    EXPECT_EQ(shown.size(), static_cast<size_t>(t.sjis_bytes)) << t.utf8;
    if (t.use == kit::TextUse::written) {
      EXPECT_EQ(shown, design[static_cast<size_t>(t.id)]) << t.utf8;
    }
  }
  EXPECT_EQ(tav::tav_text(tav::TavText::menu_quit), " Quit ");
  EXPECT_EQ(tav::tav_text(tav::TavText::help1_label1), " Choose mode");  // a label ends at its column
  EXPECT_EQ(tav::tav_text(tav::TavText::journal_mark), "\x81\xA6 ");
  EXPECT_EQ(tav::tav_text_utf8(tav::TavText::env_cannot_create), "Cannot create setup file.");
}

}  // namespace
