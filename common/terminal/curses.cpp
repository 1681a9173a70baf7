#include "common/terminal/curses.hpp"

// curses.h defines macros with common names (clear, erase, move, refresh,
// timeout); it is included here only, after every other header.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <optional>
#include <vector>

#include "common/console/console.hpp"
#include "common/sjis.hpp"
#include "common/terminal/display.hpp"
#include "common/terminal/key_decoder.hpp"
#include "common/terminal/width_probe.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace kit {
namespace {

// Process-wide signal state. A signal handler may only store into a
// sig_atomic_t or a lock-free atomic and write() to a pipe, so these cannot
// live in the terminal object: the number of a signal that ends the program,
// the write end of the pipe that wakes a blocked poll(), and the flags the
// console reads inline. Each signal that ends the program or changes the
// terminal writes its number into the pipe; the terminal reads them back.
volatile sig_atomic_t g_exit_signal = 0;
int g_wake_fd = -1;
TerminalFlags g_flags;
// Set when input or a signal arrived: the next poll looks at the keyboard
// and the pipe. Cleared by the poll that looks.
std::atomic<int> g_look{1};

// The signal the keyboard's doorbell rings with. The terminal driver may send
// it to the whole foreground process group for a moment while it is set up
// (see start_doorbell); SIGURG does nothing to a process without a handler.
constexpr int kDoorbellSignal = SIGURG;
// The frame timer: one shot, 16 ms after each frame.
constexpr int kTickSignal = SIGALRM;

extern "C" void on_signal(int signo) {
  int saved = errno;
  if (signo == kTickSignal) {
    g_flags.frame.store(1);
    g_flags.attention.store(1);
    errno = saved;
    return;
  }
  if (signo != kDoorbellSignal && signo != SIGWINCH && signo != SIGCONT) g_exit_signal = signo;
  g_look.store(1);
  g_flags.attention.store(1);
  if (g_wake_fd >= 0 && signo != kDoorbellSignal) {
    auto b = static_cast<unsigned char>(signo);
    ssize_t r = write(g_wake_fd, &b, 1);
    (void)r;  // a full pipe already holds a wake-up
  }
  errno = saved;
}

// While a child program runs, Ctrl-C and Ctrl-\ are meant for the child; the
// terminal's driver sends them to us as well. A handler that does nothing
// (rather than SIG_IGN) is reset to the default in the child by exec.
extern "C" void on_signal_for_child(int) {}

// Signals that end the program cleanly, then the two that only wake it,
// then the frame timer's and the keyboard's doorbell.
constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGCONT, kTickSignal, kDoorbellSignal};
constexpr size_t kSignalCount = std::size(kHandledSignals);
// Installed even where the caller ignores them.
bool always_handled(int signo) {
  return signo == SIGTERM || signo == SIGWINCH || signo == SIGCONT || signo == kTickSignal ||
         signo == kDoorbellSignal;
}

constexpr int kFrameMs = 16;  // at most one frame per this while busy
// Without a doorbell (a terminal that cannot signal input), poll_input looks
// at the keyboard at most every kPollMs, and reads the clock only every
// kPollsPerClockRead calls (a row costs nanoseconds).
constexpr int kPollMs = 2;
constexpr int kPollsPerClockRead = 32;

// Starts the one-shot frame timer: kTickSignal in ms milliseconds.
void arm_tick(int ms) {
  itimerval it{};
  it.it_value.tv_sec = ms / 1000;
  it.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &it, nullptr);
}
void disarm_tick() {
  itimerval it{};
  setitimer(ITIMER_REAL, &it, nullptr);
}

int64_t clock_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
// The precise clock, for the key decoder and timed waits.
int64_t now_ms() { return clock_ms(CLOCK_MONOTONIC); }
// The cheap clock (no system call, a few ms coarse), for the busy path.
int64_t coarse_ms() { return clock_ms(CLOCK_MONOTONIC_COARSE); }

