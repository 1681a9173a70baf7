// The real terminal, on its terminfo entry. It shows the console's cell model
// through the renderer (only what changed, one write per frame, at most one
// frame per ~16 ms while the program is busy, always before it waits), in
// the locale's encoding; decodes host keys into key numbers and Shift-JIS
// bytes (input_watcher.*); turns SIGTERM and SIGHUP into a clean exit, and
// hands the terminal to child programs (session.*).
#pragma once

#include <memory>
#include <string>

#include "common/console/terminal.hpp"

namespace kit {

class TtyTerminal : public Terminal {
 public:
  // program names the program in messages ("tav: needs a terminal: ...").
  // Nothing happens to the terminal until the first render, poll_input,
  // wait_input or sleep_ms: a run that only prints text never takes it over.
  explicit TtyTerminal(std::string program);
  // Gives the terminal back in its normal state, whatever way the program ends.
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  // Taking the terminal over throws ProgramExit{2, "<program>: needs a
  // terminal: ..."} when standard input or output is not a terminal or TERM
  // names no known terminal. A SIGTERM, SIGHUP (or SIGINT, SIGQUIT sent from
  // outside) throws ProgramExit{128 + signal, ""} from the next call.
  void render(const ScreenView& screen) override;
  InputEvent poll_input(const ScreenView& screen) override;
  InputEvent wait_input(const ScreenView& screen) override;
  // True when the frame interval has passed since the last frame.
  bool frame_due(const ScreenView& screen) override;
  void sleep_ms(const ScreenView& screen, int ms) override;
  void suspend(const ScreenView& screen) override;
  void resume(const ScreenView& screen) override;
  // Process-wide flags, set by the signal handlers: the terminal's doorbell
  // (input arrived), SIGTERM, SIGHUP, a resize, and the frame timer.
  const TerminalFlags* flags() const override;

  // The end of the program: gives the terminal back; if it was never taken
  // over, prints the model's text on standard output instead, in the
  // locale's encoding (trailing blanks and blank lines dropped), so that
  // what the program drew stays readable.
  void finish(const ScreenView& screen);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
