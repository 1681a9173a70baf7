/*
 * Cuts Shift-JIS text to a number of screen columns. The text is first split into whole characters
 * and their widths are then counted, so a pair is kept or dropped as one. The split runs from the
 * start even when the end is wanted, because a pair's second byte can look like a lead byte or
 * ASCII.
 */
#include "common/messages/fit_text.hpp"

#include <vector>

#include "common/messages/kit_texts.hpp"
#include "common/text/sjis.hpp"

namespace kit {
namespace {

// The characters of a Shift-JIS text: a lead byte with the byte after it,
// every other byte alone.
std::vector<std::string_view> characters(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = is_lead_byte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

int width(std::string_view character) { return static_cast<int>(character.size()); }

}  // namespace

int sjis_width(std::string_view s) {
  int w = 0;
  for (std::string_view c : characters(s)) w += width(c);
  return w;
}

std::string head_of(std::string_view s, int columns) {
  std::string out;
  for (std::string_view c : characters(s)) {
    // Stopping here keeps the result a true prefix: two double-byte characters in 3 columns give
    // one of them, and a column stays unused.
    if (width(c) > columns) break;
    out += c;
    columns -= width(c);
  }
  return out;
}

std::string tail_of(std::string_view s, int columns) {
  std::vector<std::string_view> cs = characters(s);
  size_t first = cs.size();
  while (first > 0 && width(cs[first - 1]) <= columns) columns -= width(cs[--first]);
  std::string out;
  for (size_t i = first; i < cs.size(); ++i) out += cs[i];
  return out;
}

std::string fit_path_end(std::string_view path, int columns) {
  if (sjis_width(path) <= columns) return std::string(path);
  const std::string& mark = kit_text(KitText::short_mark);
  std::string drive(path.size() >= 3 && path[1] == ':' && path[2] == '\\' ? path.substr(0, 3) : "");
  // With a 2-column mark, C:\DATA\REPORT.TXT in 12 columns keeps the drive and 7 columns of its
  // end; in 4 the drive goes and the end gets 2; in 1 the mark goes too.
  if (sjis_width(drive) + sjis_width(mark) > columns) drive.clear();
  if (sjis_width(mark) > columns) return tail_of(path, columns);
  return drive + mark + tail_of(path, columns - sjis_width(drive) - sjis_width(mark));
}

}  // namespace kit