// Host key strings from terminfo, added to the decoder's own table so that an
// unusual terminal's keys are known as its description gives them.
struct TerminfoKey {
  const char* capability;
  HostKeyAction action;
};
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kf1", {true, kF1}},        {"kf2", {true, kF2}},     {"kf3", {true, kF3}},       {"kf4", {true, kF4}},
    {"kf5", {true, kF5}},        {"kf6", {true, kF6}},     {"kf7", {true, kF7}},       {"kf8", {true, kF8}},
    {"kf9", {true, kF9}},        {"kf10", {true, kF10}},   {"khome", {true, kHomeClr}}, {"kend", {true, kHelp}},
    {"kich1", {true, kIns}},     {"kdch1", {true, kDel}},  {"knp", {true, kRollUp}},   {"kpp", {true, kRollDown}},
    {"kcuu1", {true, kUp}},      {"kcud1", {true, kDown}}, {"kcub1", {true, kLeft}},   {"kcuf1", {true, kRight}},
    {"kHOM", {true, kShiftHomeClr}}, {"khlp", {true, kHelp}},
};

// The curses colour of each console colour number; 7 (white) is the
// terminal's own default pair, so normal text looks right on light and dark
// terminals alike.
constexpr short kCursesColour[7] = {COLOR_BLACK, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                                    COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN};

// ncursesw draws wide characters only in a UTF-8 locale. Programs run with
// LANG unset (ssh, containers) are common on UTF-8 terminals, so a locale
// whose character set is not UTF-8 is replaced by C.UTF-8 for LC_CTYPE.
void use_utf8_locale() {
  setlocale(LC_CTYPE, "");
  if (strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
}

}  // namespace

struct CursesTerminal::Impl {
  std::string program;
  bool started = false;
  bool suspended = false;
  SCREEN* screen = nullptr;
  int wake_read = -1, wake_write = -1;
  struct sigaction saved_actions[kSignalCount]{};
  bool installed[kSignalCount]{};
  // A second descriptor of the terminal, only to be told when input arrives
  // (O_ASYNC); -1 if the terminal cannot do it.
  int doorbell = -1;
  bool ticking = false;  // the frame timer's handler is installed

  KeyDecoder decoder;
  // The start-up question about ambiguous-width characters, while its
  // answer may still arrive (a late answer must never become keys).
  std::optional<WidthProbe> probe;
  CellDisplay display;
  std::deque<InputEvent> events;
  bool colours = false;

  // What the terminal shows now.
  std::array<Cell, kColumns * kLines> shown{};
  bool full_redraw = true;
  uint64_t shown_generation = 0;
  Pos shown_cursor{};
  bool shown_cursor_visible = false;
  int cursor_state = -1;  // curs_set value last set, -1 unknown
  bool too_small = false;
  int64_t last_frame = 0;  // coarse clock (without the frame timer)
  int64_t last_poll = 0;   // coarse clock (without a doorbell)
  int polls_to_clock = 0;  // poll_input calls left before the next clock read (without a doorbell)

  explicit Impl(std::string name) : program(std::move(name)) {}

  void start();
  void find_width_kind();
  void shutdown();
  void install_signals();
  void restore_signals();
  void set_child_signals(bool child);
  void start_doorbell();
  void ring_doorbell(bool on);
  void stop_doorbell();
  void frame_shown();
  void set_attention();
  [[noreturn]] void exit_on_signal();
  void check_signal() {
    if (g_exit_signal) exit_on_signal();
  }

  void read_input(int timeout_ms);
  void drain_wake();
  void resize();
  void collect();
  InputEvent pop();

  // When the input must be looked at again although nothing arrives: a
  // lone Esc's time-out, the end of the start-up question's late window.
  std::optional<int64_t> next_deadline() const {
    std::optional<int64_t> due = decoder.deadline();
    if (probe)
      if (auto p = probe->deadline(); p && (!due || *p < *due)) due = p;
    return due;
  }

  bool needs_frame(const Console& con) const {
    return full_redraw || con.generation() != shown_generation || con.cursor_visible() != shown_cursor_visible ||
           con.cursor_screen() != shown_cursor;
  }
  void draw(const Console& con);
  void draw_row(const Console& con, int y);
  void put(int y, int x, char32_t ch, uint8_t attr, bool standin, int width);
  void set_cursor(int state);
};

// ---- taking the terminal over and giving it back ---------------------------

