// The terminal backend on a pseudo-terminal: each case runs a console in a
// child process whose terminal is the pty, types bytes into it, and checks
// the events, the exit status and the terminal modes afterwards.
#include "common/terminal/tty_terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/console/console.hpp"
#include "common/console/keyboard.hpp"
#include "common/terminal/width_probe.hpp"
#include "tests/pty_harness.hpp"
#include "tests/vt_screen.hpp"

namespace kit {
namespace {

using test::drain;
using test::run_on_pty;
using test::say;
using test::run_console;
using test::type;
using test::wait_report;

// Reports each event as "K19 " (key), "B0d " (one byte each), "BRK ".
void report_event(int fd, const InputEvent& ev) {
  char buf[16];
  switch (ev.kind) {
    case InputEvent::Kind::key:
      snprintf(buf, sizeof buf, "K%02x ", ev.key);
      say(fd, buf);
      break;
    case InputEvent::Kind::bytes:
      for (unsigned char c : ev.bytes) {
        snprintf(buf, sizeof buf, "B%02x ", c);
        say(fd, buf);
      }
      break;
    case InputEvent::Kind::brk:
      say(fd, "BRK ");
      break;
    case InputEvent::Kind::none:
      say(fd, "NONE ");
      break;
  }
}

// A console that takes the terminal over, draws what draw puts into it and
// "ready", says "ready", then reports events until a break; ends with 0 if
// the terminal was given back in its modes.
int events_after(int report, const std::function<void(Console&)>& draw) {
  return run_console(report, [&](TtyTerminal& term, Console& con) {
    draw(con);
    con.write_text("ready");
    con.render();
    say(report, "ready\n");
    for (;;) {
      InputEvent ev = term.wait_input(con);
      report_event(report, ev);
      if (ev.kind == InputEvent::Kind::brk) break;
    }
  });
}

int echo_events(int report) {
  return events_after(report, [](Console&) {});
}

TEST(TtyTerminal, DecodesTypedKeysAndGivesTheTerminalBack) {
  auto r = run_on_pty(echo_events, [](int master, pid_t, int fd, std::string& report, std::string& screen) {
    ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
    // Up, F1 (SS3), PageDown, a, あ (UTF-8 in, Shift-JIS out), Enter, Backspace, Alt+0, Ctrl-C.
    type(master, "\x1b[A\x1bOP\x1b[6~a\xe3\x81\x82\r\x7f\x1b" "0\x03");
  });
  EXPECT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(r.report, "ready\nK19 K01 K15 B61 B82 Ba0 B0d B08 K0a BRK ");
}

TEST(TtyTerminal, LoneEscArrivesWithoutAnotherKey) {
  auto r = run_on_pty(echo_events, [](int master, pid_t, int fd, std::string& report, std::string& screen) {
    ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
    type(master, "\x1b");
    ASSERT_TRUE(wait_report(fd, report, "B1b ", master, screen));  // no more bytes needed
    type(master, "\x03");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "ready\nB1b BRK ");
}

TEST(TtyTerminal, SignalsEndTheProgramCleanly) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    auto r = run_on_pty(echo_events, [sig](int master, pid_t child, int fd, std::string& report, std::string& screen) {
      ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
      kill(child, sig);
    });
    EXPECT_EQ(r.status, 128 + sig) << r.report;  // 99 would mean the modes were not restored
    EXPECT_EQ(r.report, "ready\nexit:\n");
  }
}

TEST(TtyTerminal, RefusesWhatIsNotATerminal) {
  struct Case {
    const char* term;
    bool stdin_null;
    std::string message;
  } cases[] = {
      {"xterm", true, "t: needs a terminal: standard input is not a terminal"},
      {"no-such-terminal-type", false, "t: needs a terminal: unknown terminal type \"no-such-terminal-type\""},
      {"", false, "t: needs a terminal: TERM is not set"},
      {"dumb", false, "t: needs a terminal: terminal type \"dumb\" cannot move the cursor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto body = [&](int report) {
      if (c.stdin_null) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
      }
      return echo_events(report);
    };
    auto r = run_on_pty(body, [](int, pid_t, int, std::string&, std::string&) {}, c.term);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.report, "exit:" + c.message + "\n");
  }
}

