// The file selector: a full-screen directory browser with which both programs
// choose one existing file.
#pragma once

#include <cstdint>
#include <string>

#include "common/console/console.hpp"
#include "common/files/dosfs.hpp"

namespace kit {

// The key codes the selector acts on, which differ between the programs.
struct SelectorKeys {
  uint8_t up, down, f1;
  int help;  // HELP's code, or -1 where the program shows no help box here
};
inline constexpr SelectorKeys kTavSelectorKeys{0xE5, 0xE8, 0xEC, 0xEA};
inline constexpr SelectorKeys kZebSelectorKeys{0x1E, 0x1F, 0xF6, -1};

// Shows a help box over the screen and restores it (TAV's box 2).
using HelpBoxFn = void (*)(Console&);

// mode 1 master file, 2 transaction file, 3 file to edit (the title line).
// result is written only when a file is chosen: the path of the file.
// On return lines 4 to 25 are blank, the whole screen is the text window,
// and drive A: is the current drive.
void select_file(Console& con, DosFs& fs, std::string& result, int mode, const SelectorKeys& keys,
                 HelpBoxFn help = nullptr);

}  // namespace kit
