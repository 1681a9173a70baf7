#include "common/console/keyboard.hpp"

#include <cstring>

namespace kit {
namespace {

// One row of the key assignment: the key, TAV's code, ZEB's code, the second byte.
struct KeyCodes {
  uint8_t key, tav, zeb, second;
};

constexpr KeyCodes kKeyCodes[] = {
    {kRollUp, 0xE1, 0x17, 0x36},  {kRollDown, 0xE2, 0x11, 0x37}, {kIns, 0xE3, 0x12, 0x38},
    {kDel, 0xE4, 0x13, 0x39},     {kUp, 0xE5, 0x1E, 0x3A},       {kLeft, 0xE6, 0x1D, 0x3B},
    {kRight, 0xE7, 0x1C, 0x3C},   {kDown, 0xE8, 0x1F, 0x3D},     {kHomeClr, 0xE9, 0x14, 0x3E},
    {kHelp, 0xEA, 0x15, 0x3F},    {kShiftHomeClr, 0xEB, 0x16, 0x40},
    {kF1, 0xEC, 0xF6, 0x62},      {kF2, 0xED, 0xF7, 0x63},       {kF3, 0xEE, 0xF8, 0x64},
    {kF4, 0xEF, 0xF9, 0x65},      {kF5, 0xF0, 0xFA, 0x66},       {kF6, 0xF1, 0xFB, 0x67},
    {kF7, 0xF2, 0xFC, 0x68},      {kF8, 0xF3, 0xFD, 0x69},       {kF9, 0xF4, 0xF5, 0x6A},
    {kF10, 0xF5, 0xFF, 0x6B},
};

KeyData build_table(bool tav) {
  KeyData data{};
  for (const auto& k : kKeyCodes) {
    int at = key_area_offset(k.key);
    data[at] = tav ? k.tav : k.zeb;
    data[at + 1] = k.second;
  }
  return data;
}

}  // namespace

std::string_view key_definition(const KeyData& data, int key) {
  if (!is_key_number(key)) return {};
  const auto* area = reinterpret_cast<const char*>(data.data() + key_area_offset(key));
  // The area's last byte always ends the string, whatever the buffer holds.
  size_t len = strnlen(area, static_cast<size_t>(key_area_size(key) - 1));
  return {area, len};
}

KeyData tav_key_table() { return build_table(true); }
KeyData zeb_key_table() { return build_table(false); }

}  // namespace kit