// Takes the terminal over: raw keys, no echo, the alternate screen.
void CursesTerminal::Impl::start() {
  if (started) return;
  const std::string needs = program + ": needs a terminal: ";
  if (!isatty(STDIN_FILENO)) throw ProgramExit{2, needs + "standard input is not a terminal"};
  if (!isatty(STDOUT_FILENO)) throw ProgramExit{2, needs + "standard output is not a terminal"};
  const char* term = getenv("TERM");
  if (!term || !*term) throw ProgramExit{2, needs + "TERM is not set"};
  use_utf8_locale();

  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw ProgramExit{2, program + ": " + strerror(errno)};
  wake_read = fds[0];
  wake_write = fds[1];
  // Our handlers go in before newterm: ncurses installs its own for SIGINT,
  // SIGTERM and SIGWINCH only where it finds the default action.
  install_signals();

  // newterm, unlike initscr, returns null for an unknown terminal instead of
  // ending the process.
  screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    restore_signals();
    throw ProgramExit{2, needs + "unknown terminal type \"" + term + "\""};
  }
  set_term(screen);
  started = true;
  // A terminal that cannot address the cursor (TERM=dumb) cannot show a screen.
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<char*>(-1)) {
    shutdown();
    throw ProgramExit{2, needs + "terminal type \"" + term + "\" cannot move the cursor"};
  }
  raw();  // no signals from keys: Ctrl-C arrives as a byte and is the break
  noecho();
  nonl();
  typeahead(-1);  // we read the keyboard ourselves
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);

  if (has_colors() && start_color() == OK) {
    colours = true;
    bool defaults = use_default_colors() == OK;
    for (short n = 0; n < 7; ++n) init_pair(static_cast<short>(n + 1), kCursesColour[n], defaults ? -1 : COLOR_BLACK);
  }
  for (const auto& k : kTerminfoKeys) {
    char* s = tigetstr(const_cast<char*>(k.capability));
    if (s && s != reinterpret_cast<char*>(-1)) decoder.add_sequence(s, k.action);
  }
  full_redraw = true;
  cursor_state = -1;
  last_frame = last_poll = 0;
  find_width_kind();
  start_doorbell();
}

// Whether the terminal draws ambiguous-width characters (box pieces, "※")
// two columns wide: set by TAVZEB_AMBIGUOUS_WIDTH, else asked. The question
// is written before anything is drawn (curses redraws the whole screen
// after it); a terminal that gives no answer within the probe's time counts
// as narrow, and keys typed meanwhile go on to the key decoder.
void CursesTerminal::Impl::find_width_kind() {
  const WidthSetting setting = parse_width_setting(std::getenv(kAmbiguousWidthVariable));
  if (setting == WidthSetting::wide || setting == WidthSetting::narrow) {
    set_ambiguous_wide(setting == WidthSetting::wide);
    return;
  }
  refresh();  // the alternate screen, cleared, before the question
  std::fflush(stdout);
  const std::string_view request = WidthProbe::request();
  for (size_t put = 0; put < request.size();) {
    ssize_t w = write(STDOUT_FILENO, request.data() + put, request.size() - put);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    put += static_cast<size_t>(w);
  }
  probe.emplace(now_ms());
  while (!probe->done()) {
    const int64_t left = std::max<int64_t>(0, probe->deadline().value_or(now_ms()) - now_ms());
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) {
      char buf[256];
      const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got > 0) probe->feed(std::string_view(buf, static_cast<size_t>(got)), now_ms());
      else if (got == 0) break;
    } else if (n < 0 && errno != EINTR) {
      break;
    }
    probe->advance(now_ms());
    if (g_exit_signal) break;
  }
  set_ambiguous_wide(probe->width() == AmbiguousWidth::wide);
  decoder.feed(probe->take_other_input(), now_ms());
  if (!probe->filtering()) probe.reset();
  clearok(curscr, TRUE);  // the question was written behind curses' back
  full_redraw = true;
}

