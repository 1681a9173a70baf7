#include "common/terminal/key_decoder.hpp"

#include "common/terminal/terminfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kit {

// Readable failures: K(19) for a key, B(1b) for a byte, U+3042, BRK.
void PrintTo(const DecodedInput& d, std::ostream* os) {
  // Even a full 32-bit value needs at most 12 characters, as in SJ(FFFFFFFF), so no kind is cut
  // short.
  char buf[32];
  // There is no default text: a kind added to the enum needs its own case here before buf is
  // printed.
  switch (d.kind) {
    case DecodedInput::Kind::key: snprintf(buf, sizeof buf, "K(%02x)", d.value); break;
    case DecodedInput::Kind::byte: snprintf(buf, sizeof buf, "B(%02x)", d.value); break;
    case DecodedInput::Kind::codepoint: snprintf(buf, sizeof buf, "U+%04X", d.value); break;
    case DecodedInput::Kind::sjis: snprintf(buf, sizeof buf, "SJ(%X)", d.value); break;
    case DecodedInput::Kind::brk: snprintf(buf, sizeof buf, "BRK"); break;
  }
  *os << buf;
}

namespace {

using Out = std::vector<DecodedInput>;
DecodedInput K(KeyNumber k) { return {DecodedInput::Kind::key, k}; }
DecodedInput B(uint8_t b) { return {DecodedInput::Kind::byte, b}; }
DecodedInput U(char32_t c) { return {DecodedInput::Kind::codepoint, static_cast<uint32_t>(c)}; }
// A two-byte character is packed with its lead byte high, so 8A BF is SJ(0x8ABF); half-width
// katakana is its single byte, as in SJ(0xB1).
DecodedInput SJ(uint32_t bytes) { return {DecodedInput::Kind::sjis, bytes}; }
// Break carries no byte: Ctrl-C must give this and not B(0x03).
const DecodedInput kBrk{DecodedInput::Kind::brk, 0};
// A settled Esc comes out as a plain byte, not as a key number.
const DecodedInput kEscKey = B(0x1B);

// Takes what is decoded so far and leaves an unfinished sequence pending inside the decoder. A
// second call therefore returns only what later bytes or a later advance() added.
Out drain(KeyDecoder& d) {
  Out out;
  DecodedInput e;
  while (d.next(e)) out.push_back(e);
  return out;
}

// One read at time 0 and a clock that never moves, so an Esc still waiting at the end does not
// show up: decode("\x1b") would be empty. Cases that end in a waiting Esc belong in the EscTiming
// table.
Out decode(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes, 0);
  return drain(d);
}

// ---- complete host key sequences -------------------------------------------

struct SequenceCase {
  const char* what;
  std::string bytes;
  Out expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SequenceCase; otherwise the parameter would be printed some other way than by its name.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.what; }

class HostKeys : public ::testing::TestWithParam<SequenceCase> {};

// Comparing whole vectors also catches leftovers: ESC [ 1 ; 5 A must give one key, with no stray 5
// or A behind it.
TEST_P(HostKeys, DecodeToTheConsoleKey) {
  const auto& c = GetParam();
  EXPECT_EQ(decode(c.bytes), c.expected) << c.what;
}

