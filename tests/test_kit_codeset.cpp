// The locale's codeset by its names, and Shift-JIS to EUC-JP checked against
// the system's converter on every double-byte code of JIS X 0208.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "common/codeset.hpp"

namespace kit::test {
namespace {

TEST(Codeset, NamesAsTheLocalesGiveThem) {
  const std::pair<const char*, Codeset> cases[] = {
      {"UTF-8", Codeset::utf8},         {"utf8", Codeset::utf8},           {"EUC-JP", Codeset::euc_jp},
      {"eucJP", Codeset::euc_jp},       {"EUC-JP-MS", Codeset::euc_jp},    {"SHIFT_JIS", Codeset::shift_jis},
      {"SJIS", Codeset::shift_jis},     {"CP932", Codeset::shift_jis},     {"WINDOWS-31J", Codeset::shift_jis},
      {"SHIFT_JISX0213", Codeset::shift_jis},
      // Anything else is drawn in UTF-8, as the screens draw.
      {"ANSI_X3.4-1968", Codeset::utf8}, {"ISO-8859-1", Codeset::utf8},  {"", Codeset::utf8},
  };
  for (const auto& [name, codeset] : cases) EXPECT_EQ(codeset_named(name), codeset) << name;
}

// The system's SHIFT_JIS to EUC-JP, for the codes it converts.
bool system_euc_jp(const std::string& sjis, std::string& out) {
  iconv_t cd = iconv_open("EUC-JP", "SHIFT_JIS");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = sjis;
  char buf[16];
  char* ip = in.data();
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  out.assign(buf, static_cast<size_t>(op - buf));
  return ok;
}

TEST(Codeset, ShiftJisToEucJpAsTheSystemConverts) {
  std::string probe;
  if (!system_euc_jp("A", probe)) GTEST_SKIP() << "no SHIFT_JIS to EUC-JP converter in this libc";
  int checked = 0;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
      std::string expected;
      if (!system_euc_jp(sjis, expected)) continue;  // a code without a character there
      EXPECT_EQ(sjis_to_euc_jp(sjis), expected) << std::hex << lead << " " << trail;
      ++checked;
    }
  }
  EXPECT_GT(checked, 6800);  // JIS X 0208 has 6879 characters
  for (int b = 0xA1; b <= 0xDF; ++b) {  // half-width katakana
    std::string expected;
    ASSERT_TRUE(system_euc_jp(std::string(1, static_cast<char>(b)), expected));
    EXPECT_EQ(sjis_to_euc_jp(std::string(1, static_cast<char>(b))), expected);
  }
  EXPECT_EQ(sjis_to_euc_jp("MST-0 : AB\n"), "MST-0 : AB\n");
  EXPECT_EQ(sjis_to_euc_jp("\xF0\x40"), "\xA2\xAE");  // user-defined: the stand-in
  EXPECT_EQ(sjis_to_euc_jp("\x81"), "?");             // a lead byte without its trail
  EXPECT_EQ(sjis_to_euc_jp("\x80\xFD"), "??");
}

}  // namespace
}  // namespace kit::test