// What a run that never takes the terminal over prints on standard output
// once it finishes, after draw (run in the child).
std::string printed_by_text_run(const std::function<void(Console&)>& draw) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const int saved = dup(1);
  dup2(out[1], 1);
  close(out[1]);
  {
    TtyTerminal term("t");
    Console con(term);
    draw(con);
    term.finish(con);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  drain(out[0], text, 1000);
  close(out[0]);
  return text;
}

TEST(TtyTerminal, TextOnlyRunPrintsTheModel) {
  // Never taken over: finish prints the lines, trailing blanks and blank lines dropped.
  auto body = [](int report) {
    say(report, printed_by_text_run([](Console& con) {
      con.cursor_to(3, 2);
      con.write_text("usage: t file   ");
      con.cursor_to(1, 4);
      con.write_text("\x82\xa0 end");
    }));
    return 0;
  };
  auto r = run_on_pty(body, [](int, pid_t, int, std::string&, std::string&) {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.report, "\n  usage: t file\n\nあ end\n");
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// A console that draws a frame line of three box pieces at the top left and
// reports events as echo_events does. setting is the value of the width
// variable for the run ("" unset: the terminal is asked).
int frame_then_events(int report, const std::string& setting) {
  if (setting.empty()) unsetenv(kAmbiguousWidthVariable);
  else setenv(kAmbiguousWidthVariable, setting.c_str(), 1);
  return events_after(report, [](Console& con) {
    con.cursor_to(1, 1);
    con.direct_write("\x86\xAE\x86\xA2\x86\xB2");  // ┌ ─ ┐, two cells each
    con.cursor_to(1, 3);
  });
}

// The start-up question: the backend asks the terminal where the cursor is
// after one ambiguous-width character and draws box pieces as one wide glyph
// each where the terminal drew it two columns wide, as two narrow glyphs
// where it drew it one wide or gave no answer; the variable decides without
// asking. Keys typed after it work as before (a lone Esc included).
TEST(TtyTerminal, AsksWhetherAmbiguousCharactersAreWide) {
  struct Case {
    const char* name;
    std::string setting;
    std::string answer;  // what the terminal answers to the request; empty: nothing
    bool asked;
    std::string frame;   // the frame line as drawn
  } cases[] = {
      {"wide terminal", "", "\x1b[1;3R", true, "┌─┐"},
      {"narrow terminal", "", "\x1b[1;2R", true, "┌────┐"},
      {"no answer", "", "", true, "┌────┐"},
      {"forced wide", "wide", "", false, "┌─┐"},
      {"forced narrow", "NARROW", "", false, "┌────┐"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run_on_pty([&](int report) { return frame_then_events(report, c.setting); },
                        [&](int master, pid_t, int fd, std::string& report, std::string& screen) {
                          if (c.asked && !c.answer.empty()) {
                            ASSERT_TRUE(test::pump_until(fd, report, master, screen, [&] {
                              return screen.find("\x1b[6n") != std::string::npos;
                            })) << "no question";
                            type(master, c.answer);
                          }
                          ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
                          type(master, "\x1b");
                          ASSERT_TRUE(wait_report(fd, report, "B1b ", master, screen));
                          type(master, "\x03");
                        });
    EXPECT_EQ(r.status, 0) << r.report;
    EXPECT_EQ(r.report, "ready\nB1b BRK ");
    EXPECT_EQ(r.screen.find("\x1b[6n") != std::string::npos, c.asked);
    // What the terminal shows: the screen after the last clear, read as a
    // terminal of that kind reads it.
    test::VtScreen vt(80, 25, c.frame == "┌─┐");
    vt.feed(r.screen);
    EXPECT_TRUE(vt.line(1).starts_with(c.frame)) << vt.line(1);
  }
}

// The first frame waits for no answer: on a terminal that has not answered
// the question it is drawn for the kind without an answer (narrow here), and
// the answer "wide" coming after it has the screen drawn again for that kind.
TEST(TtyTerminal, DrawsBeforeTheWidthAnswerAndAgainWhenItComes) {
  auto shows = [](const std::string& screen, bool wide, const char* frame) {
    test::VtScreen vt(80, 25, wide);
    vt.feed(screen);
    return vt.line(1).starts_with(frame);
  };
  auto r = run_on_pty([](int report) { return frame_then_events(report, ""); },
                      [&](int master, pid_t, int fd, std::string& report, std::string& screen) {
                        // Nothing is answered until the frame is on the terminal.
                        ASSERT_TRUE(test::pump_until(fd, report, master, screen, [&] {
                          return report.find("ready\n") != std::string::npos && shows(screen, false, "┌────┐");
                        })) << "no first frame without an answer";
                        ASSERT_NE(screen.find("\x1b[6n"), std::string::npos) << "no question";
                        type(master, "\x1b[1;3R");
                        ASSERT_TRUE(test::pump_until(fd, report, master, screen, [&] {
                          return shows(screen, true, "┌─┐");
                        })) << "not drawn again for a wide terminal";
                        type(master, "\x1b");
                        ASSERT_TRUE(wait_report(fd, report, "B1b ", master, screen));
                        type(master, "\x03");
                      });
  EXPECT_EQ(r.status, 0) << r.report;
  EXPECT_EQ(r.report, "ready\nB1b BRK ") << "the answer reached the keys";
}

}  // namespace
}  // namespace kit

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace kit {
namespace {

// How many times needle occurs in hay.
int count_of(const std::string& hay, std::string_view needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// A program on a pty that draws "x", perhaps hands the terminal to a child
// program and takes it back, and then ends by a signal or by the keys typed
// (which end with the break).
test::ChildResult run_to_a_way_out(const char* term, int signal, bool child, std::string_view keys) {
  auto body = [&](int report) {
    return events_after(report, [&](Console& con) {
      con.write_text("x");
      con.render();
      if (child) {
        con.terminal().suspend(con);
        std::printf("child\n");
        std::fflush(stdout);
        con.terminal().resume(con);
      }
    });
  };
  return run_on_pty(body,
                    [&](int master, pid_t pid, int fd, std::string& report, std::string& screen) {
                      ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
                      if (signal) kill(pid, signal);
                      else type(master, keys);
                    },
                    term);
}

// Alt sends ESC in xterm: metaSendsEscape (DECSET 1036) is saved and set
// when the terminal is taken over and given back on every way out (the end,
// a signal, a child program); a terminal that is not an xterm is not asked.
TEST(TtyTerminal, AsksXtermForAltAsEscAndGivesItsStateBack) {
  struct Case {
    const char* term;
    int signal;  // 0: the break ends the run
    bool child;  // a child program runs in between
    int asked;   // save-and-set pairs expected
  } cases[] = {
      {"xterm", 0, false, 1}, {"xterm-256color", SIGTERM, false, 1}, {"xterm", 0, true, 2}, {"linux", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.signal ? " signal" : "") + (c.child ? " child" : ""));
    auto r = run_to_a_way_out(c.term, c.signal, c.child, "\x1b" "1\x03");
    EXPECT_EQ(r.status, c.signal ? 128 + c.signal : 0) << r.report;
    EXPECT_EQ(count_of(r.screen, "\x1b[?1036s\x1b[?1036h"), c.asked);
    EXPECT_EQ(count_of(r.screen, "\x1b[?1036r"), c.asked);
    EXPECT_EQ(count_of(r.screen, "1036"), 3 * c.asked);
    if (c.asked) {
      // Given back after the last frame, and before the child's output.
      EXPECT_GT(r.screen.rfind("\x1b[?1036r"), r.screen.rfind("ready"));
      if (c.child) {
        EXPECT_LT(r.screen.find("\x1b[?1036r"), r.screen.find("child"));
      }
    }
    if (!c.signal) {
      EXPECT_EQ(r.report, "ready\nK01 BRK ");
    }
  }
}

// Keypad-transmit mode (smkx) is set when the terminal is taken over and
// reset (rmkx) on every way out, as curses programs do: the end, a signal, a
// child program. In it st sends the strings of its terminfo entry for Insert,
// Delete and Shift+Home (without it: ESC [ 4 h, ESC [ P, ESC [ 2 J).
TEST(TtyTerminal, KeypadTransmitModeOnEveryWayOut) {
  constexpr std::string_view kSmkx = "\x1b[?1h\x1b=", kRmkx = "\x1b[?1l\x1b>";
  struct Case {
    const char* term;
    int signal;  // 0: the break ends the run
    bool child;  // a child program runs in between
    int entered;
  } cases[] = {{"xterm", 0, false, 1}, {"xterm", SIGTERM, false, 1}, {"xterm", 0, true, 2}, {"st", 0, false, 1},
               {"screen", SIGHUP, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.signal ? " signal" : "") + (c.child ? " child" : ""));
    if (std::string_view(c.term) == "st" && !std::filesystem::exists("/usr/share/terminfo/s/st") &&
        !std::filesystem::exists("/lib/terminfo/s/st"))
      continue;  // st's entry comes with ncurses-term
    auto r = run_to_a_way_out(c.term, c.signal, c.child, "\x1b[2~\x1b[3~\x1b[1;2H\x03");  // Insert, Delete, Shift+Home
    EXPECT_EQ(r.status, c.signal ? 128 + c.signal : 0) << r.report;
    EXPECT_EQ(count_of(r.screen, kSmkx), c.entered);
    EXPECT_EQ(count_of(r.screen, kRmkx), c.entered);
    // Set before the first frame, reset after the last one and before the child's output.
    EXPECT_LT(r.screen.find(kSmkx), r.screen.find("x"));
    EXPECT_GT(r.screen.rfind(kRmkx), r.screen.rfind("ready"));
    if (c.child) {
      EXPECT_LT(r.screen.find(kRmkx), r.screen.find("child"));
    }
    if (!c.signal) {
      EXPECT_EQ(r.report, "ready\nK17 K18 K1f BRK ");
    }
  }
}

// A child program's screen: what the program drew last (zeb's F10 banner)
// goes onto the normal screen from its top, after the alternate screen is
// left and the normal screen cleared, and before the child's output; a
// blank screen is neither printed nor cleared.
TEST(TtyTerminal, TheLastScreenGoesToTheTopOfTheClearedNormalScreen) {
  for (const bool banner : {true, false}) {
    SCOPED_TRACE(banner ? "banner" : "blank");
    auto body = [&](int report) {
      return events_after(report, [&](Console& con) {
        if (banner) {
          con.cursor_to(1, 1);
          con.write_text("BANNER ONE");
          con.cursor_to(1, 2);
          con.write_text("BANNER TWO");
        }
        con.render();
        con.terminal().suspend(con);
        std::printf("child\n");
        std::fflush(stdout);
        con.terminal().resume(con);
      });
    };
    auto r = run_on_pty(body,
                        [&](int master, pid_t, int fd, std::string& report, std::string& screen) {
                          ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
                          type(master, "\x03");
                        },
                        "xterm");
    const std::string leave = "\x1b[?1049l", clear = "\x1b[H\x1b[2J";
    const size_t left = r.screen.find(leave), child = r.screen.find("child");
    ASSERT_NE(left, std::string::npos) << r.screen;
    ASSERT_NE(child, std::string::npos) << r.screen;
    const size_t cleared = r.screen.find(clear, left);
    if (banner) {
      ASSERT_NE(cleared, std::string::npos);
      const size_t one = r.screen.find("BANNER ONE", cleared);
      EXPECT_LT(one, r.screen.find("BANNER TWO", one));
      EXPECT_LT(r.screen.find("BANNER TWO", one), child);
    } else {
      EXPECT_TRUE(cleared == std::string::npos || cleared > child) << "a blank screen cleared the normal one";
    }
  }
}

// What a screen with wide characters, box pieces and their erasing sends:
// never ECH or EL1 (which mlterm mishandles on lines with wide characters),
// and read back by a terminal of either kind it is the model's screen.
TEST(TtyTerminal, ErasesWithoutEchOrEl1) {
  for (const char* kind : {"narrow", "wide"}) {
    SCOPED_TRACE(kind);
    auto body = [&](int report) {
      setenv(kAmbiguousWidthVariable, kind, 1);
      int status = 0;
      {
        TtyTerminal term("t");
        Console con(term);
        try {
          for (int y = 2; y <= 8; ++y) {
            con.cursor_to(1, y);
            con.write_text("\x86\xA4\x8A\xBF\x8E\x9A abc \x81\xA6\x82\xA0\x86\xA4 0123456789");  // │漢字 abc ※あ│ ...
          }
          con.render();
          con.text_window(3, 3, 12, 6);
          con.window_clear();
          con.cursor_to(5, 7);
          con.write_text("\x1b[K");
          con.cursor_to(9, 8);
          con.write_text("X");
          con.render();
          CellDisplay display(std::string_view(kind) == "wide");
          for (int y = 1; y <= kLines; ++y) say(report, display.line_utf8(con, y) + "\n");
          say(report, "done\n");
          term.wait_input(con);
        } catch (const ProgramExit& e) {
          status = e.status;
        }
      }
      return status;
    };
    auto r = run_on_pty(body, [](int master, pid_t, int fd, std::string& report, std::string& screen) {
      ASSERT_TRUE(wait_report(fd, report, "done\n", master, screen));
      type(master, "\x03");
    });
    EXPECT_EQ(r.status, 0);
    for (size_t i = r.screen.find("\x1b["); i != std::string::npos; i = r.screen.find("\x1b[", i + 1)) {
      size_t j = i + 2;
      while (j < r.screen.size() && (std::isdigit(static_cast<unsigned char>(r.screen[j])) || r.screen[j] == ';')) ++j;
      ASSERT_LT(j, r.screen.size());
      EXPECT_NE(r.screen[j], 'X') << "ECH at " << i;
      EXPECT_FALSE(r.screen[j] == 'K' && r.screen.substr(i, j - i) == "\x1b[1") << "EL1 at " << i;
    }
    test::VtScreen vt(80, 25, std::string_view(kind) == "wide");
    vt.feed(r.screen.substr(0, r.screen.rfind("\x1b[?1049l")));
    std::string lines;
    for (int y = 1; y <= kLines; ++y) lines += vt.line(y) + "\n";
    EXPECT_EQ(lines + "done\n", r.report);
  }
}

// A locale of a legacy encoding, made with localedef in a private LOCPATH.
class LegacyLocales {
 public:
  LegacyLocales() {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0) {
      missing_ = "localedef is not installed";
      return;
    }
    for (const char* f : {"/usr/share/i18n/charmaps/EUC-JP.gz", "/usr/share/i18n/charmaps/SHIFT_JIS.gz",
                          "/usr/share/i18n/locales/ja_JP"})
      if (!std::filesystem::exists(f)) {
        missing_ = std::string(f) + " is missing";
        return;
      }
    char tmpl[] = "/tmp/tavzeb-locales-XXXXXX";
    if (!mkdtemp(tmpl)) {
      missing_ = "no temporary directory";
      return;
    }
    dir_ = tmpl;
    // Shift-JIS is not ASCII-compatible by glibc's rules: -c makes it anyway.
    const std::string make = "localedef -c -i ja_JP -f EUC-JP " + dir_ + "/ja_JP.eucJP >/dev/null 2>&1; "
                             "localedef -c -i ja_JP -f SHIFT_JIS " + dir_ + "/ja_JP.SJIS >/dev/null 2>&1; true";
    (void)std::system(make.c_str());
    for (const char* l : {"ja_JP.eucJP", "ja_JP.SJIS"})
      if (!std::filesystem::exists(dir_ + "/" + l)) missing_ = std::string("localedef could not make ") + l;
  }
  ~LegacyLocales() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  const std::string& missing() const { return missing_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, missing_;
};

// Under ja_JP.eucJP and ja_JP.SJIS the screens are written in the locale's
// encoding (box pieces as JIS row 8, the NEC circled one that the encoding
// lacks as the stand-in), the width question is asked with U+2500 in it and
// a terminal that does not answer is of the wide kind (one glyph per box
// piece, as a terminal native to the encoding draws them), one forced
// narrow (an xterm behind luit) gets a narrow glyph per cell with a cup
// after each; keys typed in the encoding reach the program as Shift-JIS,
// and a run that never takes the terminal over prints its text in it.
TEST(TtyTerminal, ScreensAndKeysInTheLocalesEncoding) {
  LegacyLocales locales;
  if (!locales.missing().empty()) GTEST_SKIP() << locales.missing();
  struct Case {
    const char* locale;
    std::string typed;  // あ, ｱ in the encoding
    std::string kanji, box, standin, printed, question, narrow_box;
  } cases[] = {
      {"ja_JP.eucJP", "\xA4\xA2\x8E\xB1", "\xB4\xC1\xBB\xFA", "\xA8\xA3\xA8\xA1\xA8\xA4", "\xA2\xAE", "\xA4\xA2 end\n",
       "\x1b[H\xA8\xA1\x1b[6n", "\xA8\xA3\x1b[3;2H\xA8\xA1\x1b[3;3H\xA8\xA1"},
      {"ja_JP.SJIS", "\x82\xA0\xB1", "\x8A\xBF\x8E\x9A", "\x84\xA1\x84\x9F\x84\xA2", "\x81\xAC", "\x82\xA0 end\n",
       "\x1b[H\x84\x9F\x1b[6n", "\x84\xA1\x1b[3;2H\x84\x9F\x1b[3;3H\x84\x9F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    auto in_locale = [&] {
      setenv("LOCPATH", locales.dir().c_str(), 1);
      setenv("LC_ALL", c.locale, 1);
      unsetenv(kAmbiguousWidthVariable);
    };
    auto r = run_on_pty(
        [&](int report) {
          in_locale();
          return events_after(report, [](Console& con) {
            con.cursor_to(1, 1);
            con.write_text("\x8A\xBF\x8E\x9A");  // 漢字
            con.cursor_to(1, 2);
            con.direct_write("\x86\xAE\x86\xA2\x86\xB2");  // ┌─┐
            con.cursor_to(1, 3);
            con.write_text("\x87\x40");  // ①
            con.cursor_to(1, 5);
          });
        },
        [&](int master, pid_t, int fd, std::string& report, std::string& screen) {
          ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
          type(master, c.typed + "\x03");
        });
    EXPECT_EQ(r.status, 0) << r.report;
    EXPECT_EQ(r.report, "ready\nB82 Ba0 Bb1 BRK ");
    EXPECT_NE(r.screen.find(c.kanji), std::string::npos);
    EXPECT_NE(r.screen.find(c.box), std::string::npos);
    EXPECT_NE(r.screen.find("\x1b[7m" + c.standin), std::string::npos);
    EXPECT_EQ(r.screen.find("\xE6\xBC\xA2"), std::string::npos) << "UTF-8 on the screen";
    EXPECT_NE(r.screen.find(c.question), std::string::npos) << "the width question in the encoding";

    auto narrow = run_on_pty(
        [&](int report) {
          in_locale();
          setenv(kAmbiguousWidthVariable, "narrow", 1);
          return events_after(report, [](Console& con) {
            con.cursor_to(1, 3);
            con.direct_write("\x86\xAE\x86\xA2\x86\xB2");  // ┌─┐
            con.cursor_to(1, 5);
          });
        },
        [&](int master, pid_t, int fd, std::string& report, std::string& screen) {
          ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
          type(master, "\x03");
        });
    EXPECT_NE(narrow.screen.find(c.narrow_box), std::string::npos) << "narrow glyphs, a cup after each";
    EXPECT_EQ(narrow.screen.find("\x1b[6n"), std::string::npos) << "asked though forced";

    auto text = run_on_pty(
        [&](int report) {
          in_locale();
          say(report, printed_by_text_run([](Console& con) { con.write_text("\x82\xA0 end"); }));
          return 0;
        },
        [](int, pid_t, int, std::string&, std::string&) {});
    EXPECT_EQ(text.report, c.printed);
  }
}

// The characters whose Unicode forms part the two encodings (CP932's
// U+FF5E "～" is JIS X 0212's tilde in EUC-JP, missing in glibc's
// Shift-JIS), written on the real terminal under each locale: every one
// goes out as its own JIS code, none as a stand-in.
TEST(TtyTerminal, ShiftJisCharactersKeepTheirCodeInTheLocalesEncoding) {
  LegacyLocales locales;
  if (!locales.missing().empty()) GTEST_SKIP() << locales.missing();
  struct Case {
    const char* locale;
    std::string codes;  // ～∥－￠￡￢ in the encoding
  } cases[] = {
      {"ja_JP.eucJP", "\xA1\xC1\xA1\xC2\xA1\xDD\xA1\xF1\xA1\xF2\xA2\xCC"},
      {"ja_JP.SJIS", "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    auto r = run_on_pty(
        [&](int report) {
          setenv("LOCPATH", locales.dir().c_str(), 1);
          setenv("LC_ALL", c.locale, 1);
          unsetenv(kAmbiguousWidthVariable);
          return events_after(report, [](Console& con) {
            con.cursor_to(3, 4);
            con.write_text("\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA");
          });
        },
        [&](int master, pid_t, int fd, std::string& report, std::string& screen) {
          ASSERT_TRUE(wait_report(fd, report, "ready\n", master, screen));
          type(master, "\x03");
        });
    EXPECT_EQ(r.status, 0) << r.report;
    EXPECT_NE(r.screen.find("\x1b[4;3H" + c.codes), std::string::npos) << testing::PrintToString(r.screen);
    EXPECT_EQ(r.screen.find("\x8F\xA2\xB7"), std::string::npos) << "JIS X 0212's tilde";
    EXPECT_EQ(r.screen.find("\x1b[7m"), std::string::npos) << "a stand-in";
  }
}

}  // namespace
}  // namespace kit
