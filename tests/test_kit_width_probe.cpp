/*
 * Replays scripted terminal input into a WidthProbe and checks what it concludes from the cursor
 * position report: after one ambiguous-width character written at column 1, column 2 means it took
 * one cell and column 3 means two. The times are plain numbers handed to the probe, so the
 * deadline and the late window are tested without waiting. Bytes that are not the answer must come
 * out again in order, since they are the user's keys. Separate tests cover the deadlines given to
 * the caller, the bytes of the request and the parsing of the width setting.
 */
#include "common/terminal/width_probe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit {
namespace {

using Outcome = WidthProbe::Outcome;

// Outcomes are compared as text, so a failure prints "odd" or "no_answer" instead of a bare
// number.
const char* name(Outcome o) {
  switch (o) {
    case Outcome::waiting: return "waiting";
    case Outcome::moved_one: return "moved_one";
    case Outcome::moved_two: return "moved_two";
    case Outcome::odd: return "odd";
    case Outcome::no_answer: return "no_answer";
  }
  return "?";
}

// The probe's request is written at time 0, so its deadline is kTimeoutMs
// and its late window ends at kTimeoutMs + kLateMs.
constexpr int64_t kDeadline = WidthProbe::kTimeoutMs;
// The two limits differ at the edge: a read at exactly kDeadline still counts as the answer, while
// a read at exactly kLateEnd is already ordinary input.
constexpr int64_t kLateEnd = WidthProbe::kTimeoutMs + WidthProbe::kLateMs;

// One step of a case: bytes read at a time, or (bytes empty) time passing
// with nothing read.
struct Read {
  std::string bytes;
  // Absolute time on the probe's own clock, not a delay since the previous step.
  int64_t at_ms;
};

struct ProbeCase {
  const char* what;
  std::vector<Read> reads;
  Outcome outcome;
  std::string other;    // what reaches the key decoder, in order
  // Can be true after the outcome is settled: with no_answer the probe keeps filtering until a
  // late answer arrives or the late window ends.
  bool filtering;       // whether input must still pass through the probe
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProbeCase; it makes failures show the case's description.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.what; }

class Answers : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Answers, SettleAsTheTerminalSays) {
  const auto& c = GetParam();
  WidthProbe probe(0);
  std::string other;
  for (const auto& r : c.reads) {
    if (r.bytes.empty()) {
      probe.advance(r.at_ms);
    } else {
      probe.feed(r.bytes, r.at_ms);
    }
    // Taking empties the probe's store, so bytes passed on in one step must not show up again in
    // the next.
    other += probe.take_other_input();
  }
  EXPECT_STREQ(name(probe.outcome()), name(c.outcome));
  // Only column 3 gives wide; waiting, odd and no_answer all fall back to narrow.
  EXPECT_EQ(probe.width(), c.outcome == Outcome::moved_two ? AmbiguousWidth::wide : AmbiguousWidth::narrow);
  EXPECT_EQ(other, c.other);
  EXPECT_EQ(probe.filtering(), c.filtering);
}

// In the case of an Esc inside a cut-off sequence, the second Esc shows that "Esc [1" cannot
// become an answer, so those three bytes go on as input and the rest, with column 3, is read as
// moved_two.
INSTANTIATE_TEST_SUITE_P(
    Table, Answers,
    ::testing::Values(
        ProbeCase{"narrow in one read", {{"\x1b[1;2R", 3}}, Outcome::moved_one, "", false},
        ProbeCase{"wide in one read", {{"\x1b[1;3R", 3}}, Outcome::moved_two, "", false},
        ProbeCase{"the row does not matter", {{"\x1b[25;3R", 3}}, Outcome::moved_two, "", false},
        ProbeCase{"split over five reads",
                  {{"\x1b", 1}, {"[1", 2}, {";", 3}, {"3", 4}, {"R", 5}},
                  Outcome::moved_two, "", false},
        ProbeCase{"split inside the numbers", {{"\x1b[12", 1}, {"3;", 2}, {"2R", 3}}, Outcome::moved_one, "", false},
        ProbeCase{"keys typed before the answer go on",
                  {{"ab\x1b[A", 1}, {"\x1b[1;3R", 2}}, Outcome::moved_two, "ab\x1b[A", false},
        ProbeCase{"keys in the same read before and after",
                  {{"x\x1b[1;2Ry\x1b[B", 1}}, Outcome::moved_one, "xy\x1b[B", false},
        ProbeCase{"a key's sequence that starts like the answer",
                  {{"\x1b[1;5A", 1}, {"\x1b[1;3R", 2}}, Outcome::moved_two, "\x1b[1;5A", false},
        ProbeCase{"an Esc inside a cut-off sequence starts the answer",
                  {{"\x1b[1\x1b[1;3R", 1}}, Outcome::moved_two, "\x1b[1", false},
        ProbeCase{"Esc Esc, then the answer", {{"\x1b\x1b[1;2R", 1}}, Outcome::moved_one, "\x1b", false},
        ProbeCase{"the answer without a row is none",
                  {{"\x1b[;3R", 1}, {"", kDeadline}}, Outcome::no_answer, "\x1b[;3R", true},
        ProbeCase{"six digits are no answer",
                  {{"\x1b[1;123456R", 1}, {"", kDeadline}}, Outcome::no_answer, "\x1b[1;123456R", true},
        ProbeCase{"a column the probe cannot give is odd: narrow",
                  {{"\x1b[1;1R", 1}}, Outcome::odd, "", false},
        ProbeCase{"a far column is odd", {{"\x1b[5;10R", 1}}, Outcome::odd, "", false},
        ProbeCase{"a second report after the answer is input (Shift+F3)",
                  {{"\x1b[1;3R\x1b[1;2R", 1}}, Outcome::moved_two, "\x1b[1;2R", false},
        ProbeCase{"nothing before the deadline", {{"", kDeadline - 1}}, Outcome::waiting, "", true},
        ProbeCase{"nothing by the deadline: narrow", {{"", kDeadline}}, Outcome::no_answer, "", true},
        ProbeCase{"the answer read at the deadline counts",
                  {{"\x1b[1;3R", kDeadline}}, Outcome::moved_two, "", false},
        ProbeCase{"the answer completed at the deadline counts",
                  {{"\x1b[1;", kDeadline - 5}, {"3R", kDeadline}}, Outcome::moved_two, "", false},
        ProbeCase{"an answer just after the deadline is taken out but changes nothing",
                  {{"\x1b[1;3R", kDeadline + 1}}, Outcome::no_answer, "", false},
        ProbeCase{"keys after the deadline go on while the late answer is awaited",
                  {{"", kDeadline}, {"q", kDeadline + 10}}, Outcome::no_answer, "q", true},
        ProbeCase{"a cut-off answer is held back in the late window",
                  {{"\x1b[1;", kDeadline - 1}, {"", kDeadline + 100}}, Outcome::no_answer, "", true},
        ProbeCase{"a cut-off answer goes on when the late window ends",
                  {{"\x1b[1;", kDeadline - 1}, {"", kLateEnd}}, Outcome::no_answer, "\x1b[1;", false},
        ProbeCase{"after the late window a report is input",
                  {{"", kLateEnd}, {"\x1b[1;3R", kLateEnd + 1}}, Outcome::no_answer, "\x1b[1;3R", false},
        ProbeCase{"a read at the end of the late window is input",
                  {{"\x1b[1;3R", kLateEnd}}, Outcome::no_answer, "\x1b[1;3R", false}));

// When the caller must come back while nothing is read.
TEST(WidthProbeDeadline, FollowsTheState) {
  // Starting at 1000 instead of 0 shows that deadlines count from the start time passed in.
  WidthProbe probe(1000);
  EXPECT_EQ(probe.deadline(), 1000 + WidthProbe::kTimeoutMs);
  probe.advance(1000 + WidthProbe::kTimeoutMs);
  EXPECT_EQ(probe.deadline(), 1000 + WidthProbe::kTimeoutMs + WidthProbe::kLateMs);
  // A late answer closes the window early: nothing is left to wait for, so the deadline
  // disappears.
  probe.feed("\x1b[1;3R", 1000 + WidthProbe::kTimeoutMs + 1);
  EXPECT_EQ(probe.deadline(), std::nullopt);
  EXPECT_FALSE(probe.filtering());

  WidthProbe answered(0);
  answered.feed("\x1b[1;2R", 1);
  EXPECT_EQ(answered.deadline(), std::nullopt);
  EXPECT_TRUE(answered.done());
}

// The request moves home, writes one ambiguous-width character, asks for the
// position only after it, and leaves the line blank with the cursor home.
TEST(WidthProbeRequest, AsksAfterOneAmbiguousCharacterAtHome) {
  const std::string r(WidthProbe::request());
  ASSERT_EQ(r.rfind("\x1b[H", 0), 0u) << "starts at home";
  const size_t ask = r.find("\x1b[6n");
  ASSERT_NE(ask, std::string::npos);
  // A second question would bring a second report, and the probe passes that on as if it were a
  // key.
  EXPECT_EQ(r.find("\x1b[6n", ask + 1), std::string::npos) << "asks once";
  // Home takes 3 bytes and the character 3 more in UTF-8, so the question is expected at offset 6
  // and the text between is substr(3, 3).
  EXPECT_EQ(r.substr(3, ask - 3), "\xe2\x94\x80") << "U+2500 alone between home and the question";
  EXPECT_EQ(r.substr(ask + 4), "\r\x1b[K");
}

struct SettingCase {
  const char* value;  // nullptr: not set
  WidthSetting setting;
};

class Settings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(Settings, ParseTheVariable) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_width_setting(c.value), c.setting) << (c.value ? c.value : "(unset)");
}

// Letter case is ignored but the whole word must match, so a trailing space, a longer word or a
// shortened one is invalid; unset and empty both mean ask.
INSTANTIATE_TEST_SUITE_P(
    Table, Settings,
    ::testing::Values(SettingCase{nullptr, WidthSetting::ask}, SettingCase{"", WidthSetting::ask},
                      SettingCase{"auto", WidthSetting::ask}, SettingCase{"AUTO", WidthSetting::ask},
                      SettingCase{"wide", WidthSetting::wide}, SettingCase{"Wide", WidthSetting::wide},
                      SettingCase{"narrow", WidthSetting::narrow}, SettingCase{"NARROW", WidthSetting::narrow},
                      SettingCase{"2", WidthSetting::invalid}, SettingCase{"wide ", WidthSetting::invalid},
                      SettingCase{"widely", WidthSetting::invalid}, SettingCase{"narro", WidthSetting::invalid}));

}  // namespace
}  // namespace kit
