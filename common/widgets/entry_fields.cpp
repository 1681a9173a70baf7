#include "common/widgets/entry_fields.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "common/console/keyboard.hpp"
#include "common/text/sjis.hpp"

namespace kit {
namespace {

// Which characters a field takes; everything else about the four fields is shared.
enum class FieldKind { digits, hex, word, text };

// The C character classes of the "C" locale on a byte 0-255, written out so that
// the process locale can never change what a field accepts. Bytes 0x80-0xFF are
// in none of them.
constexpr bool c_digit(uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool c_xdigit(uint8_t b) { return c_digit(b) || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }
constexpr bool c_alpha(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
constexpr bool c_punct(uint8_t b) {
  return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
         (b >= 0x7B && b <= 0x7E);
}

// Whether the field takes b as a single-byte character. Double-byte characters
// of read_text are handled apart, from their lead byte.
constexpr bool accepts_single(FieldKind kind, uint8_t b) {
  switch (kind) {
    case FieldKind::digits:
      return c_digit(b);
    case FieldKind::hex:
      return c_xdigit(b);
    case FieldKind::word:
      return c_alpha(b) || c_digit(b) || c_punct(b);
    case FieldKind::text:
      // Half-width katakana are real one-column characters of Shift-JIS (file
      // names, search strings), so the free-text field takes them too.
      return c_alpha(b) || c_digit(b) || c_punct(b) || b == kSpace || is_half_width_kana(b);
  }
  return false;
}

// The field's working copy: the text is at most n - 1 <= 98 bytes long.
using WorkArea = std::array<uint8_t, 256>;

// Stream output of one byte of the working copy at the cursor.
void echo(Console& con, const WorkArea& work, int i) {
  con.write_text(std::string_view(reinterpret_cast<const char*>(&work[i]), 1));
}

// BACKSPACE of the three single-byte fields: one byte back, blanked.
void backspace_single(Console& con, int& i, int x, int y) {
  if (i == 0) return;
  con.cursor_to(x + i - 1, y);
  con.write_text(" ");
  --i;
}

// BACKSPACE of read_text. It judges only the two bytes before the position: a
// lead byte followed by a trail byte goes as one double-byte character, even
// when that lead byte was really the second byte of an earlier character.
void backspace_text(Console& con, const WorkArea& work, int& i, int x, int y) {
  if (i == 0) {
    con.write_text(" ");  // the cursor is already at (x, y)
    return;
  }
  if (i == 1) {
    con.cursor_to(x, y);
    con.write_text(" ");
    i = 0;
    return;
  }
  if (is_lead_byte(work[i - 2]) && is_trail_byte(work[i - 1])) {
    con.cursor_to(x + i - 2, y);
    con.write_text("  ");
    i -= 2;
  } else {
    con.cursor_to(x + i - 1, y);
    con.write_text(" ");
    --i;
  }
}

// The loop all four fields share, with i the current position.
void run_field(Console& con, std::string& result, FieldKind kind, int n, int x, int y) {
  WorkArea work{};
  n = std::clamp(n, 1, 99);
  const int last = n - 1;  // the position that never takes a character
  int i = 0;
  for (;;) {
    con.cursor_to(x + i, y);
    auto b = static_cast<uint8_t>(con.read_key());

    if (accepts_single(kind, b)) {
      if (i < last) {
        work[i] = b;
        echo(con, work, i);
        ++i;
      }
      continue;  // a character at the last position is ignored
    }
    if (b == kReturn || b == kEsc) {
      // ESC is no cancel: both end the input with the text typed so far.
      result.assign(reinterpret_cast<const char*>(work.data()), static_cast<size_t>(i));
      return;
    }
    if (b == kBackspace) {
      if (kind == FieldKind::text) backspace_text(con, work, i, x, y);
      else backspace_single(con, i, x, y);
      continue;
    }
    if (kind == FieldKind::text && is_lead_byte(b)) {
      if (i + 1 < last) {
        // The byte after a lead byte is its second byte, whatever its value
        // (even RETURN or ESC); both are stored and echoed.
        work[i] = b;
        echo(con, work, i);
        ++i;
        work[i] = static_cast<uint8_t>(con.read_key());
        echo(con, work, i);
        ++i;
      } else if (i + 1 == last) {
        // The character would fill the last position and leave no room for
        // RETURN: it is dropped whole, its second byte read and discarded, so
        // the second byte cannot enter on its own as a different character.
        con.read_key();
      }
      // A lead byte at the last position is ignored alone, like any character there.
      continue;
    }
    // Not accepted: no effect; the next character overwrites what position i held.
  }
}

}  // namespace

void read_digits(Console& con, std::string& result, int n, int x, int y) {
  run_field(con, result, FieldKind::digits, n, x, y);
}

void read_hex(Console& con, std::string& result, int n, int x, int y) {
  run_field(con, result, FieldKind::hex, n, x, y);
}

void read_word(Console& con, std::string& result, int n, int x, int y) {
  run_field(con, result, FieldKind::word, n, x, y);
}

void read_text(Console& con, std::string& result, int n, int x, int y) {
  run_field(con, result, FieldKind::text, n, x, y);
}

}  // namespace kit