// Gives the terminal back in the state the shell expects.
void CursesTerminal::Impl::shutdown() {
  if (!started) return;
  stop_doorbell();
  if (ticking) disarm_tick();
  if (!suspended) {
    set_cursor(1);
    endwin();
  }
  delscreen(screen);
  screen = nullptr;
  started = suspended = false;
  probe.reset();
  set_ambiguous_wide(false);
  restore_signals();
  g_exit_signal = 0;
  g_flags.attention.store(1);
  g_flags.frame.store(1);
  g_look.store(1);
  fflush(stdout);
}

void CursesTerminal::Impl::install_signals() {
  g_exit_signal = 0;
  g_wake_fd = wake_write;
  for (size_t i = 0; i < kSignalCount; ++i) {
    int signo = kHandledSignals[i];
    struct sigaction now {};
    sigaction(signo, nullptr, &now);
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (now.sa_handler == SIG_IGN && !always_handled(signo)) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // file operations elsewhere need not see EINTR
    installed[i] = sigaction(signo, &sa, &saved_actions[i]) == 0;
    if (signo == kTickSignal) ticking = installed[i];
  }
}

void CursesTerminal::Impl::restore_signals() {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (installed[i]) sigaction(kHandledSignals[i], &saved_actions[i], nullptr);
    installed[i] = false;
  }
  ticking = false;
  g_wake_fd = -1;
  if (wake_read >= 0) close(wake_read);
  if (wake_write >= 0) close(wake_write);
  wake_read = wake_write = -1;
}

// Lets Ctrl-C and Ctrl-\ go to a child program only (child) or end us again.
void CursesTerminal::Impl::set_child_signals(bool child) {
  for (size_t i = 0; i < kSignalCount; ++i) {
    int signo = kHandledSignals[i];
    if (!installed[i] || (signo != SIGINT && signo != SIGQUIT)) continue;
    struct sigaction sa {};
    sa.sa_handler = child ? on_signal_for_child : on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(signo, &sa, nullptr);
  }
}

// The doorbell: a descriptor of our own on the terminal (its own open file,
// so that the flag never reaches the shell's descriptor, and closing it at
// the end, even by a crash, undoes it) with O_ASYNC, so that the driver
// signals us as input arrives. The poll in between only reads a flag.
void CursesTerminal::Impl::start_doorbell() {
  size_t i = std::find(std::begin(kHandledSignals), std::end(kHandledSignals), kDoorbellSignal) - kHandledSignals;
  if (!installed[i]) return;
  char name[256];
  int fd = -1;
  if (ttyname_r(STDIN_FILENO, name, sizeof name) == 0) fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = open("/proc/self/fd/0", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (fcntl(fd, F_SETSIG, kDoorbellSignal) != 0) {
    close(fd);
    return;
  }
  doorbell = fd;
  ring_doorbell(true);
  if (doorbell < 0) close(fd);
}

// Turns the doorbell's signal on (the program reads the keyboard) or off (a
// child program does).
void CursesTerminal::Impl::ring_doorbell(bool on) {
  if (doorbell < 0) return;
  int fl = fcntl(doorbell, F_GETFL);
  // Turning O_ASYNC on makes the terminal driver send the signal to the
  // terminal's foreground process group; F_SETOWN then narrows it to us.
  if (fl < 0 || fcntl(doorbell, F_SETFL, on ? fl | O_ASYNC : fl & ~O_ASYNC) != 0 ||
      (on && fcntl(doorbell, F_SETOWN, getpid()) != 0)) {
    doorbell = -1;  // keys are then looked for on the clock
    return;
  }
  // Input that came before the doorbell rang is looked for now.
  g_look.store(1);
  g_flags.attention.store(1);
}

void CursesTerminal::Impl::stop_doorbell() {
  if (doorbell >= 0) close(doorbell);
  doorbell = -1;
}

// A frame was shown: the next is due in kFrameMs, when the timer rings.
void CursesTerminal::Impl::frame_shown() {
  last_frame = coarse_ms();
  g_flags.frame.store(0);
  if (ticking) arm_tick(kFrameMs);
}

// Whether the console must ask poll_input again: events are queued, a key
// sequence waits for its time-out, a frame is due (it is drawn as soon as
// the model changed), or nothing tells us of input.
void CursesTerminal::Impl::set_attention() {
  if (doorbell < 0 || !ticking || !events.empty() || next_deadline() || g_flags.frame.load() != 0)
    g_flags.attention.store(1);
}

// Ends the program through ProgramExit, so that destructors close files and
// give the terminal back.
void CursesTerminal::Impl::exit_on_signal() { throw ProgramExit{128 + g_exit_signal, ""}; }

// ---- input -----------------------------------------------------------------

// Waits up to timeout_ms (0: just looks, -1: no limit) for keys or a signal,
// and decodes what arrived.
void CursesTerminal::Impl::read_input(int timeout_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_read, POLLIN, 0}};
  int n = poll(fds, 2, timeout_ms);
  if (n < 0 && errno != EINTR) throw ProgramExit{2, program + ": " + strerror(errno)};
  if (n > 0 && (fds[1].revents & POLLIN)) drain_wake();
  check_signal();
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buf[4096];
    ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      // A full buffer may have left bytes behind, which ring no bell again.
      if (got == static_cast<ssize_t>(sizeof buf)) g_look.store(1);
      std::string_view bytes(buf, static_cast<size_t>(got));
      std::string others;
      if (probe) {  // a late answer to the start-up question is taken out
        probe->feed(bytes, now_ms());
        others = probe->take_other_input();
        bytes = others;
      }
      decoder.feed(bytes, now_ms());
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal is gone (its window closed without a SIGHUP reaching
      // us): end as a hang-up would, rather than spin on an empty read.
      throw ProgramExit{128 + SIGHUP, ""};
    }
  }
  if (probe) {
    probe->advance(now_ms());
    decoder.feed(probe->take_other_input(), now_ms());
    if (!probe->filtering()) probe.reset();
  }
  decoder.advance(now_ms());
  collect();
}

