// The input watcher: the keyboard and the wake-up pipe of a terminal
// session. It reads what arrives (waiting no longer than asked), decodes it
// into events (the key decoder, the start-up width question's answer taken
// out), and keeps them queued. Its doorbell is a descriptor of its own on the
// terminal with O_ASYNC: the driver signals as input arrives, so the busy
// path only reads a flag (signal_board::look).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "common/console/terminal.hpp"
#include "common/text/encoding.hpp"
#include "common/terminal/key_decoder.hpp"
#include "common/terminal/width_probe.hpp"

namespace kit {

class TerminalSession;

// What came through the wake-up pipe besides the signals that end the
// program (which the session throws for).
struct WakeReasons {
  bool resized = false;    // SIGWINCH
  bool continued = false;  // SIGCONT
  bool stop = false;       // SIGTSTP
  bool any() const { return resized || continued || stop; }
  void add(const WakeReasons& o) {
    resized |= o.resized;
    continued |= o.continued;
    stop |= o.stop;
  }
};

// What input brought besides keys: the start-up width question settled
// (the terminal's kind, true for wide), once, when it did.
struct InputNews {
  WakeReasons wake;
  std::optional<bool> ambiguous_wide;
};

class InputWatcher {
 public:
  explicit InputWatcher(std::string program) : program_(std::move(program)) {}
  ~InputWatcher() { stop(); }
  InputWatcher(const InputWatcher&) = delete;
  InputWatcher& operator=(const InputWatcher&) = delete;

  // Starts watching the session's terminal: the terminfo key strings added
  // to the decoder, typed characters read in encoding, the doorbell rung.
  void start(const TerminalSession& session, TextEncoding encoding);
  void stop();

  // Asks the terminal whether it draws ambiguous-width characters two
  // columns wide, with U+2500 in the encoding's bytes, and returns at once:
  // the answer is taken out of the input as it comes (read), and read
  // reports the kind once the question has settled. Without a clear answer
  // by the probe's deadline (none, or a move of neither one nor two
  // columns) the kind is wide_without_answer, which is also the kind to
  // draw with until then.
  void ask_width(const TerminalSession& session, std::string_view box_piece, bool wide_without_answer);

  bool has_doorbell() const { return doorbell_ >= 0; }
  // The doorbell's signal on (we read the keyboard) or off (a child does).
  void ring(bool on);

  // Waits up to timeout_ms (0: just looks, -1: no limit) for keys or a
  // signal, and decodes what arrived. Throws ProgramExit for a signal that
  // ends the program and when the terminal is gone.
  InputNews read(const TerminalSession& session, int timeout_ms);
  // Reads back what the signal handlers wrote into the wake-up pipe.
  WakeReasons drain_wake(const TerminalSession& session);

  // When the input must be looked at again although nothing arrives: a lone
  // Esc's time-out, the end of the width question's late window.
  std::optional<int64_t> next_deadline() const;

  // Keys typed while the screen cannot be seen are thrown away (the break
  // still comes through).
  void set_dropping(bool drop) { dropping_ = drop; }
  bool has_events() const { return !events_.empty(); }
  InputEvent pop();

 private:
  void collect();
  std::optional<bool> settle_width();

  std::string program_;
  KeyDecoder decoder_;
  // The start-up question, while its answer may still arrive (a late answer
  // must never become keys).
  std::optional<WidthProbe> probe_;
  bool width_pending_ = false;       // the question asked, its kind not yet reported
  bool wide_without_answer_ = false;
  std::deque<InputEvent> events_;
  int doorbell_ = -1;
  bool dropping_ = false;
};

// The precise clock (ms), for the key decoder and timed waits.
int64_t monotonic_ms();
// The cheap clock (no system call, a few ms coarse), for the busy path.
int64_t coarse_ms();

}  // namespace kit
