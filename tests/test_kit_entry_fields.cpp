// The four one-line entry fields on the headless console: what each takes,
// how BACKSPACE and the last position behave, and what the echo leaves on screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/widgets/entry_fields.hpp"
#include "common/text/sjis.hpp"
#include "tests/rig.hpp"

namespace {

using Field = void (*)(kit::Console&, std::string&, int, int, int);

struct FieldCase {
  const char* name;
  Field field;
  int n;
  int x, y;
  bool tav_keys;       // special keys deliver TAV's codes (else no definitions)
  std::string script;  // keys typed
  std::string result;  // bytes the field returns
  // The field's line from column x on, trailing blanks dropped (UTF-8);
  // nullopt where the echo holds a byte with no character of its own.
  std::optional<std::string> echo;
};

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 70 different printable characters of read_text, the space included.
std::string seventy_singles() {
  std::string s;
  for (int i = 0; i < 70; ++i) s += static_cast<char>(0x20 + (i * 7) % 95);
  return s;
}

// Plain text as a key script: '<' opens a key name, so it is typed as <lt>.
std::string typed(const std::string& s) {
  std::string out;
  for (char ch : s) out += ch == '<' ? std::string("<lt>") : std::string(1, ch);
  return out;
}

const std::string kA = "\x82\xA0";    // あ
const std::string kKan = "\x8A\xBF";  // 漢

void run_case(const FieldCase& c) {
  SCOPED_TRACE(c.name);
  kit::test::Rig rig(c.script);
  if (c.tav_keys) {
    auto table = kit::tav_key_table();
    rig.con.key_data_transfer(kit::KeyTransfer::write, table);
  }
  std::string result = "stale";
  c.field(rig.con, result, c.n, c.x, c.y);
  EXPECT_EQ(result, c.result);
  // The field read exactly the script: it neither stopped early nor waited on.
  EXPECT_EQ(rig.term.keys_left(), 0u);
  // The last read happened with the cursor just after the text.
  EXPECT_EQ(rig.con.cursor_screen(), (kit::Pos{c.x + static_cast<int>(c.result.size()), c.y}));
  if (c.echo) {
    EXPECT_EQ(rtrim(rig.line(c.y)), rtrim(std::string(c.x - 1, ' ') + *c.echo));
  }
  // Nothing outside the field's line is touched.
  for (int y = 1; y <= kit::kLines; ++y) {
    if (y == c.y) continue;
    EXPECT_EQ(rtrim(rig.line(y)), "") << "line " << y;
  }
}

TEST(EntryField, SingleByteFields) {
  const FieldCase cases[] = {
      {"hex n=3: the third digit falls on the last position", kit::read_hex, 3, 3, 23, false, "1f7<Enter>", "1f",
       "1f"},
      {"hex keeps the case as typed", kit::read_hex, 8, 19, 21, false, "aB09fF<Enter>", "aB09fF", "aB09fF"},
      {"hex refuses g, G, space and x", kit::read_hex, 8, 19, 21, false, "gG x1<Enter>", "1", "1"},
      {"digits refuse letters, space and a kanji", kit::read_digits, 9, 7, 7, false, "a Z漢1x2<Enter>", "12", "12"},
      {"digits refuse half-width katakana", kit::read_digits, 9, 7, 7, false, "<hex:B1>3<Enter>", "3", "3"},
      {"ESC ends like RETURN", kit::read_digits, 9, 7, 7, false, "12<Esc>", "12", "12"},
      {"RETURN at once gives an empty text", kit::read_hex, 8, 7, 7, false, "<Enter>", "", ""},
      {"BACKSPACE at the first position does nothing", kit::read_hex, 8, 7, 7, false, "<BS><BS>a<Enter>", "a",
       "a"},
      {"BACKSPACE erases one byte and its column", kit::read_digits, 9, 7, 7, false, "123<BS><BS>9<Enter>", "19",
       "19"},
      {"BACKSPACE back to empty", kit::read_hex, 8, 7, 7, false, "ab<BS><BS><BS><Enter>", "", ""},
      {"n=1 takes no character at all", kit::read_hex, 1, 7, 7, false, "1<Enter>", "", ""},
      {"the last position takes BACKSPACE, then a character again", kit::read_digits, 3, 7, 7, false,
       "123<BS>4<Enter>", "14", "14"},
      {"word takes letters, digits and punctuation, not the space", kit::read_word, 20, 7, 7, false,
       "a Z9!/:@[`{~<Enter>", "aZ9!/:@[`{~", "aZ9!/:@[`{~"},
      {"word refuses double-byte characters and katakana", kit::read_word, 20, 7, 7, false,
       "漢<hex:B1>x<Enter>", "x", "x"},
      {"word refuses TAB and DEL", kit::read_word, 20, 7, 7, false, "<Tab><hex:7F>y<Enter>", "y", "y"},
      // The second bytes of special keys arrive as keys of their own.
      {"ROLL UP enters its second byte '6' in a digit field", kit::read_digits, 9, 7, 7, true, "1<PgDn><Enter>",
       "16", "16"},
      {"F2 enters its second byte 'c' in a hex field", kit::read_hex, 8, 7, 7, true, "<F2><Enter>", "c", "c"},
      {"HELP enters '?' in a word field", kit::read_word, 8, 7, 7, true, "<End><Enter>", "?", "?"},
  };
  for (const auto& c : cases) run_case(c);
}

TEST(EntryField, ReadText) {
  const std::string singles = seventy_singles();
  const FieldCase cases[] = {
      {"letters, digits, space and punctuation", kit::read_text, 21, 7, 7, false, "a b~1<Enter>", "a b~1",
       "a b~1"},
      {"a double-byte character", kit::read_text, 21, 7, 7, false, "A漢<Enter>", "A" + kKan, "A漢"},
      {"BACKSPACE after a double-byte character blanks both columns", kit::read_text, 21, 7, 7, false,
       "A漢<BS><Enter>", "A", "A"},
      {"BACKSPACE between single bytes takes one", kit::read_text, 21, 7, 7, false, "AB<BS><Enter>", "A", "A"},
      {"BACKSPACE at position 1", kit::read_text, 21, 7, 7, false, "A<BS>B<Enter>", "B", "B"},
      {"BACKSPACE at position 1 blanks the column", kit::read_text, 21, 7, 7, false, "A<BS><Enter>", "", ""},
      // A lead byte whose second byte is no trail byte goes back one byte at a time.
      {"BACKSPACE after a lead byte and RETURN takes one byte", kit::read_text, 21, 7, 7, false,
       "<hex:82><Enter><BS><Enter>", "\x82", std::nullopt},
      {"BACKSPACE after TAV's right arrow (0xE7 '<') takes the '<'", kit::read_text, 21, 7, 7, true,
       "<Right><BS><Enter>", "\xE7", std::nullopt},
      {"BACKSPACE at position 0 changes nothing", kit::read_text, 21, 7, 7, false, "<BS>A<Enter>", "A", "A"},
      {"BACKSPACE back over two double-byte characters", kit::read_text, 21, 7, 7, false,
       "xあ漢<BS><BS><Enter>", "x", "x"},
      // The rule sees only the two bytes before the position: 0x81 'A' looks
      // like one character although 0x81 is the second byte of 0x83 0x81.
      {"BACKSPACE judges only the last two bytes", kit::read_text, 21, 7, 7, false, "<hex:8381>A<BS><Enter>",
       "\x83", std::nullopt},
      {"ESC ends like RETURN", kit::read_text, 21, 7, 7, false, "ab<Esc>", "ab", "ab"},
      {"the byte after a lead byte is taken even when it is RETURN", kit::read_text, 21, 7, 7, false,
       "<hex:82><Enter>x<Enter>", "\x82\x0Dx", std::nullopt},
      {"the byte after a lead byte is taken even when it is ESC", kit::read_text, 21, 7, 7, false,
       "<hex:88><Esc>y<Enter>", "\x88\x1By", std::nullopt},
      {"half-width katakana are characters", kit::read_text, 21, 7, 7, false, "<hex:B1DF>A<Enter>", "\xB1\xDF" "A",
       "ｱﾟA"},
      {"bytes of no character are refused", kit::read_text, 21, 7, 7, false,
       "<hex:80><hex:A0><hex:FD><hex:FE><hex:FF><Tab><hex:7F>a<Enter>", "a", "a"},
      {"70 single bytes fill n=71; the 71st is ignored", kit::read_text, 71, 6, 6, false,
       typed(singles) + "Z<Enter>", singles, singles},
      {"35 double-byte characters fill n=71; a 36th is ignored", kit::read_text, 71, 6, 6, false,
       repeat("あ", 36) + "<Enter>", repeat(kA, 35), repeat("あ", 35)},
      {"a double-byte character at n-3 still fits", kit::read_text, 4, 7, 7, false, "aあ<Enter>", "a" + kA, "aあ"},
      // A double-byte character at n-2 would fill the last position: dropped
      // whole, so its second byte ('A' of ア, 0x83 0x41) does not enter alone.
      {"a double-byte character at n-2 is dropped whole", kit::read_text, 71, 6, 6, false,
       repeat("あ", 34) + "xア<Enter>", repeat(kA, 34) + "x", repeat("あ", 34) + "x"},
      {"TAV's ROLL UP at n-2 enters nothing, not even its '6'", kit::read_text, 4, 7, 7, true, "ab<PgDn>c<Enter>",
       "abc", "abc"},
      // At the last position a lead byte is ignored alone; RETURN still ends.
      {"a lead byte at the last position is ignored alone", kit::read_text, 3, 7, 7, false,
       "ab<hex:82><Enter>", "ab", "ab"},
      {"TAV's F2 (0xED 'c') enters as one double-byte character", kit::read_text, 21, 7, 7, true, "<F2><Enter>",
       "\xED" "c", std::nullopt},
      {"TAV's right arrow (0xE7 '<') enters both bytes", kit::read_text, 21, 7, 7, true, "<Right><Enter>",
       "\xE7<", std::nullopt},
  };
  for (const auto& c : cases) run_case(c);
}

// The echo is stream output of the typed bytes, each placed by a cursor_to,
// in the caller's stream colour, which the field leaves as it found it.
TEST(EntryField, EchoBytesAndColour) {
  struct {
    const char* name;
    Field field;
    int n, x, y;
    const char* script;
    std::string stream;
  } cases[] = {
      {"hex n=3", kit::read_hex, 3, 3, 23, "1f7<Enter>",
       "\x1b[23;3H1\x1b[23;4Hf\x1b[23;5H\x1b[23;5H"},
      {"text, double-byte and BACKSPACE", kit::read_text, 21, 7, 7, "A漢<BS><Enter>",
       "\x1b[7;7HA\x1b[7;8H\x8A\xBF\x1b[7;10H\x1b[7;8H  \x1b[7;8H"},
      {"text, BACKSPACE at 0 writes a blank in place", kit::read_text, 21, 7, 7, "<BS><Enter>",
       "\x1b[7;7H \x1b[7;7H"},
      {"digits, BACKSPACE at 0 writes nothing", kit::read_digits, 9, 7, 7, "<BS><Enter>", "\x1b[7;7H\x1b[7;7H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::test::Rig rig(c.script);
    rig.con.set_colour(4, 7);
    std::string tap;
    rig.con.set_stream_tap(&tap);
    std::string result;
    c.field(rig.con, result, c.n, c.x, c.y);
    rig.con.set_stream_tap(nullptr);
    EXPECT_EQ(tap, c.stream);
    EXPECT_EQ(rig.con.stream_attr(), kit::kReverseWhite);
  }

  kit::test::Rig rig("12<Enter>");
  rig.con.set_colour(4, 7);
  std::string result;
  kit::read_digits(rig.con, result, 9, 7, 7);
  std::string attrs_line = rig.attrs().substr(6 * 81, 80);
  EXPECT_EQ(attrs_line, std::string(6, '.') + "##" + std::string(72, '.'));
}

}  // namespace