// Reads back the signal numbers the handler wrote.
void CursesTerminal::Impl::drain_wake() {
  unsigned char buf[64];
  ssize_t got;
  while ((got = read(wake_read, buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (suspended) continue;  // resume redraws everything anyway
      if (buf[i] == SIGWINCH) resize();
      if (buf[i] == SIGCONT) {
        // Back from a stop: the shell may have reset the terminal meanwhile.
        reset_prog_mode();
        clearok(curscr, TRUE);
        full_redraw = true;
        cursor_state = -1;
      }
    }
  }
}

// Follows the terminal's new size; the next frame redraws everything.
void CursesTerminal::Impl::resize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  full_redraw = true;
}

// Turns decoded input into events: key numbers, bytes, typed characters as
// Shift-JIS (a character without a Shift-JIS form is dropped), the break.
void CursesTerminal::Impl::collect() {
  DecodedInput d;
  while (decoder.next(d)) {
    InputEvent ev;
    switch (d.kind) {
      case DecodedInput::Kind::key:
        ev.kind = InputEvent::Kind::key;
        ev.key = static_cast<uint8_t>(d.value);
        break;
      case DecodedInput::Kind::byte:
        ev.kind = InputEvent::Kind::bytes;
        ev.bytes.assign(1, static_cast<char>(d.value));
        break;
      case DecodedInput::Kind::codepoint:
        ev.kind = InputEvent::Kind::bytes;
        if (!sjis_from_codepoint(static_cast<char32_t>(d.value), ev.bytes)) continue;
        break;
      case DecodedInput::Kind::brk:
        ev.kind = InputEvent::Kind::brk;
        break;
    }
    // Keys typed while the screen cannot be seen are thrown away; the break
    // still works, so the user can always get out.
    if (too_small && ev.kind != InputEvent::Kind::brk) continue;
    events.push_back(std::move(ev));
  }
}

InputEvent CursesTerminal::Impl::pop() {
  if (events.empty()) return {};
  InputEvent ev = std::move(events.front());
  events.pop_front();
  return ev;
}

// ---- output ----------------------------------------------------------------

void CursesTerminal::Impl::set_cursor(int state) {
  if (state == cursor_state) return;
  curs_set(state);
  cursor_state = state;
}

