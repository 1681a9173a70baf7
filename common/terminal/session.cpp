#include "common/terminal/session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/console/console.hpp"
#include "common/terminal/key_decoder.hpp"
#include "common/terminal/terminfo.hpp"

namespace kit {
namespace {

// Process-wide signal state. A signal handler may only store into a
// sig_atomic_t or a lock-free atomic and write() to a pipe, so these cannot
// live in the session object: the number of a signal that ends the program,
// the write end of the pipe that wakes a blocked poll(), and the flags the
// console reads inline. Each signal that ends the program, stops it or
// changes the terminal writes its number into the pipe.
volatile sig_atomic_t g_exit_signal = 0;
volatile sig_atomic_t g_wake_fd = -1;
TerminalFlags g_flags;
std::atomic<int> g_look{1};

extern "C" void on_signal(int signo) {
  const int saved = errno;
  if (signo == kTickSignal) {
    g_flags.frame.store(1);
    g_flags.attention.store(1);
    errno = saved;
    return;
  }
  if (signo != kDoorbellSignal && signo != SIGWINCH && signo != SIGCONT && signo != SIGTSTP) g_exit_signal = signo;
  g_look.store(1);
  g_flags.attention.store(1);
  if (g_wake_fd >= 0 && signo != kDoorbellSignal) {
    auto b = static_cast<unsigned char>(signo);
    ssize_t r = ::write(g_wake_fd, &b, 1);
    (void)r;  // a full pipe already holds a wake-up
  }
  errno = saved;
}

// While a child program runs, Ctrl-C and Ctrl-\ are meant for the child; the
// terminal's driver sends them to us as well. A handler that does nothing
// (rather than SIG_IGN) is reset to the default in the child by exec.
extern "C" void on_signal_for_child(int) {}

// Signals that end the program cleanly, the three that only wake it (a
// resize, a continue, a request to stop), the frame timer's and the
// keyboard's doorbell.
constexpr int kHandledSignals[] = {SIGTERM, SIGHUP,  SIGINT,      SIGQUIT,        SIGWINCH,
                                   SIGCONT, SIGTSTP, kTickSignal, kDoorbellSignal};
static_assert(std::size(kHandledSignals) == 9);
// Installed even where the caller ignores them.
bool always_handled(int signo) {
  return signo == SIGTERM || signo == SIGWINCH || signo == SIGCONT || signo == kTickSignal ||
         signo == kDoorbellSignal;
}

// xterm's metaSendsEscape (DECSET 1036): Alt+key as ESC and the key. Its
// state is saved (XTSAVE) before it is set and given back (XTRESTORE) on
// every way out, so the user's own setting survives. Only terminals that
// call themselves xterm are asked: elsewhere CSI ? Pm s and r may mean
// something else (the Linux console's r sets the scrolling region).
constexpr std::string_view kSaveMeta = "\x1b[?1036s";
constexpr std::string_view kSetMeta = "\x1b[?1036h";
constexpr std::string_view kRestoreMeta = "\x1b[?1036r";

}  // namespace

namespace signal_board {
TerminalFlags& flags() { return g_flags; }
std::atomic<int>& look() { return g_look; }
int exit_signal() { return g_exit_signal; }
}  // namespace signal_board

void TerminalSession::open() {
  if (open_) return;
  const std::string needs = program_ + ": needs a terminal: ";
  if (!isatty(STDIN_FILENO)) throw ProgramExit{2, needs + "standard input is not a terminal"};
  if (!isatty(STDOUT_FILENO)) throw ProgramExit{2, needs + "standard output is not a terminal"};
  const char* term = std::getenv("TERM");
  if (!term || !*term) throw ProgramExit{2, needs + "TERM is not set"};
  TerminfoEntry entry;
  if (!read_terminfo(term, terminfo_key_capabilities(), entry))
    throw ProgramExit{2, needs + "unknown terminal type \"" + term + "\""};
  // A terminal that cannot address the cursor (TERM=dumb) cannot show a screen.
  if (!entry.can_address) throw ProgramExit{2, needs + "terminal type \"" + term + "\" cannot move the cursor"};
  if (tcgetattr(STDIN_FILENO, &saved_modes_) != 0) throw ProgramExit{2, needs + std::strerror(errno)};
  caps_ = std::move(entry.caps);
  keys_ = std::move(entry.keys);
  meta_escape_ = std::strncmp(term, "xterm", 5) == 0;

  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw ProgramExit{2, program_ + ": " + std::strerror(errno)};
  wake_read_ = fds[0];
  wake_write_ = fds[1];
  install_signals();
  raw_modes();
  open_ = true;
  handed_over_ = false;
  write(enter_bytes(true));
}

void TerminalSession::close() {
  if (!open_) return;
  if (!handed_over_) {
    write(leave_bytes());
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
  }
  restore_signals();
  open_ = handed_over_ = false;
  g_exit_signal = 0;
  g_flags.attention.store(1);
  g_flags.frame.store(1);
  g_look.store(1);
}

void TerminalSession::check_signal() const {
  if (g_exit_signal) throw ProgramExit{128 + g_exit_signal, ""};
}

void TerminalSession::write(std::string_view bytes) const {
  for (size_t put = 0; put < bytes.size();) {
    const ssize_t w = ::write(STDOUT_FILENO, bytes.data() + put, bytes.size() - put);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {  // someone made the terminal non-blocking: wait until it takes more
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
      return;
    }
    if (w <= 0) return;  // the terminal is gone: the next read says so
    put += static_cast<size_t>(w);
  }
}

std::string TerminalSession::enter_bytes(bool save) const {
  std::string out;
  if (meta_escape_) {
    if (save) out += kSaveMeta;
    out += kSetMeta;
  }
  out += caps_.enter_screen;
  // Keypad-transmit mode, as curses programs set it: the keys then send the
  // strings the terminfo entry lists (st, for one, sends ESC [ P for Delete
  // and ESC [ 4 h for Insert without it).
  out += caps_.keypad_xmit;
  return out;
}

std::string TerminalSession::leave_bytes() const {
  std::string out = caps_.exit_attributes + caps_.cursor_normal + caps_.keypad_local;
  // Without an alternate screen the program's screen is cleared instead.
  out += caps_.leave_screen.empty() ? caps_.clear_screen : caps_.leave_screen;
  if (meta_escape_) out += kRestoreMeta;
  return out;
}

// Raw keys: no line editing, no echo, no signals from keys (Ctrl-C arrives
// as a byte and is the break), CR as it is, all eight bits.
void TerminalSession::raw_modes() const {
  termios t = saved_modes_;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &t);
}

