/*
 * Turns the bytes of a .mo file into a map of translations, and the locale environment into a list
 * of catalog names. Parsing settles the byte order from the magic word, reads the header words,
 * then walks two parallel tables, originals and translations, by the same index. Reads are checked
 * against the file's length, and one bad entry rejects the whole catalog. The language part is
 * independent of the parser and sees the environment only through the function it is given.
 */
#include "common/messages/message_catalog.hpp"

#include <cstdint>

namespace kit {
namespace {

constexpr uint32_t kMagic = 0x950412de;

// Reads 32-bit words of the file in its own byte order.
struct Words {
  std::string_view bytes;
  bool swapped;
  std::optional<uint32_t> at(uint64_t offset) const {
    if (offset + 4 > bytes.size()) return std::nullopt;
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) {
      // Built byte by byte, so the host's byte order and alignment do not matter: 01 02 00 00
      // gives 0x201 unswapped, and 00 00 02 01 gives the same swapped.
      const auto b = static_cast<uint8_t>(bytes[offset + static_cast<uint64_t>(swapped ? 3 - k : k)]);
      w |= static_cast<uint32_t>(b) << (8 * k);
    }
    return w;
  }
};

// String n of the table at table_offset: its length and offset words, the
// bytes within the file and a NUL after them.
std::optional<std::string_view> string_at(const Words& w, uint32_t table_offset, uint32_t n) {
  // An entry is 8 bytes, the length and then the offset. The sums are made in 64 bits so that
  // large words from the file cannot wrap round and pass the range checks.
  const uint64_t entry = table_offset + 8ull * n;
  const auto length = w.at(entry), offset = w.at(entry + 4);
  if (!length || !offset) return std::nullopt;
  if (static_cast<uint64_t>(*offset) + *length + 1 > w.bytes.size()) return std::nullopt;
  if (w.bytes[*offset + *length] != '\0') return std::nullopt;
  return w.bytes.substr(*offset, *length);
}

// The separator after "ja" matters: "ja_JP" matches, while a longer language code that merely
// begins with those letters does not.
bool stops_the_list(std::string_view language) {
  return language == "C" || language == "POSIX" || language.rfind("C.", 0) == 0 || language == "ja" ||
         language.rfind("ja_", 0) == 0 || language.rfind("ja.", 0) == 0 || language.rfind("ja@", 0) == 0;
}

// "ll_CC.codeset@modifier" and the shorter names gettext also tries.
void add_variants(std::string_view name, std::vector<std::string>& out) {
  std::string_view modifier, rest = name;
  if (auto at = rest.find('@'); at != std::string_view::npos) {
    modifier = rest.substr(at);
    rest = rest.substr(0, at);
  }
  if (auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
  std::string_view language = rest.substr(0, rest.find('_'));
  for (std::string candidate : {std::string(name), std::string(rest) + std::string(modifier), std::string(rest),
                                std::string(language) + std::string(modifier), std::string(language)}) {
    // A name that is only a modifier, such as "@x", leaves no language to look for and adds
    // nothing. A plain "de" makes five equal candidates, of which one is kept.
    if (candidate.empty() || candidate[0] == '@') continue;
    bool known = false;
    for (const std::string& c : out) known = known || c == candidate;
    if (!known) out.push_back(std::move(candidate));
  }
}

}  // namespace

std::optional<Translations> parse_mo(std::string_view bytes, std::string language, std::string& error) {
  Words w{bytes, false};
  const auto magic = w.at(0);
  if (!magic) {
    error = "too short for a message catalog";
    return std::nullopt;
  }
  if (*magic != kMagic) {
    w.swapped = true;
    // The first read at 0 succeeded, so this one does too; swapping changes only the order of the
    // bytes.
    if (*w.at(0) != kMagic) {
      error = "not a message catalog";
      return std::nullopt;
    }
  }
  const auto revision = w.at(4), count = w.at(8), originals = w.at(12), translations = w.at(16);
  if (!revision || !count || !originals || !translations) {
    error = "a message catalog cut short";
    return std::nullopt;
  }
  if ((*revision >> 16) != 0) {
    error = "a message catalog of an unknown revision";
    return std::nullopt;
  }
  Translations::Map texts;
  for (uint32_t n = 0; n < *count; ++n) {
    const auto original = string_at(w, *originals, n), translation = string_at(w, *translations, n);
    if (!original || !translation) {
      error = "a message catalog with an entry outside the file";
      return std::nullopt;
    }
    // The header, plural forms (NUL inside) and entries with a context (EOT).
    if (original->empty() || original->find('\0') != std::string_view::npos ||
        original->find('\x04') != std::string_view::npos)
      continue;
    // When an original occurs twice, emplace keeps the first translation.
    texts.emplace(std::string(*original), std::string(*translation));
  }
  return Translations(std::move(language), std::move(texts));
}

std::vector<std::string> catalog_languages(const std::function<const char*(const char*)>& getenv) {
  auto value = [&](const char* name) -> std::string_view {
    const char* v = getenv(name);
    return v == nullptr ? std::string_view() : std::string_view(v);
  };
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = value(name);
    // A variable set to an empty string counts as unset and lets the next one decide.
    if (!locale.empty()) break;
  }
  std::vector<std::string> out;
  if (locale.empty() || locale == "C" || locale == "POSIX") return out;
  std::string_view list = value("LANGUAGE");
  if (list.empty()) list = locale;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view name = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (name.empty()) continue;
    // With LANGUAGE=de_AT:de:ja:fr the result is de_AT, de: the second "de" is already known, and
    // "ja" ends the list before "fr".
    if (stops_the_list(name)) break;
    add_variants(name, out);
  }
  return out;
}

}  // namespace kit
