// ZEB's fixed texts convert exactly: every entry of its table has a
// Shift-JIS form with no stand-in, comes back as itself, and takes the bytes
// its screen or journal record gives it.
#include <gtest/gtest.h>

#include <string>

#include "common/messages/kit_texts.hpp"
#include "tests/english.hpp"
#include "zeb/editor/texts.hpp"

namespace {

TEST(ZebTexts, EveryTextConvertsExactly) {
  for (const kit::FixedText& t : zeb::zeb_text_table()) {
    EXPECT_EQ(kit::check_fixed_text(t), "") << t.id << ": " << t.utf8;
    EXPECT_EQ(zeb::zeb_text(static_cast<zeb::ZebText>(t.id)).size(), static_cast<size_t>(t.sjis_bytes))
        << t.id << ": " << t.utf8;
  }
}

// A few texts in their exact bytes: the half-width katakana and the colon of
// the journal's record pieces, the full-width colon of the converters, an
// ASCII text left as it is.
TEST(ZebTexts, KnownBytes) {
  struct Case {
    zeb::ZebText id;
    std::string sjis;
  } cases[] = {
      {zeb::ZebText::journal_address, "\xB1\xC4\xDE\xDA\xBD:"},
      {zeb::ZebText::journal_before, "\x8F\x43\x90\xB3\x91\x4F:"},
      {zeb::ZebText::to_hex_label, "10  ->  16\x81\x46"},
      {zeb::ZebText::shell_title, "ZEB Version 4.5 COMMAND-SHELL"},
  };
  for (const Case& c : cases) EXPECT_EQ(zeb::zeb_text(c.id), c.sjis) << static_cast<int>(c.id);
}

}  // namespace

namespace {

// The English catalog translates every text ZEB shows (its own and the
// kit's) within the cells of the design's text, and none of the update
// journal's record pieces.
TEST(ZebTexts, EnglishCatalogCoversEveryShownText) {
  auto catalog = kit::test::english_catalog("zeb");
  ASSERT_TRUE(catalog);
  kit::test::expect_catalog_covers(*catalog, {zeb::zeb_text_table(), kit::kit_text_table()});
}

TEST(ZebTexts, EnglishKeepsTheJournalPieces) {
  kit::test::EnglishScreens english("zeb");
  EXPECT_EQ(zeb::zeb_text(zeb::ZebText::journal_address), "\xB1\xC4\xDE\xDA\xBD:");
  EXPECT_EQ(zeb::zeb_text(zeb::ZebText::journal_after), "\x8F\x43\x90\xB3\x8C\xE3:");
  EXPECT_EQ(zeb::zeb_text(zeb::ZebText::address_header), "Address ");
}

}  // namespace

namespace {

// The kit's texts (the file selector, the increase and decrease labels) read
// the same in both programs.
TEST(ZebTexts, KitTextsAsInTav) {
  auto zeb_catalog = kit::test::english_catalog("zeb"), tav_catalog = kit::test::english_catalog("tav");
  ASSERT_TRUE(zeb_catalog && tav_catalog);
  for (const kit::FixedText& t : kit::kit_text_table()) {
    const std::string *in_zeb = zeb_catalog->find(t.utf8), *in_tav = tav_catalog->find(t.utf8);
    ASSERT_TRUE(in_zeb && in_tav) << t.utf8;
    EXPECT_EQ(*in_zeb, *in_tav) << t.utf8;
  }
}

}  // namespace