// Modifiers are ignored except for Shift on Home, which has a key number of its own; Ctrl+Home is
// plain kHomeClr. Page Down is expected as kRollUp and Page Up as kRollDown, and End as kHelp. The
// Alt+digit literals are split, "\x1b" "1", because a hex escape takes in every hex digit that
// follows it and "\x1b1" would be a single escape.
INSTANTIATE_TEST_SUITE_P(
    Table, HostKeys,
    ::testing::Values(
        SequenceCase{"up CSI", "\x1b[A", {K(kUp)}}, SequenceCase{"down SS3", "\x1bOB", {K(kDown)}},
        SequenceCase{"right", "\x1b[C", {K(kRight)}}, SequenceCase{"left SS3", "\x1bOD", {K(kLeft)}},
        SequenceCase{"ctrl+up xterm", "\x1b[1;5A", {K(kUp)}},
        SequenceCase{"shift+left xterm", "\x1b[1;2D", {K(kLeft)}},
        SequenceCase{"ctrl+right rxvt", "\x1bOc", {K(kRight)}},
        SequenceCase{"shift+down rxvt", "\x1b[b", {K(kDown)}},
        SequenceCase{"page down", "\x1b[6~", {K(kRollUp)}}, SequenceCase{"page up", "\x1b[5~", {K(kRollDown)}},
        SequenceCase{"ctrl+page down", "\x1b[6;5~", {K(kRollUp)}},
        SequenceCase{"insert", "\x1b[2~", {K(kIns)}}, SequenceCase{"delete", "\x1b[3~", {K(kDel)}},
        SequenceCase{"home xterm", "\x1b[H", {K(kHomeClr)}}, SequenceCase{"home SS3", "\x1bOH", {K(kHomeClr)}},
        SequenceCase{"home vt220", "\x1b[1~", {K(kHomeClr)}}, SequenceCase{"home rxvt", "\x1b[7~", {K(kHomeClr)}},
        SequenceCase{"ctrl+home xterm", "\x1b[1;5H", {K(kHomeClr)}},
        SequenceCase{"ctrl+home rxvt", "\x1b[7^", {K(kHomeClr)}},
        SequenceCase{"shift+home xterm", "\x1b[1;2H", {K(kShiftHomeClr)}},
        SequenceCase{"shift+home old xterm", "\x1bO2H", {K(kShiftHomeClr)}},
        SequenceCase{"shift+home rxvt", "\x1b[7$", {K(kShiftHomeClr)}},
        SequenceCase{"shift+home tilde", "\x1b[1;2~", {K(kShiftHomeClr)}},
        SequenceCase{"end xterm", "\x1b[F", {K(kHelp)}}, SequenceCase{"end SS3", "\x1bOF", {K(kHelp)}},
        SequenceCase{"end vt220", "\x1b[4~", {K(kHelp)}}, SequenceCase{"end rxvt", "\x1b[8~", {K(kHelp)}},
        SequenceCase{"vt220 help", "\x1b[28~", {K(kHelp)}},
        SequenceCase{"F1 xterm", "\x1bOP", {K(kF1)}}, SequenceCase{"F4 xterm", "\x1bOS", {K(kF4)}},
        SequenceCase{"F1 vt220", "\x1b[11~", {K(kF1)}}, SequenceCase{"F3 vt220", "\x1b[13~", {K(kF3)}},
        SequenceCase{"F1 linux", "\x1b[[A", {K(kF1)}}, SequenceCase{"F5 linux", "\x1b[[E", {K(kF5)}},
        SequenceCase{"F5", "\x1b[15~", {K(kF5)}}, SequenceCase{"F6", "\x1b[17~", {K(kF6)}},
        SequenceCase{"F7", "\x1b[18~", {K(kF7)}}, SequenceCase{"F8", "\x1b[19~", {K(kF8)}},
        SequenceCase{"F9", "\x1b[20~", {K(kF9)}}, SequenceCase{"F10", "\x1b[21~", {K(kF10)}},
        SequenceCase{"shift+F1 xterm", "\x1b[1;2P", {K(kF1)}},
        SequenceCase{"ctrl+F1 old xterm", "\x1bO5P", {K(kF1)}},
        SequenceCase{"ctrl+F10", "\x1b[21;5~", {K(kF10)}},
        SequenceCase{"alt+1", "\x1b" "1", {K(kF1)}}, SequenceCase{"alt+9", "\x1b" "9", {K(kF9)}},
        SequenceCase{"alt+0", "\x1b" "0", {K(kF10)}},
        SequenceCase{"keypad 8 application", "\x1bOx", {B('8')}},
        SequenceCase{"keypad enter application", "\x1bOM", {B(0x0D)}},
        SequenceCase{"two keys in one read", "\x1b[B\x1b[6~", {K(kDown), K(kRollUp)}},
        SequenceCase{"key then text", "\x1b[Dab", {K(kLeft), B('a'), B('b')}}));

// ---- plain bytes -----------------------------------------------------------

TEST(KeyDecoder, PlainBytesAndControlKeys) {
  struct Case {
    // A std::string and not a char pointer, so that the NUL case can carry its length; a bare "\0"
    // literal would turn into an empty string and test nothing.
    std::string in;
    Out out;
  } cases[] = {
      {"a", {B('a')}},
      {"\r", {B(0x0D)}},       // Enter
      {"\n", {B(0x0D)}},       // Enter on terminals that send LF
      {"\x7f", {B(0x08)}},     // Backspace as DEL
      {"\x08", {B(0x08)}},     // Backspace as BS
      {"\t", {B(0x09)}},
      {"\x03", {kBrk}},        // Ctrl-C
      {std::string("\0", 1), {B(0x00)}},
      {"\x1a", {B(0x1A)}},     // Ctrl-Z is an ordinary byte in raw mode
      {" ~", {B(' '), B('~')}},
  };
  // EXPECT rather than ASSERT lets the remaining inputs run after a mismatch, and PrintToString
  // makes control bytes readable in the message.
  for (const auto& c : cases) EXPECT_EQ(decode(c.in), c.out) << "input " << testing::PrintToString(c.in);
}