// Puts one glyph of the given display width (1 or 2) at screen column x,
// line y (from 1).
void CursesTerminal::Impl::put(int y, int x, char32_t ch, uint8_t attr, bool standin, int width) {
  // The cell display chose the glyph by display_width, which counts as
  // curses does; a glyph of another width (a system without a UTF-8
  // character type) is drawn as a stand-in, so no column ever drifts.
  if (display_width(ch) != width) {
    ch = width == 2 ? U'〓' : U'?';
    standin = true;
    if (display_width(ch) != width) {  // no wide glyphs at all
      put(y, x, U'?', attr, true, 1);
      put(y, x + 1, U'?', attr, true, 1);
      return;
    }
  }
  const bool reverse = ((attr & kReverseBit) != 0) != standin;  // stand-ins stand out in reverse
  const short pair = colours && (attr & 7) != 7 ? static_cast<short>((attr & 7) + 1) : 0;
  wchar_t text[2] = {static_cast<wchar_t>(ch), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, reverse ? A_REVERSE : A_NORMAL, pair, nullptr);
  mvadd_wch(y - 1, x - 1, &cc);
}

// Draws line y of the model as CellDisplay shows it: a double-byte character
// over two columns, as one wide glyph or two narrow ones.
void CursesTerminal::Impl::draw_row(const Console& con, int y) {
  for (int x = 1, cells = 1; x <= kColumns; x += cells) {
    const uint8_t attr = con.cell(x, y).attr;
    const Glyph g = display.glyph_at(con, x, y, cells);
    if (cells == 2 && g.second) {
      put(y, x, g.first, attr, g.standin, 1);
      put(y, x + 1, g.second, attr, g.standin, 1);
    } else {
      put(y, x, g.first, attr, g.standin, cells);
    }
  }
}

// Shows the model: the rows that changed since the last frame, the cursor;
// or, on a terminal smaller than the console, a notice instead.
void CursesTerminal::Impl::draw(const Console& con) {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  if (rows < kLines || cols < kColumns) {
    if (!too_small || full_redraw) {
      erase();
      char msg[80];
      snprintf(msg, sizeof msg, "Terminal too small: %dx%d needed, now %dx%d", kColumns, kLines, cols, rows);
      mvaddstr(0, 0, msg);  // wraps on a terminal narrower than the notice, so the size stays readable
      set_cursor(0);
      refresh();
    }
    too_small = true;
    full_redraw = false;
    shown_generation = con.generation();
    frame_shown();
    return;
  }
  if (too_small) {
    too_small = false;
    full_redraw = true;
  }
  if (full_redraw) erase();  // beyond column 80 and line 25 stays blank
  const auto& cells = con.cells();
  for (int y = 1; y <= kLines; ++y) {
    auto first = cells.begin() + (y - 1) * kColumns;
    auto last = first + kColumns;
    auto mine = shown.begin() + (y - 1) * kColumns;
    if (!full_redraw && std::equal(first, last, mine)) continue;
    draw_row(con, y);
    std::copy(first, last, mine);
  }
  Pos at = con.cursor_screen();
  at.x = std::clamp(at.x, 1, kColumns);
  at.y = std::clamp(at.y, 1, kLines);
  move(at.y - 1, at.x - 1);
  set_cursor(con.cursor_visible() ? 1 : 0);
  refresh();
  full_redraw = false;
  shown_generation = con.generation();
  shown_cursor = con.cursor_screen();
  shown_cursor_visible = con.cursor_visible();
  frame_shown();
}

// ---- the Terminal interface ------------------------------------------------

CursesTerminal::CursesTerminal(std::string program) : impl_(std::make_unique<Impl>(std::move(program))) {}

CursesTerminal::~CursesTerminal() { impl_->shutdown(); }

void CursesTerminal::render(const Console& console) {
  impl_->start();
  impl_->check_signal();
  if (impl_->needs_frame(console)) impl_->draw(console);
}

