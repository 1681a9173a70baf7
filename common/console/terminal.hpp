// The one small interface between the console and a real or simulated
// terminal (the read-only view of the screen a backend is given is
// common/text/screen_view.hpp, the glyph mapping reads it too). It sits
// with the console that drives it: nothing in console/ knows the backends,
// and nothing above the console knows which backend runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "common/text/cells.hpp"
#include "common/text/screen_view.hpp"

namespace kit {

// One input event as the backend decoded it.
struct InputEvent {
  enum class Kind { none, key, bytes, brk };
  Kind kind = Kind::none;
  uint8_t key = 0;    // a KeyNumber when kind == key
  std::string bytes;  // Shift-JIS or control bytes when kind == bytes
};

// Two words a backend sets on its own, from its signal handlers (hence
// lock-free atomics), so that the console can answer key_pending and
// frame_due inline, without a call into the backend, while nothing happened.
struct TerminalFlags {
  // Nonzero while poll_input may have something to do: input arrived, a
  // signal came (break, SIGTERM, SIGHUP, a resize), a frame is due, a key
  // sequence waits for its time-out, or events are queued. While it is zero,
  // poll_input would return kind none.
  std::atomic<int> attention{1};
  // Nonzero when the frame interval has passed since the last frame: what
  // frame_due returns.
  std::atomic<int> frame{1};
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the model if it changed since the last frame.
  virtual void render(const ScreenView& screen) = 0;
  // Returns the next input event without blocking; kind none if there is none.
  // Called once per row of a long walk, so it must be cheap; a backend may
  // also show a frame from here when one is due.
  virtual InputEvent poll_input(const ScreenView& screen) = 0;
  // Shows the model, then blocks until an input event arrives.
  virtual InputEvent wait_input(const ScreenView& screen) = 0;
  // Whether a frame would be shown now. A long walk may leave rows that no
  // frame would show undrawn, provided it draws the row it stops on.
  virtual bool frame_due(const ScreenView&) { return true; }
  // A timed wait in milliseconds (instant on the headless backend).
  virtual void sleep_ms(const ScreenView& screen, int ms) = 0;
  // Gives the terminal to a child program and takes it back afterwards.
  // What the program drew last stays visible above the child's output.
  virtual void suspend(const ScreenView&) {}
  virtual void resume(const ScreenView&) {}
  // The backend's flags, or null: the console then calls poll_input on every
  // key_pending and frame_due on every frame_due (the headless backend, whose
  // key scripts count the polls).
  virtual const TerminalFlags* flags() const { return nullptr; }
};

}  // namespace kit
