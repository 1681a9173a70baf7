/*
 * Converts fixed texts to Shift-JIS in the run's current language and checks that they fit their
 * place on the screen. One process-wide state names the current translations; a TextTable finds
 * its forms by the address of that set and builds the whole list when the address is new to it.
 * Null stands for the design's texts and gets a list of its own.
 */
#include "common/messages/text_table.hpp"

#include "common/text/sjis.hpp"

namespace kit {
namespace {

// The run's language: every set of translations once used (kept, so that no
// address is used twice) and the current one.
struct LanguageState {
  std::mutex mutex;
  std::vector<std::shared_ptr<const Translations>> kept;
  const Translations* current = nullptr;
};

LanguageState& language_state() {
  static LanguageState state;
  return state;
}

}  // namespace

std::string check_fixed_text(const FixedText& text) {
  SjisCodec codec;
  std::string sjis, back;
  if (!codec.to_sjis(text.utf8, sjis)) return "has a character without a Shift-JIS form";
  // The round trip catches a character that converts but comes back as a different one.
  if (!codec.to_utf8(sjis, back) || back != text.utf8) return "does not convert back to itself";
  if (static_cast<int>(sjis.size()) != text.sjis_bytes)
    return "takes " + std::to_string(sjis.size()) + " Shift-JIS bytes, the screen needs " +
           std::to_string(text.sjis_bytes);
  return "";
}

const std::string* Translations::find(std::string_view design) const {
  auto it = texts_.find(design);
  return it == texts_.end() ? nullptr : &it->second;
}

void use_translations(std::shared_ptr<const Translations> translations) {
  LanguageState& state = language_state();
  std::lock_guard lock(state.mutex);
  // The raw pointer is read before the move below empties the shared one. Null selects the
  // design's texts and needs no keeping.
  state.current = translations.get();
  if (!translations) return;
  for (const auto& kept : state.kept)
    if (kept == translations) return;
  state.kept.push_back(std::move(translations));
}

const Translations* current_translations() {
  LanguageState& state = language_state();
  std::lock_guard lock(state.mutex);
  return state.current;
}

std::string check_translation(const FixedText& text, std::string_view translation) {
  SjisCodec codec;
  std::string sjis;
  if (!codec.to_sjis(translation, sjis)) return "has a character without a Shift-JIS form";
  if (static_cast<int>(sjis.size()) > text.sjis_bytes)
    return "takes " + std::to_string(sjis.size()) + " Shift-JIS bytes, more than the " +
           std::to_string(text.sjis_bytes) + " of its design text";
  return "";
}

std::string_view shown_utf8(const FixedText& text) {
  const Translations* translations = current_translations();
  if (translations == nullptr || text.use == TextUse::written) return text.utf8;
  const std::string* shown = translations->find(text.utf8);
  if (shown == nullptr || !check_translation(text, *shown).empty()) return text.utf8;
  // The view points into the translation set, which stays alive because use_translations keeps it.
  return *shown;
}

const std::string& TextTable::operator[](std::size_t i) {
  // Asked for before the table's own lock is taken, so the two locks are never held together.
  const Translations* translations = current_translations();
  std::lock_guard lock(mutex_);
  auto it = forms_.find(translations);
  if (it == forms_.end()) {
    SjisCodec codec;
    std::vector<std::string> forms;
    forms.reserve(table_.size());
    for (const FixedText& t : table_) {
      std::string sjis;
      const std::string* shown =
          translations != nullptr && t.use != TextUse::written ? translations->find(t.utf8) : nullptr;
      if (shown != nullptr && codec.to_sjis(*shown, sjis) && static_cast<int>(sjis.size()) <= t.sjis_bytes) {
        // An 8-byte translation of an 11-byte text gets 3 blanks. The length test above keeps this
        // subtraction from wrapping below zero.
        const std::string blanks(static_cast<std::size_t>(t.sjis_bytes) - sjis.size(), ' ');
        sjis = t.use == TextUse::shown_right ? blanks + sjis : sjis + blanks;
      } else {
        sjis = codec.sjis_or_standin(t.utf8);
      }
      forms.push_back(std::move(sjis));
    }
    it = forms_.emplace(translations, std::move(forms)).first;
  }
  // The reference stays good after the lock is released: adding another language moves no map
  // node, and a finished list is not changed again.
  return it->second[i];
}

}  // namespace kit
