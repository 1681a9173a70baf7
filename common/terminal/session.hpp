// The terminal session: taking the terminal over and giving it back. Its
// terminfo entry read once (the renderer's control strings), raw modes, the
// alternate screen, Alt sending ESC in xterm, the signals that end the
// program, stop it or change the terminal, and the hand-over to a child
// program. Every way out gives the terminal back as it was.
//
// The only process-wide state is what a signal handler must reach: the
// number of a signal that ends the program, the write end of the wake-up
// pipe, and the flags the console reads inline (SignalBoard).
#pragma once

#include <termios.h>

#include <atomic>
#include <csignal>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/console/terminal.hpp"
#include "common/terminal/renderer.hpp"

namespace kit {

// What the signal handlers leave for the program.
namespace signal_board {
// The flags the console reads inline (attention, frame).
TerminalFlags& flags();
// Set when input or a signal arrived: the next poll looks at the keyboard
// and the pipe. exchange(0) by the poll that looks.
std::atomic<int>& look();
// The signal that ends the program, 0 while none came.
int exit_signal();
}  // namespace signal_board

// The signal the keyboard's doorbell rings with (see InputWatcher); SIGURG
// does nothing to a process without a handler.
constexpr int kDoorbellSignal = SIGURG;
// The frame timer's signal (see TtyTerminal).
constexpr int kTickSignal = SIGALRM;

class TerminalSession {
 public:
  explicit TerminalSession(std::string program) : program_(std::move(program)) {}
  ~TerminalSession() { close(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Takes the terminal over: checks that it is one and what it can do
  // (throws ProgramExit{2, "<program>: needs a terminal: ..."}), installs
  // the handlers, raw modes, the alternate screen and Alt as ESC.
  void open();
  // Gives it back (idempotent): the screen, the modes, the handlers.
  void close();
  bool is_open() const { return open_; }
  bool handed_over() const { return handed_over_; }

  const TerminalCaps& caps() const { return caps_; }
  // The read end of the wake-up pipe: each signal that ends the program,
  // stops it or changes the terminal writes its number into it.
  int wake_fd() const { return wake_read_; }
  // Whether the frame timer's handler is installed (else the clock decides).
  bool ticking() const { return ticking_; }
  bool doorbell_installed() const { return doorbell_installed_; }
  // Throws ProgramExit{128 + n} once a signal n that ends the program came.
  void check_signal() const;

  // Writes all of bytes to the terminal.
  void write(std::string_view bytes) const;
  // The bytes that enter the program's screen (alternate screen, Alt as
  // ESC) and leave it (attributes off, cursor on, normal screen, Alt as it
  // was), beside what the renderer sends.
  // save: the state of Alt is saved first (not again after a stop the
  // program did not see, which kept the saved state).
  std::string enter_bytes(bool save) const;
  std::string leave_bytes() const;
  // The key strings of the terminfo entry: (capability name, string).
  const std::vector<std::pair<std::string, std::string>>& terminfo_keys() const { return keys_; }

  // Gives the terminal to a child program: the shell's modes, the normal
  // screen; Ctrl-C and Ctrl-\ go to the child only. take_back undoes it.
  void hand_over();
  void take_back();
  // The program was asked to stop (SIGTSTP): the terminal given back, the
  // process stopped; taken over again once it continues.
  void stop_self();
  // Back from a stop the program did not see coming (SIGSTOP): the shell may
  // have reset the modes and the screen.
  void after_continue();

 private:
  void install_signals();
  void restore_signals();
  void set_child_signals(bool child);
  void raw_modes() const;

  std::string program_;
  bool open_ = false;
  bool handed_over_ = false;
  bool meta_escape_ = false;  // Alt as ESC was asked for (xterm)
  TerminalCaps caps_;
  std::vector<std::pair<std::string, std::string>> keys_;
  termios saved_modes_{};
  int wake_read_ = -1, wake_write_ = -1;
  static constexpr int kSignalCount = 9;
  struct sigaction saved_actions_[kSignalCount]{};
  bool installed_[kSignalCount]{};
  bool ticking_ = false;
  bool doorbell_installed_ = false;
};

}  // namespace kit
