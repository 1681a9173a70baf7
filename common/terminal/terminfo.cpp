/*
 * Looks up one terminal type through tinfo and copies its capabilities into strings the caller
 * owns. String capabilities pass through string_cap, which makes a missing one empty and drops
 * padding; setaf and cup are then expanded in advance. The library's entry is current only between
 * setupterm and del_curterm, so every lookup happens there.
 */
#include "common/terminal/terminfo.hpp"

#include <unistd.h>

// term.h defines a macro for every capability name, some of them the names
// of TerminalCaps' members; it comes last, and those names are undone.
#include <term.h>
#undef clear_screen
#undef cursor_normal
#undef cursor_invisible
#undef cursor_address
#undef keypad_xmit
#undef keypad_local

namespace kit {
namespace {

std::string without_padding(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      // An unterminated $< stays as text. Otherwise s lands on the > and the loop's ++s steps past
      // it: "ab$<5>c" gives "abc".
      const char* end = s + 2;
      while (*end && *end != '>') ++end;
      if (*end == '>') {
        s = end;
        continue;
      }
    }
    out += *s;
  }
  return out;
}

std::string string_cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  // (char*)-1 means the name is not a string capability, null that the entry lacks it.
  if (!s || s == reinterpret_cast<char*>(-1)) return {};
  return without_padding(s);
}

}  // namespace

bool read_terminfo(const char* term, const std::vector<const char*>& key_names, TerminfoEntry& out) {
  // With a null pointer here setupterm would print a message and exit on failure.
  int err = 0;
  // The entry only: the descriptor is for the size, which we read ourselves.
  if (setupterm(term, STDOUT_FILENO, &err) != 0) return false;  // OK is 0
  TerminalCaps& c = out.caps;
  c.clear_screen = string_cap("clear");
  c.clear_to_eol = string_cap("el");
  c.exit_attributes = string_cap("sgr0");
  c.reverse = string_cap("rev");
  c.cursor_normal = string_cap("cnorm");
  c.cursor_invisible = string_cap("civis");
  c.enter_screen = string_cap("smcup");
  c.leave_screen = string_cap("rmcup");
  c.keypad_xmit = string_cap("smkx");
  c.keypad_local = string_cap("rmkx");
  const std::string setaf = string_cap("setaf");
  const int colours = tigetnum(const_cast<char*>("colors"));
  if (!setaf.empty() && colours >= 8)
    for (int n = 0; n < 8; ++n)
      if (const char* s = tiparm(setaf.c_str(), n)) c.foreground[static_cast<size_t>(n)] = s;
  const std::string cup = string_cap("cup");
  out.can_address = !cup.empty();
  if (out.can_address) {
    c.cursor_address.reserve(kColumns * kLines);
    for (int y = 0; y < kLines; ++y)
      for (int x = 0; x < kColumns; ++x) {
        // Row first, both from 0. A failed expansion still adds an entry, because
        // TerminalCaps::cup finds cells by position.
        const char* s = tiparm(cup.c_str(), y, x);
        c.cursor_address.emplace_back(s ? s : "");
      }
  }
  c.last_cell_scrolls = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  for (const char* name : key_names)
    if (std::string s = string_cap(name); !s.empty()) out.keys.emplace_back(name, std::move(s));
  del_curterm(set_curterm(nullptr));
  return true;
}

}  // namespace kit
