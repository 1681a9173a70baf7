// The real terminal: ncursesw and terminfo. It shows the console's cell model
// (only the cells that changed, at most one frame per ~16 ms while the program
// is busy, always before it waits), decodes host keys into key numbers and
// Shift-JIS bytes, turns SIGTERM and SIGHUP into a clean exit, and hands the
// terminal to child programs. Nothing of curses leaks out of curses.cpp.
#pragma once

#include <memory>
#include <string>

#include "common/terminal/terminal.hpp"

namespace kit {

class CursesTerminal : public Terminal {
 public:
  // program names the program in messages ("tav: needs a terminal: ...").
  // Nothing happens to the terminal until the first render, poll_input,
  // wait_input or sleep_ms: a run that only prints text never takes it over.
  explicit CursesTerminal(std::string program);
  // Gives the terminal back in its normal state, whatever way the program ends.
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Taking the terminal over throws ProgramExit{2, "<program>: needs a
  // terminal: ..."} when standard input or output is not a terminal or TERM
  // names no known terminal. A SIGTERM, SIGHUP (or SIGINT, SIGQUIT sent from
  // outside) throws ProgramExit{128 + signal, ""} from the next call.
  void render(const Console& console) override;
  InputEvent poll_input(const Console& console) override;
  InputEvent wait_input(const Console& console) override;
  // True when the frame interval has passed since the last frame.
  bool frame_due(const Console& console) override;
  void sleep_ms(const Console& console, int ms) override;
  void suspend(const Console& console) override;
  void resume(const Console& console) override;
  // Process-wide flags, set by the signal handlers: the terminal's doorbell
  // (input arrived), SIGTERM, SIGHUP, a resize, and the frame timer.
  const TerminalFlags* flags() const override;

  // The end of the program: gives the terminal back; if it was never taken
  // over, prints the model's text on standard output instead (trailing blanks
  // and blank lines dropped), so that what the program drew stays readable.
  void finish(const Console& console);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
