// The fixed texts of a program as one table in UTF-8 source, converted to
// Shift-JIS the first time one of them is asked for, in the language the run
// shows its screens in (the design's texts, or a catalog's translations).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Where a text goes: onto a screen (translated with the screens; a shorter
// translation is padded with blanks after it, or before it for a text that
// ends at a fixed column, such as a right-aligned label), or into a file
// whose words are part of its format (never translated).
enum class TextUse { shown, shown_right, written };

// One fixed text: its UTF-8 source and the Shift-JIS bytes it takes on the
// screen (where it ends decides what the next text or frame piece meets).
struct FixedText {
  int id;                 // its place in the table (checked at compile time)
  std::string_view utf8;
  int sjis_bytes;
  TextUse use = TextUse::shown;
};

// True when every entry stands at the place its id names.
constexpr bool in_order(std::span<const FixedText> table) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].id != static_cast<int>(i)) return false;
  return true;
}

// What is wrong with one entry, or empty: a character without a Shift-JIS
// form, or a Shift-JIS length other than the one the screen needs.
std::string check_fixed_text(const FixedText& text);

// One language's texts: each design text (UTF-8) and the UTF-8 text shown in
// its place. Read from a message catalog (common/messages/message_catalog.hpp).
class Translations {
 public:
  using Map = std::map<std::string, std::string, std::less<>>;
  Translations(std::string language, Map texts) : language_(std::move(language)), texts_(std::move(texts)) {}
  const std::string& language() const { return language_; }
  // The translation of a design text, or nullptr.
  const std::string* find(std::string_view design) const;
  const Map& texts() const { return texts_; }

 private:
  std::string language_;
  Map texts_;
};

// The translations this run's fixed texts are shown in; null (the default)
// for the design's texts. A program sets them once, before its first text;
// the screen tests switch between screens. Every set of translations once
// used is kept to the end of the run, so texts already handed out stay valid.
void use_translations(std::shared_ptr<const Translations> translations);
const Translations* current_translations();

// What is wrong with the translation of one shown text, or empty: a
// character without a Shift-JIS form, or more Shift-JIS bytes than the
// design's text takes (it would push what follows it out of place).
std::string check_translation(const FixedText& text, std::string_view translation);

// The UTF-8 text an entry shows in the current language, unpadded: for
// messages outside the screen (stderr).
std::string_view shown_utf8(const FixedText& text);

// A table's Shift-JIS forms in the current language, each converted once:
// a translation that fits is padded with blanks to the design's bytes (after
// it, or before it for TextUse::shown_right), so
// everything drawn after it stays in place; a text written into files, one
// without a translation and one whose translation does not fit keep the
// design's form (never cut).
class TextTable {
 public:
  explicit TextTable(std::span<const FixedText> table) : table_(table) {}
  const std::string& operator[](std::size_t i);

 private:
  std::span<const FixedText> table_;
  std::mutex mutex_;
  std::map<const Translations*, std::vector<std::string>> forms_;  // per language
};

}  // namespace kit