// ---- sequences nobody asked for --------------------------------------------

TEST(KeyDecoder, UnknownSequencesAreSwallowed) {
  const char* cases[] = {
      "\x1b[23~",      // F11
      "\x1b[Z",        // Shift+Tab
      "\x1b[?1;2c",    // a device attributes reply
      "\x1b[200~",     // bracketed paste start
      "\x1b[I",        // focus in
      "\x1bOE",        // keypad 5 "begin"
      "\x1b[1;5E",
      "\x1b[>0;95;0c",
  };
  for (const char* seq : cases) {
    // The x shows that the decoder has left the sequence. Empty output alone would look the same
    // if it were still waiting for more bytes: ESC [ 2 3 ~ x has to give B('x') and nothing else.
    EXPECT_EQ(decode(std::string(seq) + "x"), Out{B('x')}) << testing::PrintToString(std::string(seq));
  }
}

// What happens to a broken sequence depends on how far it got. ESC [ and ESC O alone could have
// been typed as Alt with that character, so they are given back as separate inputs, while anything
// longer is dropped. The byte that broke it is then decoded afresh: ESC [ 1 followed by 03 gives
// only BRK.
TEST(KeyDecoder, SequenceCutByAForeignByte) {
  // The last case exceeds the length a sequence may have. Of ESC [ and forty digits, 42 bytes, the
  // first 32 are dropped; the other ten digits, the ~ and the z come through as text.
  struct Case {
    std::string in;
    Out out;
  } cases[] = {
      {"\x1b[1\x03", {kBrk}},                     // the cut-off part is dropped, the byte counts
      {"\x1b[1;\x1b[A", {K(kUp)}},                // a new sequence starts at the Esc
      {"\x1b[\r", {kEscKey, B('['), B(0x0D)}},    // ESC [ alone is Alt+[
      {"\x1bO\x7f", {kEscKey, B('O'), B(0x08)}},
      {"\x1b[[\x01", {B(0x01)}},
      {"\x1b[" + std::string(40, '1') + "~z", {B('1'), B('1'), B('1'), B('1'), B('1'), B('1'), B('1'),
                                                B('1'), B('1'), B('1'), B('~'), B('z')}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.in), c.out) << testing::PrintToString(c.in);
}

// ---- Esc and time ----------------------------------------------------------

// One step of a timed script: bytes read at t, or (no bytes) the clock
// reaching t with nothing read.
struct Step {
  std::string bytes;
  // Absolute milliseconds, not the distance from the previous step; the steps of a case are in
  // rising order.
  int64_t t;
};

struct TimedCase {
  const char* what;
  std::vector<Step> steps;
  Out expected;
  // An absolute time as well: an Esc read at 100 gives 100 + T. nullopt says that nothing is
  // waiting on the clock.
  std::optional<int64_t> deadline_after;  // deadline() at the end
};

void PrintTo(const TimedCase& c, std::ostream* os) { *os << c.what; }

class EscTiming : public ::testing::TestWithParam<TimedCase> {};

TEST_P(EscTiming, Decodes) {
  const auto& c = GetParam();
  KeyDecoder d;
  for (const auto& s : c.steps) {
    // feed() has to expire an overdue Esc by its own time before it looks at the new bytes. With
    // Esc at 0 and "[A" at T there is no advance() in between, and the result must still be Esc, [
    // and A rather than the up key.
    if (s.bytes.empty()) d.advance(s.t);
    else d.feed(s.bytes, s.t);
  }
  EXPECT_EQ(drain(d), c.expected) << c.what;
  // Read after draining, so this also shows that taking the finished inputs does not clear the
  // deadline of an Esc still pending.
  EXPECT_EQ(d.deadline(), c.deadline_after) << c.what;
}

// The table is written relative to this, but its literal times 3, 10, 20 and 30 need a timeout
// above 30 ms, or those steps would come too late.
constexpr int64_t T = KeyDecoder::kEscTimeoutMs;

