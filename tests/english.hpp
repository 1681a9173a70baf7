// The English catalogs of the build tree, and the screens shown in English
// while a scope lives (the design's texts again after it).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/files/catalog_file.hpp"
#include "common/messages/text_table.hpp"

namespace kit::test {

// The build tree's English catalog of a program ("tav", "zeb"), read once
// per test run (the same translations each time, so no run keeps many).
inline std::shared_ptr<const Translations> english_catalog(const std::string& domain) {
  static std::map<std::string, std::shared_ptr<const Translations>> read;
  auto& catalog = read[domain];
  if (!catalog) catalog = find_catalog(domain, {"en"}, {TAVZEB_LOCALE_DIR});
  return catalog;
}

class EnglishScreens {
 public:
  explicit EnglishScreens(const std::string& domain) {
    auto catalog = english_catalog(domain);
    EXPECT_TRUE(catalog) << "no English catalog of " << domain << " under " << TAVZEB_LOCALE_DIR;
    use_translations(std::move(catalog));
  }
  ~EnglishScreens() { use_translations(nullptr); }
  EnglishScreens(const EnglishScreens&) = delete;
  EnglishScreens& operator=(const EnglishScreens&) = delete;
};

// Every shown text of the tables has a translation in the catalog that fits
// its cells, and the catalog holds no text the tables do not show (a written
// text is never looked up). Each fault names its text.
inline void expect_catalog_covers(const Translations& catalog,
                                  std::initializer_list<std::span<const FixedText>> tables) {
  std::map<std::string, bool, std::less<>> shown;
  for (std::span<const FixedText> table : tables) {
    for (const FixedText& t : table) {
      if (t.use == TextUse::written) continue;
      const std::string* translation = catalog.find(t.utf8);
      shown[std::string(t.utf8)] = true;
      if (translation == nullptr) {
        ADD_FAILURE() << "no translation of \"" << t.utf8 << "\"";
        continue;
      }
      EXPECT_EQ(check_translation(t, *translation), "") << "\"" << t.utf8 << "\" -> \"" << *translation << "\"";
    }
  }
  for (const auto& [design, translation] : catalog.texts())
    EXPECT_TRUE(shown.count(design)) << "the catalog translates a text no screen shows: \"" << design << "\"";
}

}  // namespace kit::test
