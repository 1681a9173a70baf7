// The start-up question "does this terminal draw East Asian ambiguous-width
// characters (box pieces, "※", "Ⅱ") two columns wide?", as plain functions
// over bytes. The probe writes one such character at the home position and
// asks for the cursor position; the terminal's answer (ESC [ row ; col R)
// says how far the cursor moved. Like the key decoder it does no I/O and reads
// no clock: the caller writes request(), feeds what it reads with the time of
// the read, and passes the time on while nothing comes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class AmbiguousWidth : uint8_t { narrow, wide };

// The environment variable that forces either kind: "wide" or "narrow"
// (letters in any case). Unset, empty or "auto" asks the terminal.
inline constexpr const char* kAmbiguousWidthVariable = "TAVZEB_AMBIGUOUS_WIDTH";

enum class WidthSetting : uint8_t {
  ask,      // unset, empty or "auto": probe the terminal
  narrow,   // forced narrow
  wide,     // forced wide
  invalid,  // any other value: probe the terminal, and say so
};

// The setting for the variable's value (nullptr when it is not set).
WidthSetting parse_width_setting(const char* value);

class WidthProbe {
 public:
  // How long the terminal has to answer. A local terminal answers within a
  // few milliseconds; 250 ms leaves room for an ssh link and is short enough
  // that a terminal that never answers (counted as narrow) costs little.
  static constexpr int64_t kTimeoutMs = 250;
  // How long after the deadline a late answer is still taken out of the input
  // instead of reaching the key decoder (where ESC [ 1 ; 3 R would be a key).
  static constexpr int64_t kLateMs = 2000;

  enum class Outcome : uint8_t {
    waiting,    // no answer yet, deadline not passed
    moved_one,  // the cursor moved one column: narrow
    moved_two,  // the cursor moved two columns: wide
    odd,        // an answer with another column (a terminal that ignored the
                // move or the character): narrow
    no_answer,  // nothing by the deadline: narrow
  };

  // The bytes to write: the cursor home, U+2500 in the terminal's encoding
  // (box_piece: UTF-8 unless given), the cursor position request, then the
  // first line erased and the cursor home again, so nothing of the probe is
  // left on the screen.
  static std::string request(std::string_view box_piece = "\xe2\x94\x80");

  // A probe whose request was written at now_ms.
  explicit WidthProbe(int64_t now_ms) : deadline_(now_ms + kTimeoutMs) {}

  // Takes bytes read at now_ms. Bytes read at the deadline still count; past
  // it the probe has settled as no_answer first.
  void feed(std::string_view bytes, int64_t now_ms);
  // Settles the probe as no_answer once now_ms reaches the deadline, and ends
  // the late window once that has passed.
  void advance(int64_t now_ms);

  bool done() const { return outcome_ != Outcome::waiting; }
  Outcome outcome() const { return outcome_; }
  // The kind of terminal; narrow until an answer says wide.
  AmbiguousWidth width() const {
    return outcome_ == Outcome::moved_two ? AmbiguousWidth::wide : AmbiguousWidth::narrow;
  }
  // When advance must be called next while nothing is read; nothing once the
  // probe needs no more input.
  std::optional<int64_t> deadline() const;
  // Whether input must still pass through feed: until the answer has come or
  // the late window has passed.
  bool filtering() const { return filtering_; }

  // The bytes that were not the answer (keys typed meanwhile), in the order
  // they came, for the key decoder. A cut-off answer is held back until it is
  // complete or the late window ends.
  std::string take_other_input();

 private:
  void scan();
  void answered(int row, int column);

  int64_t deadline_;
  Outcome outcome_ = Outcome::waiting;
  bool filtering_ = true;
  std::string pending_;  // bytes not yet known to be the answer or not
  std::string other_;    // bytes for the key decoder
};

}  // namespace kit
