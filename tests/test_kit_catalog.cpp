// Message catalogs: the languages chosen from the environment as gettext
// chooses them, .mo files read from their bytes, and a table's texts in a
// language (padded to the design's cells, never cut, files kept).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/messages/message_catalog.hpp"
#include "common/messages/text_table.hpp"

namespace {

// One environment and the list it must give, most specific first. A variable missing from env is
// unset, which differs from one set to an empty string; an empty languages means no catalog is
// looked up and the design's texts stay.
struct LanguageCase {
  std::map<std::string, std::string> env;
  std::vector<std::string> languages;
};

TEST(CatalogLanguages, ChosenAsGettextChoosesThem) {
  // LC_ALL wins over LC_MESSAGES, and that over LANG; LANGUAGE, when not empty, replaces the
  // result unless the locale is C or POSIX. A name loses its codeset first, then its territory,
  // then its modifier. The list stops at C or Japanese, so "fr:C:en" gives only "fr".
  const LanguageCase cases[] = {
      {{}, {}},
      {{{"LANG", "C"}}, {}},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "en"}}, {}},  // LANGUAGE counts only outside C and POSIX
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, {}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, {"en"}},
      {{{"LANG", "en_US.UTF-8"}}, {"en_US.UTF-8", "en_US", "en"}},
      {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_GB"}}, {"en_GB", "en"}},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.eucJP"}}, {}},  // Japanese: the design's texts
      {{{"LANG", "de_DE.UTF-8@euro"}}, {"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de@euro", "de"}},
      {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en"}}, {"en"}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr::en_GB"}}, {"fr", "en_GB", "en"}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja:en"}}, {}},  // English only after Japanese
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:C:en"}}, {"fr"}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}}, {"en_US.UTF-8", "en_US", "en"}},
  };
  for (const LanguageCase& c : cases) {
    // Hides the C library's getenv, so the machine's own locale cannot change the outcome. The
    // pointers returned point into c.env, which outlives the call.
    auto getenv = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    std::string shown;
    for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
    EXPECT_EQ(kit::catalog_languages(getenv), c.languages) << shown;
  }
}

// A .mo file of the given entries (sorted, as msgfmt writes them), in either
// byte order.
std::string mo_file(const std::map<std::string, std::string>& entries, bool big_endian) {
  std::string out;
  // Appends one 32-bit word byte by byte, so the result does not depend on the host's byte order.
  auto word = [&](uint32_t w) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((w >> (8 * (big_endian ? 3 - k : k))) & 0xFF);
  };
  const auto n = static_cast<uint32_t>(entries.size());
  // The header is seven words, 28 bytes; each table entry is a length and an offset, 8 bytes. With
  // four entries the tables start at 28 and 60 and the strings at 92.
  const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
  word(0x950412de);
  word(0);
  word(n);
  word(originals);
  word(translations);
  word(0);
  word(0);
  std::string pool;
  std::vector<std::pair<uint32_t, uint32_t>> keys, values;
  // All keys go into the pool before the first value. The length leaves out the closing NUL,
  // though the pool holds it; offsets count from the start of the file.
  for (const auto& [k, v] : entries) {
    keys.push_back({static_cast<uint32_t>(k.size()), strings + static_cast<uint32_t>(pool.size())});
    pool += k + '\0';
  }
  for (const auto& [k, v] : entries) {
    values.push_back({static_cast<uint32_t>(v.size()), strings + static_cast<uint32_t>(pool.size())});
    pool += v + '\0';
  }
  for (auto [len, off] : keys) word(len), word(off);
  for (auto [len, off] : values) word(len), word(off);
  return out + pool;
}

TEST(ParseMo, ReadsBothByteOrdersAndLeavesOutHeaderPluralsAndContexts) {
  // Explicit lengths keep the NUL between singular and plural inside the string; a plain literal
  // would end at "file". The byte 0x04 separates a context from its text.
  const std::map<std::string, std::string> entries = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"終了", "Quit"},
      {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)},
      {"menu\x04open", "Open"},
  };
  for (bool big : {false, true}) {
    std::string error;
    auto t = kit::parse_mo(mo_file(entries, big), "en", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->texts().size(), 1u);
    ASSERT_NE(t->find("終了"), nullptr);
    EXPECT_EQ(*t->find("終了"), "Quit");
    EXPECT_EQ(t->language(), "en");
  }
}

TEST(ParseMo, RefusesWhatIsNoCatalog) {
  const std::string good = mo_file({{"a", "b"}}, false);
  // The good file is 48 bytes: 30 ends inside the table of originals, and 47 loses only the last
  // string's NUL.
  std::string cut_table = good.substr(0, 30), no_nul = good.substr(0, good.size() - 1);
  std::string wrong_revision = good;
  // Byte 6 lies in the upper half of the little-endian revision word, so the major revision
  // becomes 1.
  wrong_revision[6] = 1;
  for (const std::string& bytes : {std::string(), std::string("\xde\x12\x04"), std::string(32, 'x'), cut_table,
                                   no_nul, wrong_revision}) {
    std::string error;
    EXPECT_FALSE(kit::parse_mo(bytes, "en", error));
    EXPECT_NE(error, "");
  }
}

constexpr kit::FixedText kTable[] = {
    {0, "終了", 4},
    {1, "ファイル", 8, kit::TextUse::written},
    {2, "中止", 4},
    {3, "選択", 4, kit::TextUse::shown_right},
    {4, "決定", 4},
    {5, "変更", 4},
};

// A translation is padded to the design's bytes (before a right-aligned
// text); one that does not fit or has no Shift-JIS form, a text without a
// translation and a written text keep the design's bytes.
TEST(TextTable, TranslationsPaddedToTheirCellsNeverCutFilesKept) {
  auto catalog = std::make_shared<const kit::Translations>(
      "en", kit::Translations::Map{{"終了", "End"}, {"ファイル", "File"}, {"中止", "Stop!"}, {"選択", "Go"},
                                   {"変更", "€"}});
  // Built before the catalog is installed, so the checks below also show that an existing table
  // follows a change of language.
  kit::TextTable table(kTable);
  EXPECT_EQ(table[0], "\x8F\x49\x97\xB9");
  kit::use_translations(catalog);
  EXPECT_EQ(table[0], "End ");
  EXPECT_EQ(table[1], "\x83\x74\x83\x40\x83\x43\x83\x8B");
  EXPECT_EQ(table[2], "\x92\x86\x8E\x7E");
  EXPECT_EQ(table[3], "  Go");
  EXPECT_EQ(table[4], "\x8C\x88\x92\xE8");
  EXPECT_EQ(table[5], "\x95\xCF\x8D\x58");
  // The UTF-8 form carries no padding, yet falls back to the design's text by the same rule.
  EXPECT_EQ(kit::shown_utf8(kTable[0]), "End");
  EXPECT_EQ(kit::shown_utf8(kTable[2]), "中止");
  // An empty result means the translation fits: "Stop!" needs 5 bytes of 4, while "Quit" fills its
  // 4 exactly.
  EXPECT_NE(kit::check_translation(kTable[2], "Stop!"), "");
  EXPECT_NE(kit::check_translation(kTable[5], "€"), "");
  EXPECT_EQ(kit::check_translation(kTable[0], "Quit"), "");
  // The catalog is shared by the whole process, so it must be taken out again or later tests would
  // see it. The checks above are EXPECTs, so a failed one still reaches this line.
  kit::use_translations(nullptr);
  EXPECT_EQ(table[0], "\x8F\x49\x97\xB9");
  EXPECT_EQ(kit::shown_utf8(kTable[0]), "終了");
}

}  // namespace
