// The terminal's encoding: the locale's character set named, Shift-JIS and
// EUC-JP converted both ways, code points encoded with the encoding's gaps.
#include "common/text/encoding.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace kit {
namespace {

TEST(Encoding, CharacterSetNames) {
  struct Case {
    const char* codeset;
    TextEncoding encoding;
  } cases[] = {
      {"UTF-8", TextEncoding::utf8},          {"utf8", TextEncoding::utf8},
      {"ANSI_X3.4-1968", TextEncoding::utf8},  {"ISO-8859-1", TextEncoding::utf8},
      {"", TextEncoding::utf8},                {"EUC-JP", TextEncoding::euc_jp},
      {"eucJP", TextEncoding::euc_jp},         {"EUC-JP-MS", TextEncoding::euc_jp},
      {"SHIFT_JIS", TextEncoding::shift_jis},  {"Shift-JIS", TextEncoding::shift_jis},
      {"SJIS", TextEncoding::shift_jis},       {"CP932", TextEncoding::shift_jis},
      {"WINDOWS-31J", TextEncoding::shift_jis}, {"SHIFT_JISX0213", TextEncoding::utf8},
  };
  for (const auto& c : cases) EXPECT_EQ(encoding_of_codeset(c.codeset), c.encoding) << c.codeset;
}

// Every JIS X 0208 row and cell: EUC-JP to Shift-JIS and back by the
// arithmetic, and the same Shift-JIS as the C library's own converter gives
// for every assigned character.
TEST(Encoding, EucJpAndShiftJisAgreeWithTheLibrary) {
  iconv_t cd = iconv_open("SHIFT_JIS", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no EUC-JP to SHIFT_JIS converter here";
  int compared = 0;
  for (int first = 0xA1; first <= 0xFE; ++first)
    for (int second = 0xA1; second <= 0xFE; ++second) {
      const std::string sj = sjis_from_euc(static_cast<uint8_t>(first), static_cast<uint8_t>(second));
      ASSERT_EQ(sj.size(), 2u) << std::hex << first << second;
      EXPECT_EQ(euc_from_sjis(static_cast<uint8_t>(sj[0]), static_cast<uint8_t>(sj[1])),
                std::string({static_cast<char>(first), static_cast<char>(second)}));
      char in[2] = {static_cast<char>(first), static_cast<char>(second)}, out[8];
      char* src = in;
      char* dst = out;
      size_t in_left = 2, out_left = sizeof out;
      if (iconv(cd, &src, &in_left, &dst, &out_left) != static_cast<size_t>(-1) && sizeof out - out_left == 2) {
        EXPECT_EQ(std::string(out, 2), sj) << std::hex << first << second;
        ++compared;
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  iconv_close(cd);
  EXPECT_GT(compared, 6000);  // JIS X 0208 has 6879 characters
  EXPECT_EQ(sjis_from_euc(0x8E, 0xB1), "\xB1");
  EXPECT_EQ(sjis_from_euc(0x8E, 0xE0), "");
  EXPECT_EQ(sjis_from_euc(0x8F, 0xB0), "");
  EXPECT_EQ(euc_from_sjis(0xF0, 0x40), "");  // user-defined: no EUC-JP form
}

TEST(Encoding, ShiftJisTextInEachEncoding) {
  const std::string text = "a\x8A\xBF\xB1\x87\x40";  // a 漢 ｱ ① (NEC row 13)
  EXPECT_EQ(sjis_to_encoding(text, TextEncoding::shift_jis), text);
  EXPECT_EQ(sjis_to_encoding(text, TextEncoding::utf8), "a漢ｱ①");
  EXPECT_EQ(sjis_to_encoding(text, TextEncoding::euc_jp), "a\xB4\xC1\x8E\xB1\xAD\xA1");
  EXPECT_EQ(sjis_to_encoding("\xF0\x40x", TextEncoding::euc_jp), "?x");
}

TEST(Encoding, CodePointsAndTheEncodingsGaps) {
  struct Case {
    TextEncoding encoding;
    char32_t c;
    std::string bytes;  // empty: the encoding lacks it
    int columns;        // under an encoding that fixes widths
  } cases[] = {
      {TextEncoding::utf8, U'─', "\xE2\x94\x80", 0},
      {TextEncoding::euc_jp, U'─', "\xA8\xA1", 2},
      {TextEncoding::euc_jp, U'ｱ', "\x8E\xB1", 1},
      {TextEncoding::euc_jp, U'①', "", 0},
      {TextEncoding::euc_jp, U'〓', "\xA2\xAE", 2},
      {TextEncoding::shift_jis, U'─', "\x84\x9F", 2},
      {TextEncoding::shift_jis, U'ｱ', "\xB1", 1},
      {TextEncoding::shift_jis, U'①', "", 0},
      {TextEncoding::shift_jis, U'a', "a", 1},
      // CP932's forms (how the cells are read) keep their JIS code: not JIS
      // X 0212's tilde (8F A2 B7), no stand-in for what both encodings have.
      {TextEncoding::euc_jp, U'～', "\xA1\xC1", 2},
      {TextEncoding::euc_jp, U'∥', "\xA1\xC2", 2},
      {TextEncoding::euc_jp, U'－', "\xA1\xDD", 2},
      {TextEncoding::euc_jp, U'￠', "\xA1\xF1", 2},
      {TextEncoding::euc_jp, U'￡', "\xA1\xF2", 2},
      {TextEncoding::euc_jp, U'￢', "\xA2\xCC", 2},
      {TextEncoding::euc_jp, U'〜', "\xA1\xC1", 2},  // the C library's own form of A1 C1
      {TextEncoding::shift_jis, U'～', "\x81\x60", 2},
      {TextEncoding::shift_jis, U'∥', "\x81\x61", 2},
      {TextEncoding::shift_jis, U'－', "\x81\x7C", 2},
      {TextEncoding::shift_jis, U'￢', "\x81\xCA", 2},
      // Box pieces and the stand-ins as before.
      {TextEncoding::euc_jp, U'┌', "\xA8\xA3", 2},
      {TextEncoding::euc_jp, U'│', "\xA8\xA2", 2},
      {TextEncoding::euc_jp, U'╭', "", 0},
      {TextEncoding::shift_jis, U'┌', "\x84\xA1", 2},
      {TextEncoding::shift_jis, U'〓', "\x81\xAC", 2},
      {TextEncoding::euc_jp, U'?', "?", 1},
  };
  for (const auto& c : cases) {
    CharEncoder e(c.encoding);
    std::string out = "x";
    EXPECT_EQ(e.append(out, c.c), !c.bytes.empty()) << static_cast<uint32_t>(c.c);
    EXPECT_EQ(out, "x" + c.bytes);
    EXPECT_EQ(e.fixed_columns(c.c), c.columns) << static_cast<uint32_t>(c.c);
  }
}

// Every double-byte character of the programs' Shift-JIS, read as a cell is
// (CP932) and encoded for the terminal, reaches a terminal in either
// encoding as its own code wherever that encoding has a character there: by
// JIS row and cell in EUC-JP, as it is in Shift-JIS.
TEST(Encoding, EveryCharacterBothEncodingsHaveKeepsItsCode) {
  const auto open = [](const char* to, const char* from) { return iconv_open(to, from); };
  iconv_t from_cp932 = open("UTF-32LE", "CP932");
  iconv_t euc_has = open("UTF-32LE", "EUC-JP"), sjis_has = open("UTF-32LE", "SHIFT_JIS");
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  if (from_cp932 == none || euc_has == none || sjis_has == none) GTEST_SKIP() << "a converter is missing here";
  const auto decode = [](iconv_t cd, const std::string& in, char32_t& c) {
    char* src = const_cast<char*>(in.data());
    char out[8];
    char* dst = out;
    size_t in_left = in.size(), out_left = sizeof out;
    const size_t r = iconv(cd, &src, &in_left, &dst, &out_left);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r != 0 || in_left != 0 || sizeof out - out_left != 4) return false;
    c = static_cast<char32_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
                              static_cast<uint8_t>(out[2]) << 16);
    return true;
  };
  CharEncoder to_euc(TextEncoding::euc_jp, "EUC-JP"), to_sjis(TextEncoding::shift_jis, "SHIFT_JIS");
  int euc_checked = 0, sjis_checked = 0;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string sj = {static_cast<char>(lead), static_cast<char>(trail)};
      char32_t c = 0, ignored = 0;
      if (!decode(from_cp932, sj, c)) continue;
      const std::string euc = euc_from_sjis(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      std::string out;
      if (!euc.empty() && decode(euc_has, euc, ignored)) {
        ++euc_checked;
        EXPECT_TRUE(to_euc.append(out, c));
        EXPECT_EQ(out, euc) << std::hex << lead << trail;
      }
      out.clear();
      if (decode(sjis_has, sj, ignored)) {
        ++sjis_checked;
        EXPECT_TRUE(to_sjis.append(out, c));
        EXPECT_EQ(out, sj) << std::hex << lead << trail;
      }
    }
  }
  for (iconv_t cd : {from_cp932, euc_has, sjis_has}) iconv_close(cd);
  EXPECT_GT(euc_checked, 6800);  // JIS X 0208 has 6879 characters
  EXPECT_GT(sjis_checked, 6800);
}

}  // namespace
}  // namespace kit
