// The terminal's terminfo entry, read once when the terminal is taken over
// (ncurses' tinfo layer: setupterm, tigetstr, tigetnum, tigetflag, tiparm)
// and let go of at once: the renderer's control strings, and the key strings
// asked for.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/terminal/renderer.hpp"

namespace kit {

struct TerminfoEntry {
  TerminalCaps caps;
  bool can_address = false;  // has cup: a screen can be drawn at all
  // (capability name, string) for each key capability the entry has.
  std::vector<std::pair<std::string, std::string>> keys;
};

// Reads the entry of term; false when there is none. key_names are the key
// capabilities to read (kf1, khome...). Padding ($<...>) is dropped: the
// terminals this runs on need none.
bool read_terminfo(const char* term, const std::vector<const char*>& key_names, TerminfoEntry& out);

}  // namespace kit