// The deadline counts from the Esc, not from the latest byte: Esc at 0 and "[1" at 30 leave it at
// T, not 30 + T. A second Esc settles the first at once and starts a wait of its own, so Esc at 0
// and again at 10 leaves one Esc decoded and a deadline of 10 + T. Reaching the deadline exactly
// already counts as too late.
INSTANTIATE_TEST_SUITE_P(
    Table, EscTiming,
    ::testing::Values(
        TimedCase{"lone Esc waits", {{"\x1b", 100}}, {}, 100 + T},
        TimedCase{"lone Esc just before the timeout", {{"\x1b", 100}, {"", 100 + T - 1}}, {}, 100 + T},
        TimedCase{"lone Esc at the timeout", {{"\x1b", 100}, {"", 100 + T}}, {kEscKey}, std::nullopt},
        TimedCase{"rest of the sequence just in time", {{"\x1b", 0}, {"[A", T - 1}}, {K(kUp)}, std::nullopt},
        TimedCase{"rest of the sequence too late",
                  {{"\x1b", 0}, {"[A", T}},
                  {kEscKey, B('['), B('A')},
                  std::nullopt},
        TimedCase{"ESC [ times out as Alt+[", {{"\x1b[", 0}, {"", T}}, {kEscKey, B('[')}, std::nullopt},
        TimedCase{"a longer cut-off sequence is dropped", {{"\x1b[1;", 0}, {"", T}, {"x", T + 1}}, {B('x')},
                  std::nullopt},
        TimedCase{"split in three, Esc keeps its time",
                  {{"\x1b[1", 0}, {";2", 20}, {"H", T - 1}},
                  {K(kShiftHomeClr)},
                  std::nullopt},
        TimedCase{"pending Esc keeps its deadline across feeds", {{"\x1b", 0}, {"[1", 30}}, {}, T},
        TimedCase{"Esc then a letter at once", {{"\x1bx", 0}}, {kEscKey, B('x')}, std::nullopt},
        TimedCase{"Esc then Enter at once", {{"\x1b\r", 0}}, {kEscKey, B(0x0D)}, std::nullopt},
        TimedCase{"ESC ESC: the first at once, the second waits", {{"\x1b\x1b", 5}}, {kEscKey}, 5 + T},
        TimedCase{"ESC, ESC a little later", {{"\x1b", 0}, {"\x1b", 10}}, {kEscKey}, 10 + T},
        TimedCase{"ESC ESC, then both", {{"\x1b\x1b", 0}, {"", T}}, {kEscKey, kEscKey}, std::nullopt},
        TimedCase{"ESC ESC [ A: Esc, then up", {{"\x1b\x1b[A", 0}}, {kEscKey, K(kUp)}, std::nullopt},
        TimedCase{"Alt+digit split across reads", {{"\x1b", 0}, {"0", 3}}, {K(kF10)}, std::nullopt},
        TimedCase{"a timed-out Esc before a new one",
                  {{"\x1b", 0}, {"\x1b", T + 5}},
                  {kEscKey},
                  T + 5 + T},
        TimedCase{"no Esc, no deadline", {{"abc", 0}}, {B('a'), B('b'), B('c')}, std::nullopt}));

TEST_P(EscTiming, SettlesExactlyAtTheDeadline) {
  // The bytes of the case fed at their times, the clock steps left out.
  // Advancing to just before the deadline settles nothing; at the deadline
  // the waiting Esc is settled and no deadline remains. Without a deadline
  // nothing waits on the clock: however far it runs, nothing more comes.
  const auto& c = GetParam();
  KeyDecoder d;
  int64_t last = 0;
  for (const auto& s : c.steps) {
    if (!s.bytes.empty()) d.feed(s.bytes, s.t);
    // Skipped clock steps count here too, so the long advance below starts from the latest time in
    // the case and never runs backwards.
    last = std::max(last, s.t);
  }
  auto due = d.deadline();
  // A case that ends with a deadline has one here too: nothing of its steps
  // that could settle it was left out.
  if (c.deadline_after) {
    // ASSERT stops the case here; continuing would take the branch for cases without a deadline
    // and report misleading failures.
    ASSERT_TRUE(due) << c.what;
  }
  // Throws away what the feeds already settled, such as the first Esc of ESC ESC, so the
  // comparisons below see only what the clock adds.
  drain(d);
  if (!due) {
    d.advance(last + 100 * T);
    EXPECT_EQ(drain(d), Out{}) << c.what;
    EXPECT_EQ(d.deadline(), std::nullopt) << c.what;
    return;
  }
  d.advance(*due - 1);
  EXPECT_EQ(drain(d), Out{}) << c.what;
  EXPECT_EQ(d.deadline(), due) << c.what;
  d.advance(*due);
  // What comes out at this moment differs by case: a pending ESC [ gives two inputs, ESC [ 1 gives
  // none. Only the cleared deadline is common to them.
  EXPECT_EQ(d.deadline(), std::nullopt) << c.what;
}

