// The host key decoder: the bytes a Linux terminal sends in, the console's
// key numbers, plain bytes and typed characters out. It does no I/O and reads
// no clock: the caller passes the time of every feed, so the lone-Esc timeout
// is a property of the inputs and can be tested exactly.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/console/keyboard.hpp"
#include "common/text/encoding.hpp"

namespace kit {

// One decoded input.
struct DecodedInput {
  enum class Kind : uint8_t {
    key,        // value is a KeyNumber
    byte,       // value is one byte for the program (ASCII, a control byte)
    codepoint,  // value is a Unicode character typed as UTF-8 (> 0x7F)
    sjis,       // value is a character typed in EUC-JP or Shift-JIS, as Shift-JIS:
                // one byte, or two with the lead byte in bits 8-15
    brk,        // Ctrl-C
  };
  Kind kind = Kind::byte;
  uint32_t value = 0;
  bool operator==(const DecodedInput&) const = default;
};

// What a host key sequence stands for: a console key, or a plain byte
// (keypad Enter and digits in application keypad mode).
struct HostKeyAction {
  bool is_key = true;
  uint8_t value = 0;
  bool operator==(const HostKeyAction&) const = default;
};

// One row of the host key table.
struct HostKeySequence {
  std::string_view sequence;
  HostKeyAction action;
};

// The built-in host key table: the xterm, VT220, rxvt and Linux console forms
// of the keys the programs use, and the Alt+digit stand-ins for F1-F10.
const std::vector<HostKeySequence>& builtin_host_keys();

// The terminfo key capabilities read from the terminal's entry: those of
// the keys the programs use, and those of keys they do not use, whose
// strings must never be taken for a function key.
const std::vector<const char*>& terminfo_key_capabilities();

class KeyDecoder {
 public:
  // How long an Esc with nothing after it waits for the rest of a sequence
  // before it counts as the Esc key. Terminals send a key's sequence in one
  // write, so its bytes arrive together; 40 ms is far below what a person
  // notices and above the gaps a local or ssh connection puts inside one
  // sequence.
  static constexpr int64_t kEscTimeoutMs = 40;

  KeyDecoder();

  // The encoding typed characters come in (the terminal's); UTF-8 unless
  // set. In UTF-8 a byte 0xB1..0xB9 or 0xB0 where a character would start
  // (it never starts one) is Alt+1..Alt+9 or Alt+0 sent as the digit with
  // its high bit set: F1..F10. In EUC-JP and Shift-JIS these bytes are
  // characters (kanji lead bytes, half-width katakana) and stay characters.
  void set_encoding(TextEncoding encoding) { encoding_ = encoding; }

  // Adds (or replaces) a sequence, e.g. a key string from terminfo. A string
  // that is not one complete escape sequence is ignored; returns whether it
  // was taken.
  bool add_sequence(std::string_view sequence, HostKeyAction action);
  // Adds the key strings of a terminfo entry, (capability name, string) as
  // read for terminfo_key_capabilities(): each key the programs use gets
  // its string, and a string the entry gives to a key they do not use
  // (Delete Line, Clear, Back Tab...) is no longer one of the built-in
  // function keys (ESC [ P is F1 in xterm's forms, Delete Line elsewhere).
  void add_terminfo_keys(const std::vector<std::pair<std::string, std::string>>& keys);

  // Takes bytes that were read at now_ms. An Esc still waiting from an
  // earlier feed whose time has passed is settled first.
  void feed(std::string_view bytes, int64_t now_ms);
  // Settles a waiting Esc (or a cut-off sequence) once its time has passed.
  void advance(int64_t now_ms);
  // When advance must be called next; nothing while no Esc is waiting.
  std::optional<int64_t> deadline() const;

  // Takes the next decoded input, if any.
  bool next(DecodedInput& out);
  bool has_output() const { return !out_.empty(); }

 private:
  void process(size_t old_size, int64_t now_ms);
  size_t take_escape(size_t at);
  size_t take_utf8(size_t at);
  size_t take_euc(size_t at);
  size_t take_sjis(size_t at);
  void take_plain(uint8_t b);
  void give_up(std::string_view sequence);
  void emit(DecodedInput::Kind kind, uint32_t value) { out_.push_back({kind, value}); }
  std::optional<HostKeyAction> lookup(std::string_view sequence) const;

  std::unordered_map<std::string, HostKeyAction> table_;
  std::string pending_;        // an unfinished escape sequence or UTF-8 character
  int64_t pending_since_ = 0;  // when the Esc that starts pending_ was read
  std::deque<DecodedInput> out_;
  TextEncoding encoding_ = TextEncoding::utf8;
};

// The sequence without its modifier: ESC [ 1 ; 5 A -> ESC [ A,
// ESC [ 6 ; 2 ~ -> ESC [ 6 ~, ESC O 2 P -> ESC O P, and the rxvt forms
// ESC [ 7 ^ / @ / $ -> ESC [ 7 ~. Returns the sequence unchanged when it has
// no modifier.
std::string strip_modifier(std::string_view sequence);

}  // namespace kit
