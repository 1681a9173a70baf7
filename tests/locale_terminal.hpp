// What a scripted form shows on a terminal in a given locale: the form runs
// in a child whose standard output is a raw pseudo-terminal and whose
// locale is set (a Japanese one built with localedef into a private
// LOCPATH), while this process keeps its own. Used by the tests of the
// text that tav's journal and zeb's dump show on a terminal.
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "tests/fixtures.hpp"

namespace kit::test {

// text converted with iconv; empty when iconv lacks one of the two sets.
inline std::string iconv_text(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string in = text, out(text.size() * 4 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

struct TerminalLocale {
  std::string locale;   // the LC_ALL of the child
  std::string charmap;  // built with localedef from ja_JP; empty: C.UTF-8 or C
};

struct TerminalRun {
  int status = -1;    // the child's exit status, or -1
  std::string shown;  // every byte it wrote to the terminal
};

// Runs run(terminal, null) in a child: terminal is the pseudo-terminal's
// descriptor, null one open on /dev/null (for standard error). Nothing
// when the locale cannot be built here (no localedef, no ja_JP sources);
// locales is where built locales go.
inline std::optional<TerminalRun> run_on_terminal(const TerminalLocale& l, const TempDir& locales,
                                                  const std::function<int(int terminal, int null)>& run) {
  if (!l.charmap.empty()) {
    const std::string cmd = "localedef --no-warnings=ascii -f " + l.charmap + " -i ja_JP " +
                            locales.file(l.locale) + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
  }
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return TerminalRun{};
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);  // the bytes as written, no LF to CR LF
  ::tcsetattr(slave, TCSANOW, &raw);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    for (const char* name : {"LOCPATH", "LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(name);
    if (!l.charmap.empty()) ::setenv("LOCPATH", locales.path().c_str(), 1);
    ::setenv("LC_ALL", l.locale.c_str(), 1);
    ::_exit(run(slave, ::open("/dev/null", O_WRONLY)));
  }
  ::close(slave);
  TerminalRun r;
  char buf[4096];
  for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;) r.shown.append(buf, static_cast<size_t>(got));
  ::close(master);
  int status = -1;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

// What a run shows on a terminal in a locale.
struct ShownCase {
  TerminalLocale locale;
  std::string expected;
};

// Runs run once in each case's locale and expects its status and what it
// showed; returns how many of the locales could be built here.
inline int expect_shown_in_locales(std::span<const ShownCase> cases, int status,
                                   const std::function<int(int terminal, int null)>& run) {
  TempDir locales;
  int ran = 0;
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.locale.locale);
    const std::optional<TerminalRun> r = run_on_terminal(c.locale, locales, run);
    if (!r) continue;  // no localedef or no ja_JP sources here
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->shown, c.expected);
    ++ran;
  }
  return ran;
}

}  // namespace kit::test