// ---- UTF-8 -----------------------------------------------------------------

TEST(KeyDecoder, Utf8Characters) {
  // Malformed bytes vanish without a replacement character. The x behind them must survive, which
  // shows that decoding recovers at once; not being a hex digit, it also ends the escape before
  // it.
  struct Case {
    std::string in;
    Out out;
  } cases[] = {
      {"\xc3\xa9", {U(U'é')}},
      {"\xe3\x81\x82", {U(U'あ')}},
      {"\xef\xbd\xb1", {U(U'ｱ')}},                      // half-width katakana
      {"\xf0\x9f\x98\x80", {U(0x1F600)}},
      {"a\xe6\xbc\xa2z", {B('a'), U(U'漢'), B('z')}},
      {"\xc0\x80x", {B('x')}},                           // overlong
      {"\xe0\x80\xafx", {B('x')}},                       // overlong three-byte
      {"\xed\xa0\x80x", {B('x')}},                       // surrogate
      {"\xf4\x90\x80\x80x", {B('x')}},                   // above U+10FFFF
      {"\x80\xbfx", {B('x')}},                           // stray continuation bytes
      {"\xff\xfe\xf5x", {B('x')}},
      {"\xe3\x81x", {B('x')}},                           // cut short by ASCII
      {"\xe3\x81\x1b[A", {K(kUp)}},                      // cut short by a key
      {"\xe3\xe3\x81\x82", {U(U'あ')}},                  // a new lead restarts
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
  const std::string text = "\xe6\xbc\xa2\xf0\x9f\x98\x80";  // 漢 😀
  // The text has 7 bytes, so the two cuts make 36 pairs. They include empty reads, where cut1 is
  // 0, cut2 equals cut1 or cut2 is 7, and these must change nothing.
  for (size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
      KeyDecoder d;
      d.feed(text.substr(0, cut1), 0);
      d.feed(text.substr(cut1, cut2 - cut1), 1000);
      EXPECT_EQ(d.deadline(), std::nullopt);  // an unfinished character has no timeout
      d.feed(text.substr(cut2), 5000);
      EXPECT_EQ(drain(d), (Out{U(U'漢'), U(0x1F600)})) << cut1 << "," << cut2;
    }
  }
}

TEST(KeyDecoder, EverySequenceSplitAnywhereDecodesTheSame) {
  // Byte-by-byte arrival within the timeout must not change any decoding.
  for (const auto& k : builtin_host_keys()) {
    std::string seq(k.sequence);
    KeyDecoder d;
    // Byte i arrives at i ms, so the last one comes at its length minus one, which has to stay
    // below the Esc timeout.
    for (size_t i = 0; i < seq.size(); ++i) d.feed(seq.substr(i, 1), static_cast<int64_t>(i));
    Out got = drain(d);
    // An ASSERT, because got[0] is read next.
    ASSERT_EQ(got.size(), 1u) << testing::PrintToString(seq);
    // An action is not necessarily a key number: is_key tells, and the decoded kind has to agree
    // with it.
    EXPECT_EQ(got[0].kind == DecodedInput::Kind::key, k.action.is_key) << testing::PrintToString(seq);
    EXPECT_EQ(got[0].value, k.action.value) << testing::PrintToString(seq);
  }
}

// ---- sequences from terminfo -----------------------------------------------

TEST(KeyDecoder, AddedSequences) {
  KeyDecoder d;
  EXPECT_TRUE(d.add_sequence("\x1b[25~", {true, kF1}));
  EXPECT_TRUE(d.add_sequence("\x1b[4~", {true, kHomeClr}));  // replaces the built-in End
  EXPECT_FALSE(d.add_sequence("\x7f", {true, kDel}));        // not an escape sequence
  EXPECT_FALSE(d.add_sequence("\x1b[", {true, kDel}));       // unfinished
  EXPECT_FALSE(d.add_sequence("\x1b[Ax", {true, kDel}));     // more than one sequence
  EXPECT_FALSE(d.add_sequence("", {true, kDel}));
  // A new entry, a replaced one and an untouched built-in one in a single read; the last shows
  // that neither the additions nor the refused calls for kDel disturbed Delete.
  d.feed("\x1b[25~\x1b[4~\x1b[3~", 0);
  EXPECT_EQ(drain(d), (Out{K(kF1), K(kHomeClr), K(kDel)}));
}

