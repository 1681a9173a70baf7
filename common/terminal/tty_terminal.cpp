#include "common/terminal/tty_terminal.hpp"

#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/text/encoding.hpp"
#include "common/terminal/input_watcher.hpp"
#include "common/terminal/renderer.hpp"
#include "common/terminal/session.hpp"
#include "common/terminal/width_probe.hpp"

namespace kit {
namespace {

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

// Prints the lines of the screen in the terminal's encoding on standard
// output: trailing blanks and trailing blank lines dropped, nothing at all
// for a blank screen. Before a screen that has something: `first` (the
// terminal's clear, so that the lines start at its top as on the console).
void print_screen(Renderer& renderer, const ScreenView& screen, std::string_view first = {}) {
  std::vector<std::string> lines;
  for (int y = 1; y <= kLines; ++y) {
    std::string line = renderer.line_text(screen, y);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (!lines.empty() && !first.empty()) std::fwrite(first.data(), 1, first.size(), stdout);
  for (const auto& line : lines) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

}  // namespace

struct TtyTerminal::Impl {
  TerminalSession session;
  InputWatcher input;
  LocaleEncoding encoding;
  std::optional<Renderer> renderer;
  bool started = false;
  bool suspended = false;
  std::string frame;  // the bytes of one frame, written at once

  int rows = kLines, cols = kColumns;  // the terminal's size
  bool too_small = false;
  bool full_redraw = true;
  uint64_t shown_generation = 0;
  Pos shown_cursor{};
  bool shown_cursor_visible = false;
  int64_t last_frame = 0;  // coarse clock (without the frame timer)
  int64_t last_poll = 0;   // coarse clock (without a doorbell)
  int polls_to_clock = 0;  // poll_input calls left before the next clock read (without a doorbell)

  explicit Impl(const std::string& program) : session(program), input(program) {}

  void start();
  void shutdown();
  void read_size();
  void handle(const WakeReasons& why);
  void read_input(int timeout_ms);
  void frame_shown();
  void set_attention();
  bool needs_frame(const ScreenView& s) const {
    return full_redraw || s.generation() != shown_generation || s.cursor_visible() != shown_cursor_visible ||
           s.cursor_screen() != shown_cursor;
  }
  void draw(const ScreenView& s);
};

// Takes the terminal over and finds its kind: TAVZEB_AMBIGUOUS_WIDTH, else
// the terminal is asked, with U+2500 in its encoding. The first frame does
// not wait for the answer: it is drawn for the kind a terminal that does not
// answer has, and drawn again whole if the answer says otherwise (read_input).
// A terminal native to EUC-JP or Shift-JIS draws every character as many
// columns wide as it has bytes (the wide kind, also when it does not
// answer); one behind luit draws
// what luit makes of the bytes, and an xterm there draws box pieces one
// column wide unless it runs with -cjk_width.
void TtyTerminal::Impl::start() {
  if (started) return;
  encoding = locale_encoding();
  session.open();
  started = true;
  renderer.emplace(session.caps(), encoding.encoding, encoding.codeset, false);
  input.start(session, encoding.encoding);
  read_size();
  bool wide = true;
  const WidthSetting setting = parse_width_setting(std::getenv(kAmbiguousWidthVariable));
  if (setting == WidthSetting::wide || setting == WidthSetting::narrow) {
    wide = setting == WidthSetting::wide;
  } else {
    session.write(session.caps().clear_screen);  // the question on a cleared screen
    const std::string box_piece = sjis_to_encoding("\x84\x9F", encoding.encoding);  // U+2500
    wide = widths_fixed_by_encoding(encoding.encoding);
    input.ask_width(session, box_piece, wide);
  }
  renderer->set_ambiguous_wide(wide);
  full_redraw = true;
  last_frame = last_poll = 0;
}

void TtyTerminal::Impl::shutdown() {
  if (!started) return;
  input.stop();
  if (session.ticking()) disarm_tick();
  session.close();
  renderer.reset();
  started = suspended = false;
  std::fflush(stdout);
}

void TtyTerminal::Impl::read_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
}

// Reads the input; when the width question has settled on the other kind,
// the next frame draws everything for it.
void TtyTerminal::Impl::read_input(int timeout_ms) {
  const InputNews news = input.read(session, timeout_ms);
  if (news.ambiguous_wide && *news.ambiguous_wide != renderer->ambiguous_wide()) {
    renderer->set_ambiguous_wide(*news.ambiguous_wide);
    full_redraw = true;
    signal_board::flags().frame.store(1);
  }
  handle(news.wake);
}

// A resize or a continue: the next frame redraws everything. A request to
// stop gives the terminal back first and takes it again on continuing.
void TtyTerminal::Impl::handle(const WakeReasons& why) {
  if (!why.any() || suspended) return;
  if (why.stop) {
    if (session.ticking()) disarm_tick();
    session.stop_self();
  } else if (why.continued) {
    session.after_continue();  // the shell may have reset the terminal meanwhile
  }
  read_size();
  renderer->forget();
  full_redraw = true;
  signal_board::flags().frame.store(1);
}

// A frame was shown: the next is due in kFrameMs, when the timer rings.
void TtyTerminal::Impl::frame_shown() {
  last_frame = coarse_ms();
  signal_board::flags().frame.store(0);
  if (session.ticking()) arm_tick(kFrameMs);
}

// Whether the console must ask poll_input again: events are queued, a key
// sequence waits for its time-out, a frame is due (it is drawn as soon as
// the model changed), or nothing tells us of input.
void TtyTerminal::Impl::set_attention() {
  if (!input.has_doorbell() || !session.ticking() || input.has_events() || input.next_deadline() ||
      signal_board::flags().frame.load() != 0)
    signal_board::flags().attention.store(1);
}

// Shows the screen, or on a terminal smaller than the console a notice
// instead.
void TtyTerminal::Impl::draw(const ScreenView& s) {
  frame.clear();
  if (rows < kLines || cols < kColumns) {
    if (!too_small || full_redraw) {
      char msg[80];
      std::snprintf(msg, sizeof msg, "Terminal too small: %dx%d needed, now %dx%d", kColumns, kLines, cols, rows);
      renderer->notice(msg, frame);  // wraps on a terminal narrower than the notice, so the size stays readable
    }
    too_small = true;
    input.set_dropping(true);
  } else {
    if (too_small || full_redraw) renderer->invalidate();
    too_small = false;
    input.set_dropping(false);
    renderer->set_last_cell_scrolls(session.caps().last_cell_scrolls && rows == kLines && cols == kColumns);
    renderer->frame(s, frame);
  }
  session.write(frame);
  full_redraw = false;
  shown_generation = s.generation();
  shown_cursor = s.cursor_screen();
  shown_cursor_visible = s.cursor_visible();
  frame_shown();
}

// ---- the Terminal interface ------------------------------------------------

TtyTerminal::TtyTerminal(std::string program) : impl_(std::make_unique<Impl>(program)) {}

TtyTerminal::~TtyTerminal() { impl_->shutdown(); }

void TtyTerminal::render(const ScreenView& screen) {
  impl_->start();
  impl_->session.check_signal();
  if (impl_->needs_frame(screen)) impl_->draw(screen);
}

// The busy path. The console calls it only while the flags ask for it (input
// or a signal arrived, a frame is due, events are queued); without a
// doorbell it is called once per row of a long walk, and then most calls
// only count, every 32nd reads the cheap clock.
InputEvent TtyTerminal::poll_input(const ScreenView& screen) {
  Impl& m = *impl_;
  TerminalFlags& flags = signal_board::flags();
  const bool bell = m.input.has_doorbell();
  // Cleared before looking: whatever arrives from here on sets it again.
  if (m.started) flags.attention.store(0);
  if (m.started && !bell && !m.input.has_events() && --m.polls_to_clock > 0) {
    m.set_attention();
    return {};
  }
  m.polls_to_clock = kPollsPerClockRead;
  m.start();
  m.session.check_signal();
  if (!m.input.has_events()) {
    if (m.input.has_doorbell()) {
      if (signal_board::look().exchange(0) != 0) {
        m.read_input(0);
      } else if (auto due = m.input.next_deadline(); due && monotonic_ms() >= *due) {
        m.read_input(0);  // a lone Esc, or bytes held for the start-up question, once their time is up
      }
    } else {
      const int64_t now = coarse_ms();
      if (now - m.last_poll >= kPollMs) {
        m.last_poll = now;
        m.read_input(0);
      }
    }
    // Without the timer, the clock says when a frame is due.
    if (!m.session.ticking() && coarse_ms() - m.last_frame >= kFrameMs) flags.frame.store(1);
    if (flags.frame.load() != 0 && m.needs_frame(screen)) m.draw(screen);
  }
  InputEvent ev = m.input.pop();
  m.set_attention();
  return ev;
}

bool TtyTerminal::frame_due(const ScreenView&) { return !impl_->started || signal_board::flags().frame.load() != 0; }

const TerminalFlags* TtyTerminal::flags() const { return &signal_board::flags(); }

InputEvent TtyTerminal::wait_input(const ScreenView& screen) {
  Impl& m = *impl_;
  m.start();
  for (;;) {
    m.session.check_signal();
    if (m.input.has_events()) {
      InputEvent ev = m.input.pop();
      m.set_attention();
      return ev;
    }
    if (m.needs_frame(screen)) m.draw(screen);
    int timeout = -1;
    if (auto due = m.input.next_deadline()) timeout = static_cast<int>(std::max<int64_t>(0, *due - monotonic_ms()));
    m.read_input(timeout);
  }
}

// Waits ms milliseconds with the model on the screen. Keys typed meanwhile
// are decoded as they arrive (so that Esc and a digit typed one after the
// other stay two keys) and queued for the reads that follow.
void TtyTerminal::sleep_ms(const ScreenView& screen, int ms) {
  Impl& m = *impl_;
  m.start();
  m.session.check_signal();
  if (m.needs_frame(screen)) m.draw(screen);
  const int64_t end = monotonic_ms() + std::max(ms, 0);
  for (int64_t left; (left = end - monotonic_ms()) > 0;) {
    if (auto due = m.input.next_deadline()) left = std::clamp<int64_t>(*due - monotonic_ms(), 0, left);
    m.read_input(static_cast<int>(left));
    if (m.full_redraw) m.draw(screen);  // resized while waiting
  }
  m.set_attention();
}

// Leaves the program's screen for a child program: the shell's terminal
// modes, the normal screen, the cursor on. What the program drew last (a
// shell's banner) is printed there from the top of the cleared normal
// screen, where the console shows it, so the child's output follows it as
// on the console; a cleared screen prints nothing and clears nothing.
void TtyTerminal::suspend(const ScreenView& screen) {
  Impl& m = *impl_;
  if (!m.started || m.suspended) return;
  m.session.hand_over();
  print_screen(*m.renderer, screen, m.session.caps().clear_screen);
  m.suspended = true;
  m.input.ring(false);  // the child reads the keyboard now
  if (m.session.ticking()) disarm_tick();
}

// Takes the terminal back after the child and redraws all of it.
void TtyTerminal::resume(const ScreenView& screen) {
  Impl& m = *impl_;
  if (!m.started || !m.suspended) return;
  m.session.take_back();
  m.suspended = false;
  m.input.ring(true);
  m.input.drain_wake(m.session);  // what came meanwhile: everything is redrawn anyway
  m.read_size();                  // the child may have seen the window change size
  m.renderer->forget();
  m.full_redraw = true;
  m.session.check_signal();
  m.draw(screen);
}

void TtyTerminal::finish(const ScreenView& screen) {
  Impl& m = *impl_;
  if (m.started) {
    m.shutdown();
    return;
  }
  const LocaleEncoding e = locale_encoding();
  const TerminalCaps none;
  Renderer text(none, e.encoding, e.codeset, false);
  print_screen(text, screen);
}

}  // namespace kit