void TerminalSession::hand_over() {
  if (!open_ || handed_over_) return;
  write(leave_bytes());
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
  set_child_signals(true);
  handed_over_ = true;
}

void TerminalSession::take_back() {
  if (!open_ || !handed_over_) return;
  set_child_signals(false);
  handed_over_ = false;
  raw_modes();
  write(enter_bytes(true));
}

void TerminalSession::stop_self() {
  if (!open_ || handed_over_) return;
  write(leave_bytes());
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
  // SIGSTOP, not the default action of SIGTSTP: that is discarded in an
  // orphaned process group (a program started by a daemon, or in its own
  // session), which would leave us running on a terminal given back.
  raise(SIGSTOP);
  raw_modes();
  write(enter_bytes(true));
}

void TerminalSession::after_continue() {
  if (!open_ || handed_over_) return;
  raw_modes();
  write(enter_bytes(false));
}

void TerminalSession::install_signals() {
  g_exit_signal = 0;
  g_wake_fd = wake_write_;
  for (int i = 0; i < kSignalCount; ++i) {
    const int signo = kHandledSignals[i];
    struct sigaction now {};
    sigaction(signo, nullptr, &now);
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (now.sa_handler == SIG_IGN && !always_handled(signo)) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // file operations elsewhere need not see EINTR
    installed_[i] = sigaction(signo, &sa, &saved_actions_[i]) == 0;
    if (signo == kTickSignal) ticking_ = installed_[i];
    if (signo == kDoorbellSignal) doorbell_installed_ = installed_[i];
  }
}

void TerminalSession::restore_signals() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed_[i]) sigaction(kHandledSignals[i], &saved_actions_[i], nullptr);
    installed_[i] = false;
  }
  ticking_ = doorbell_installed_ = false;
  g_wake_fd = -1;
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
  wake_read_ = wake_write_ = -1;
}

// Lets Ctrl-C and Ctrl-\ go to a child program only (child) or end us again.
void TerminalSession::set_child_signals(bool child) {
  for (int i = 0; i < kSignalCount; ++i) {
    const int signo = kHandledSignals[i];
    if (!installed_[i] || (signo != SIGINT && signo != SIGQUIT)) continue;
    struct sigaction sa {};
    sa.sa_handler = child ? on_signal_for_child : on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(signo, &sa, nullptr);
  }
}

}  // namespace kit