// Terminfo entries as the terminals' entries list them (infocmp -1): in
// keypad-transmit mode every key string decodes to its key, and a string the
// entry gives to another key is never a function key.
using Caps = std::vector<std::pair<std::string, std::string>>;
struct TerminfoCase {
  const char* term;
  Caps caps;
  std::vector<std::pair<std::string, Out>> typed;  // bytes the terminal sends, what they are
};

// The keys of the usual entries, as st, xterm, screen and tmux list them.
Caps usual_keys(std::string khome, std::string kend, std::string kHOM) {
  Caps c = {{"kf1", "\x1bOP"},     {"kf2", "\x1bOQ"},      {"kf3", "\x1bOR"},      {"kf4", "\x1bOS"},
            {"kf5", "\x1b[15~"},   {"kf6", "\x1b[17~"},    {"kf7", "\x1b[18~"},    {"kf8", "\x1b[19~"},
            {"kf9", "\x1b[20~"},   {"kf10", "\x1b[21~"},   {"kich1", "\x1b[2~"},   {"kdch1", "\x1b[3~"},
            {"knp", "\x1b[6~"},    {"kpp", "\x1b[5~"},     {"kcuu1", "\x1bOA"},    {"kcud1", "\x1bOB"},
            {"kcub1", "\x1bOD"},   {"kcuf1", "\x1bOC"},    {"khome", khome},       {"kend", kend},
            {"kf13", "\x1b[1;2P"}, {"kind", "\x1b[1;2B"},  {"kri", "\x1b[1;2A"},   {"kcbt", "\x1b[Z"}};
  if (!kHOM.empty()) c.emplace_back("kHOM", kHOM);
  return c;
}