// The busy path. The console calls it only while the flags ask for it (input
// or a signal arrived, a frame is due, events are queued); without a
// doorbell it is called once per row of a long walk, and then most calls
// only count, every 32nd reads the cheap clock.
InputEvent CursesTerminal::poll_input(const Console& console) {
  Impl& m = *impl_;
  const bool bell = m.doorbell >= 0;
  // Cleared before looking: whatever arrives from here on sets it again.
  if (m.started) g_flags.attention.store(0);
  if (m.started && !bell && m.events.empty() && --m.polls_to_clock > 0) {
    m.set_attention();
    return {};
  }
  m.polls_to_clock = kPollsPerClockRead;
  m.start();
  m.check_signal();
  if (m.events.empty()) {
    if (m.doorbell >= 0) {
      if (g_look.exchange(0) != 0) {
        m.read_input(0);
      } else if (auto due = m.next_deadline(); due && now_ms() >= *due) {
        m.read_input(0);  // a lone Esc, or bytes held for the start-up question, once their time is up
      }
    } else {
      int64_t now = coarse_ms();
      if (now - m.last_poll >= kPollMs) {
        m.last_poll = now;
        m.read_input(0);
      }
    }
    // Without the timer, the clock says when a frame is due.
    if (!m.ticking && coarse_ms() - m.last_frame >= kFrameMs) g_flags.frame.store(1);
    if (g_flags.frame.load() != 0 && m.needs_frame(console)) m.draw(console);
  }
  InputEvent ev = m.pop();
  m.set_attention();
  return ev;
}

bool CursesTerminal::frame_due(const Console&) { return !impl_->started || g_flags.frame.load() != 0; }

const TerminalFlags* CursesTerminal::flags() const { return &g_flags; }

InputEvent CursesTerminal::wait_input(const Console& console) {
  Impl& m = *impl_;
  m.start();
  for (;;) {
    m.check_signal();
    if (!m.events.empty()) {
      InputEvent ev = m.pop();
      m.set_attention();
      return ev;
    }
    if (m.needs_frame(console)) m.draw(console);
    int timeout = -1;
    if (auto due = m.next_deadline()) timeout = static_cast<int>(std::max<int64_t>(0, *due - now_ms()));
    m.read_input(timeout);
  }
}

// Waits ms milliseconds with the model on the screen. Keys typed meanwhile
// are decoded as they arrive (so that Esc and a digit typed one after the
// other stay two keys) and queued for the reads that follow.
void CursesTerminal::sleep_ms(const Console& console, int ms) {
  Impl& m = *impl_;
  m.start();
  m.check_signal();
  if (m.needs_frame(console)) m.draw(console);
  const int64_t end = now_ms() + std::max(ms, 0);
  for (int64_t left; (left = end - now_ms()) > 0;) {
    if (auto due = m.next_deadline()) left = std::clamp<int64_t>(*due - now_ms(), 0, left);
    m.read_input(static_cast<int>(left));
    if (m.full_redraw) m.draw(console);  // resized while waiting
  }
  m.set_attention();
}

// Prints the model's lines as UTF-8 on standard output: trailing blanks and
// trailing blank lines dropped, nothing at all for a blank screen.
static void print_model(CellDisplay& display, const Console& console) {
  std::vector<std::string> lines;
  for (int y = 1; y <= kLines; ++y) {
    std::string line = display.line_utf8(console, y);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (const auto& line : lines) {
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
  }
  fflush(stdout);
}

// Leaves curses mode for a child program: the shell's terminal modes, the
// normal screen, the cursor on. What the program drew last (a shell's banner)
// is printed there, so the child's output follows it as on the console; a
// cleared screen prints nothing.
void CursesTerminal::suspend(const Console& console) {
  Impl& m = *impl_;
  if (!m.started || m.suspended) return;
  def_prog_mode();
  m.set_cursor(1);
  endwin();
  print_model(m.display, console);
  m.suspended = true;
  m.ring_doorbell(false);  // the child reads the keyboard now
  if (m.ticking) disarm_tick();
  m.set_child_signals(true);
}

// Takes the terminal back after the child and redraws all of it.
void CursesTerminal::resume(const Console& console) {
  Impl& m = *impl_;
  if (!m.started || !m.suspended) return;
  m.set_child_signals(false);
  m.suspended = false;
  m.ring_doorbell(true);
  reset_prog_mode();
  m.resize();  // the child may have seen the window change size
  m.cursor_state = -1;
  m.drain_wake();
  m.check_signal();
  m.draw(console);
}

void CursesTerminal::finish(const Console& console) {
  Impl& m = *impl_;
  if (m.started) {
    m.shutdown();
    return;
  }
  print_model(m.display, console);
}

}  // namespace kit
