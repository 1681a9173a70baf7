// Programmable keys: the 21 special keys of the console, the 226-byte layout of
// their definitions, and the key assignment tables of both programs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kit {

// Key numbers of the programmable keys, as the console numbers them.
enum KeyNumber : uint8_t {
  kF1 = 0x01, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kRollUp = 0x15,
  kRollDown = 0x16,
  kIns = 0x17,
  kDel = 0x18,
  kUp = 0x19,
  kLeft = 0x1A,
  kRight = 0x1B,
  kDown = 0x1C,
  kHomeClr = 0x1D,
  kHelp = 0x1E,
  kShiftHomeClr = 0x1F,
};

constexpr bool is_key_number(int k) { return (k >= kF1 && k <= kF10) || (k >= kRollUp && k <= kShiftHomeClr); }

// 11 entries of 6 bytes (keys 0x15-0x1F), then 10 entries of 16 bytes (F1-F10);
// each entry a string ended by its first zero byte.
using KeyData = std::array<uint8_t, 226>;

enum class KeyTransfer { read, write };

// Offset of a key's area in KeyData.
constexpr int key_area_offset(int key) { return key >= kRollUp ? (key - kRollUp) * 6 : 66 + (key - kF1) * 16; }
constexpr int key_area_size(int key) { return key >= kRollUp ? 6 : 16; }

// The bytes a key delivers under the given definitions (up to the first zero).
std::string_view key_definition(const KeyData& data, int key);

// The key assignment tables: each key delivers the program's code followed by
// the second byte shared by both programs.
KeyData tav_key_table();
KeyData zeb_key_table();

// Byte codes the TAV screens see.
namespace tav_key {
inline constexpr uint8_t roll_up = 0xE1, roll_down = 0xE2, ins = 0xE3, del = 0xE4, up = 0xE5, left = 0xE6,
                         right = 0xE7, down = 0xE8, home_clr = 0xE9, help = 0xEA, shift_home_clr = 0xEB,
                         f1 = 0xEC, f2 = 0xED, f3 = 0xEE, f4 = 0xEF, f5 = 0xF0, f6 = 0xF1, f7 = 0xF2, f8 = 0xF3,
                         f9 = 0xF4, f10 = 0xF5;
}
// Byte codes the ZEB screens see.
namespace zeb_key {
inline constexpr uint8_t roll_up = 0x17, roll_down = 0x11, ins = 0x12, del = 0x13, up = 0x1E, left = 0x1D,
                         right = 0x1C, down = 0x1F, home_clr = 0x14, help = 0x15, shift_home_clr = 0x16,
                         f1 = 0xF6, f2 = 0xF7, f3 = 0xF8, f4 = 0xF9, f5 = 0xFA, f6 = 0xFB, f7 = 0xFC, f8 = 0xFD,
                         f9 = 0xF5, f10 = 0xFF;
}

inline constexpr uint8_t kReturn = 0x0D, kEsc = 0x1B, kBackspace = 0x08, kSpace = 0x20, kTab = 0x09;

}  // namespace kit