TEST(KeyDecoder, TerminfoEntries) {
  const std::vector<std::pair<std::string, Out>> usual = {
      {"\x1b[2~", {K(kIns)}},     {"\x1b[3~", {K(kDel)}},      {"\x1bOP", {K(kF1)}},      {"\x1bOS", {K(kF4)}},
      {"\x1b[21~", {K(kF10)}},    {"\x1b[6~", {K(kRollUp)}},   {"\x1b[5~", {K(kRollDown)}}, {"\x1bOA", {K(kUp)}},
      {"\x1bOD", {K(kLeft)}},     {"\x1b[1;2P", {K(kF1)}},     {"\x1b[Z", {}},
  };
  auto with = [&](std::vector<std::pair<std::string, Out>> more) {
    more.insert(more.begin(), usual.begin(), usual.end());
    return more;
  };
  const TerminfoCase cases[] = {
      {"st", usual_keys("\x1b[1~", "\x1b[4~", "\x1b[1;2H"),
       with({{"\x1b[1~", {K(kHomeClr)}}, {"\x1b[4~", {K(kHelp)}}, {"\x1b[1;2H", {K(kShiftHomeClr)}}})},
      {"xterm", usual_keys("\x1bOH", "\x1bOF", "\x1b[1;2H"),
       with({{"\x1bOH", {K(kHomeClr)}}, {"\x1bOF", {K(kHelp)}}, {"\x1b[1;2H", {K(kShiftHomeClr)}}})},
      {"screen", usual_keys("\x1b[1~", "\x1b[4~", ""), with({{"\x1b[1~", {K(kHomeClr)}}, {"\x1b[4~", {K(kHelp)}}})},
      {"tmux", usual_keys("\x1b[1~", "\x1b[4~", "\x1b[1;2H"),
       with({{"\x1b[1~", {K(kHomeClr)}}, {"\x1b[1;2H", {K(kShiftHomeClr)}}})},
      // Delete is ESC [ P: never F1, nor its modified forms.
      {"aixterm", {{"kdch1", "\x1b[P"}, {"kf1", "\x1b[001q"}, {"kich1", "\x1b[139q"}, {"kil1", "\x1b[140q"}},
       {{"\x1b[P", {K(kDel)}}, {"\x1b[001q", {K(kF1)}}, {"\x1b[139q", {K(kIns)}}, {"\x1b[140q", {}}}},
      // Scroll forward is ESC [ S: not F4, which is ESC O f there.
      {"att610", {{"kind", "\x1b[S"}, {"kri", "\x1b[T"}, {"kf4", "\x1bOf"}, {"kf1", "\x1bOc"}},
       {{"\x1b[S", {}}, {"\x1bOf", {K(kF4)}}, {"\x1bOc", {K(kF1)}}, {"\x1b[T", {}}}},
      // Insert and Insert Line share ESC O P, Delete and Delete Line ESC O Q:
      // the keys the programs use keep them.
      {"wy370", {{"kich1", "\x1bOP"}, {"kil1", "\x1bOP"}, {"kdch1", "\x1bOQ"}, {"kdl1", "\x1bOQ"}, {"kf1", "\x1b[?4i"},
                 {"kf4", "\x1b[@"}},
       {{"\x1bOP", {K(kIns)}}, {"\x1bOQ", {K(kDel)}}, {"\x1b[?4i", {K(kF1)}}, {"\x1b[@", {K(kF4)}}}},
      // A string the entry gives to F11 is not F10.
      {"beterm", {{"kf10", "\x1b[20~"}, {"kf11", "\x1b[21~"}}, {{"\x1b[20~", {K(kF10)}}, {"\x1b[21~", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    KeyDecoder d;
    d.add_terminfo_keys(c.caps);
    for (const auto& [bytes, expected] : c.typed) {
      d.feed(bytes, 0);
      EXPECT_EQ(drain(d), expected) << testing::PrintToString(bytes);
    }
  }
  // Without the entry ESC [ P stays F1 (xterm's F1 with its modifier taken off).
  EXPECT_EQ(decode("\x1b[P"), (Out{K(kF1)}));
}

// The entries installed on this machine, read as a session reads them:
// every key string of the keys the programs use decodes to that key, and
// keypad-transmit mode is there to be sent and reset.
TEST(KeyDecoder, InstalledTerminfoEntries) {
  const std::pair<const char*, KeyNumber> used[] = {
      {"kf1", kF1},    {"kf4", kF4},     {"kf10", kF10},  {"kich1", kIns},  {"kdch1", kDel},
      {"khome", kHomeClr}, {"kend", kHelp}, {"knp", kRollUp}, {"kpp", kRollDown}, {"kcuu1", kUp},
      {"kHOM", kShiftHomeClr},
  };
  int read = 0;
  for (const char* term : {"st", "st-256color", "xterm", "xterm-256color", "screen", "tmux", "rxvt-unicode", "mlterm"}) {
    SCOPED_TRACE(term);
    TerminfoEntry entry;
    if (!read_terminfo(term, terminfo_key_capabilities(), entry)) continue;
    ++read;
    EXPECT_FALSE(entry.caps.keypad_xmit.empty());
    EXPECT_FALSE(entry.caps.keypad_local.empty());
    KeyDecoder d;
    d.add_terminfo_keys(entry.keys);
    for (const auto& [name, value] : entry.keys)
      for (const auto& [cap, k] : used)
        if (name == cap) {
          d.feed(value, 0);
          EXPECT_EQ(drain(d), (Out{K(k)})) << name << " " << testing::PrintToString(value);
        }
  }
  if (read == 0) GTEST_SKIP() << "no terminfo entries installed";
}

// A letter sequence loses its whole parameter part, ESC [ 1 ; 5 A to ESC [ A, while a tilde
// sequence keeps its key number, ESC [ 6 ; 2 ~ to ESC [ 6 ~. The rxvt endings ^, $ and @ become ~.
// Sequences with no modifier, including the ? reply and the Linux ESC [ [ A, come back unchanged.
TEST(KeyDecoder, StripModifier) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x1b[1;5A", "\x1b[A"},   {"\x1b[6;2~", "\x1b[6~"}, {"\x1b[15;7~", "\x1b[15~"},
      {"\x1bO2P", "\x1bOP"},     {"\x1b[7^", "\x1b[7~"},   {"\x1b[2@", "\x1b[2~"},
      {"\x1b[7$", "\x1b[7~"},    {"\x1b[A", "\x1b[A"},     {"\x1b[6~", "\x1b[6~"},
      {"\x1b[?1;2c", "\x1b[?1;2c"}, {"\x1b[[A", "\x1b[[A"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strip_modifier(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

TEST(KeyDecoder, LongPasteKeepsEveryByte) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += static_cast<char>('a' + i % 26);
  KeyDecoder d;
  d.feed(text, 0);
  Out got = drain(d);
  ASSERT_EQ(got.size(), text.size());
  // ASSERT stops at the first wrong byte; one lost byte would shift the rest and report thousands
  // of failures.
  for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(got[i], B(static_cast<uint8_t>(text[i]))) << i;
}

// ---- typed characters in the terminal's encoding, and the 8-bit Alt key ---

struct EncodedCase {
  const char* what;
  TextEncoding encoding;
  std::string bytes;
  Out expected;
};

void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.what; }

class EncodedInput : public ::testing::TestWithParam<EncodedCase> {};

// Characters typed in EUC-JP or Shift-JIS come out as Shift-JIS; under UTF-8
// a byte 0xB0..0xB9 where a character would start is Alt with a digit
// (F10, F1..F9), where it continues a character it is part of it; under the
// two Japanese encodings those bytes are characters.
TEST_P(EncodedInput, Decodes) {
  const auto& c = GetParam();
  KeyDecoder d;
  d.set_encoding(c.encoding);
  d.feed(c.bytes, 0);
  EXPECT_EQ(drain(d), c.expected) << c.what;
  // Split after every byte: the same.
  KeyDecoder one;
  one.set_encoding(c.encoding);
  // The view points at the loop variable, so the decoder must have taken its own copy of an
  // unfinished byte by the time feed() returns. All reads are at time 0, which keeps the timeout
  // out of the Esc case.
  for (char b : c.bytes) one.feed(std::string_view(&b, 1), 0);
  EXPECT_EQ(drain(one), c.expected) << c.what << ", a byte a read";
}

// EUC-JP is converted by row and cell: A4 A2 is row 4, cell 2, which in Shift-JIS is lead 0x82 and
// trail 0x9E + 2, so SJ(0x82A0). 8E introduces one katakana byte and 8F a three-byte character
// that is dropped whole. 8-bit Alt is the digit with its high bit set, 0xB1 for 1.
INSTANTIATE_TEST_SUITE_P(
    KeyDecoder, EncodedInput,
    ::testing::Values(
        EncodedCase{"UTF-8 8-bit Alt+1, Alt+9, Alt+0", TextEncoding::utf8, "\xB1\xB9\xB0", {K(kF1), K(kF9), K(kF10)}},
        EncodedCase{"UTF-8 ± and ° stay characters", TextEncoding::utf8, "\xC2\xB1\xC2\xB0", {U(0xB1), U(0xB0)}},
        EncodedCase{"UTF-8 あ then 8-bit Alt+5", TextEncoding::utf8, "\xE3\x81\x82\xB5" "a", {U(U'あ'), K(kF5), B('a')}},
        EncodedCase{"UTF-8 other stray bytes dropped", TextEncoding::utf8, "\xBA\x80" "a", {B('a')}},
        EncodedCase{"EUC-JP kanji, kana, ASCII", TextEncoding::euc_jp, "\xB4\xC1\x8E\xB1" "x", {SJ(0x8ABF), SJ(0xB1), B('x')}},
        EncodedCase{"EUC-JP first and last rows", TextEncoding::euc_jp, "\xA1\xA1\xF4\xA6\xA4\xA2",
                    {SJ(0x8140), SJ(0xEAA4), SJ(0x82A0)}},
        EncodedCase{"EUC-JP 0xB1 is a lead byte, not Alt", TextEncoding::euc_jp, "\xB1\xA1", {SJ(0x8940)}},
        EncodedCase{"EUC-JP JIS X 0212 dropped", TextEncoding::euc_jp, "\x8F\xB0\xA1" "z", {B('z')}},
        EncodedCase{"EUC-JP broken pair: the next byte afresh", TextEncoding::euc_jp, "\xB4" "a", {B('a')}},
        EncodedCase{"EUC-JP Esc and Alt+1 still keys", TextEncoding::euc_jp, "\x1b" "1\x03", {K(kF1), kBrk}},
        EncodedCase{"Shift-JIS as it is", TextEncoding::shift_jis, "\x8A\xBF\xB1\x82\xA0\x83\x5C",
                    {SJ(0x8ABF), SJ(0xB1), SJ(0x82A0), SJ(0x835C)}},
        EncodedCase{"Shift-JIS 0xB0 is katakana, not Alt", TextEncoding::shift_jis, "\xB0", {SJ(0xB0)}},
        EncodedCase{"Shift-JIS lead without trail", TextEncoding::shift_jis, "\x8A\r", {B(0x0D)}}));

}  // namespace
}  // namespace kit
