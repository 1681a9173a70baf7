#include "common/terminal/input_watcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/console/console.hpp"
#include "common/text/sjis.hpp"
#include "common/terminal/session.hpp"

namespace kit {
namespace {

int64_t clock_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int64_t monotonic_ms() { return clock_ms(CLOCK_MONOTONIC); }
int64_t coarse_ms() { return clock_ms(CLOCK_MONOTONIC_COARSE); }

void InputWatcher::start(const TerminalSession& session, TextEncoding encoding) {
  decoder_.set_encoding(encoding);
  decoder_.add_terminfo_keys(session.terminfo_keys());
  // The doorbell: a descriptor of our own on the terminal (its own open
  // file, so that the flag never reaches the shell's descriptor, and closing
  // it at the end, even by a crash, undoes it).
  if (doorbell_ >= 0 || !session.doorbell_installed()) return;
  char name[256];
  int fd = -1;
  if (ttyname_r(STDIN_FILENO, name, sizeof name) == 0) fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = open("/proc/self/fd/0", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (fcntl(fd, F_SETSIG, kDoorbellSignal) != 0) {
    close(fd);
    return;
  }
  doorbell_ = fd;
  ring(true);
  if (doorbell_ < 0) close(fd);
}

void InputWatcher::stop() {
  if (doorbell_ >= 0) close(doorbell_);
  doorbell_ = -1;
  probe_.reset();
  width_pending_ = false;
  events_.clear();
  dropping_ = false;
}

void InputWatcher::ring(bool on) {
  if (doorbell_ < 0) return;
  const int fl = fcntl(doorbell_, F_GETFL);
  // Turning O_ASYNC on makes the terminal driver send the signal to the
  // terminal's foreground process group; F_SETOWN then narrows it to us.
  if (fl < 0 || fcntl(doorbell_, F_SETFL, on ? fl | O_ASYNC : fl & ~O_ASYNC) != 0 ||
      (on && fcntl(doorbell_, F_SETOWN, getpid()) != 0)) {
    close(doorbell_);
    doorbell_ = -1;  // keys are then looked for on the clock
    return;
  }
  // Input that came before the doorbell rang is looked for now.
  signal_board::look().store(1);
  signal_board::flags().attention.store(1);
}

// The question is written on the cleared screen just before the first
// frame; nothing waits for the answer. The terminal answers in the order of
// what it was sent, so the cursor report describes the probe whatever frames
// follow it. A terminal that gives no answer within the probe's time counts
// as wide_without_answer; keys typed meanwhile go on to the key decoder.
void InputWatcher::ask_width(const TerminalSession& session, std::string_view box_piece, bool wide_without_answer) {
  session.write(WidthProbe::request(box_piece));
  probe_.emplace(monotonic_ms());
  width_pending_ = true;
  wide_without_answer_ = wide_without_answer;
}

// The kind of terminal, once, when the question has settled.
std::optional<bool> InputWatcher::settle_width() {
  if (!width_pending_ || !probe_ || !probe_->done()) return std::nullopt;
  width_pending_ = false;
  const WidthProbe::Outcome outcome = probe_->outcome();
  return outcome == WidthProbe::Outcome::moved_two ||
         (outcome != WidthProbe::Outcome::moved_one && wide_without_answer_);
}

std::optional<int64_t> InputWatcher::next_deadline() const {
  std::optional<int64_t> due = decoder_.deadline();
  if (probe_)
    if (auto p = probe_->deadline(); p && (!due || *p < *due)) due = p;
  return due;
}

InputNews InputWatcher::read(const TerminalSession& session, int timeout_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session.wake_fd(), POLLIN, 0}};
  const int n = poll(fds, 2, timeout_ms);
  if (n < 0 && errno != EINTR) throw ProgramExit{2, program_ + ": " + std::strerror(errno)};
  InputNews news;
  if (n > 0 && (fds[1].revents & POLLIN)) news.wake = drain_wake(session);
  session.check_signal();
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buf[4096];
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      // A full buffer may have left bytes behind, which ring no bell again.
      if (got == static_cast<ssize_t>(sizeof buf)) signal_board::look().store(1);
      std::string_view bytes(buf, static_cast<size_t>(got));
      std::string others;
      if (probe_) {  // a late answer to the start-up question is taken out
        probe_->feed(bytes, monotonic_ms());
        others = probe_->take_other_input();
        bytes = others;
      }
      decoder_.feed(bytes, monotonic_ms());
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal is gone (its window closed without a SIGHUP reaching
      // us): end as a hang-up would, rather than spin on an empty read.
      throw ProgramExit{128 + SIGHUP, ""};
    }
  }
  if (probe_) {
    probe_->advance(monotonic_ms());
    decoder_.feed(probe_->take_other_input(), monotonic_ms());
    news.ambiguous_wide = settle_width();
    if (!probe_->filtering()) probe_.reset();
  }
  decoder_.advance(monotonic_ms());
  collect();
  return news;
}

WakeReasons InputWatcher::drain_wake(const TerminalSession& session) {
  WakeReasons why;
  unsigned char buf[64];
  ssize_t got;
  while ((got = ::read(session.wake_fd(), buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (buf[i] == SIGWINCH) why.resized = true;
      if (buf[i] == SIGCONT) why.continued = true;
      if (buf[i] == SIGTSTP) why.stop = true;
    }
  }
  return why;
}

// Turns decoded input into events: key numbers, bytes, typed characters as
// Shift-JIS (a character without a Shift-JIS form is dropped), the break.
void InputWatcher::collect() {
  DecodedInput d;
  while (decoder_.next(d)) {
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
      case DecodedInput::Kind::sjis:
        ev.kind = InputEvent::Kind::bytes;
        if (d.value > 0xFF) ev.bytes += static_cast<char>(d.value >> 8);
        ev.bytes += static_cast<char>(d.value & 0xFF);
        break;
      case DecodedInput::Kind::brk:
        ev.kind = InputEvent::Kind::brk;
        break;
    }
    if (dropping_ && ev.kind != InputEvent::Kind::brk) continue;
    events_.push_back(std::move(ev));
  }
}

InputEvent InputWatcher::pop() {
  if (events_.empty()) return {};
  InputEvent ev = std::move(events_.front());
  events_.pop_front();
  return ev;
}

}  // namespace kit
