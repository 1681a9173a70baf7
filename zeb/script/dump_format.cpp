#include "zeb/script/dump_format.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>

#include "common/files/host_file.hpp"
#include "common/text/sjis.hpp"
#include "common/text/display.hpp"
#include "common/process/ahead_work.hpp"

namespace zeb {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kRowBytes = 16;
constexpr size_t kBatchBytes = 60 * 1024;  // about what goes to the writer at once, on one thread
// Dumps from this size on have helper threads format their rows.
constexpr uint64_t kThreadedBytes = uint64_t{16} << 20;

// What the text column shows for a single byte: printable ASCII and
// half-width katakana as they are, anything else as '.'.
uint8_t shown_single(uint8_t b) {
  return (b >= 0x20 && b <= 0x7E) || kit::is_half_width_kana(b) ? b : static_cast<uint8_t>('.');
}

// The UTF-8 of the glyph as the screen draws it.
std::string glyph_text(const kit::Glyph& g) {
  std::string text;
  kit::append_utf8(text, g.first);
  if (g.second) kit::append_utf8(text, g.second);
  return text;
}

template <typename P>
P piece(const std::string& text) {
  P p;
  p.size = static_cast<uint8_t>(std::min(text.size(), p.bytes.size()));
  std::memcpy(p.bytes.data(), text.data(), p.size);
  return p;
}

template <typename P>
inline char* put(char* out, const P& p) {
  std::memcpy(out, p.bytes.data(), sizeof p.bytes);
  return out + p.size;
}

}  // namespace

// The helper threads and the pieces they format: write_rows cuts what it
// is given into pieces of kPieceBytes; the helpers take the next piece not
// yet taken until none is left, while the calling thread hands the pieces'
// rows to the writer in order, each as soon as it is done, and formats the
// next piece not yet taken itself whenever the one it is to hand over next
// is not done yet. So the writing of one piece overlaps the formatting of
// the later ones.
class DumpFormat::Helpers {
 public:
  static constexpr size_t kPieceBytes = 64 * 1024;  // a multiple of the row length
  static constexpr size_t kPieces = 16;

  Helpers(DumpFormat& format, int helpers) : format_(format) {
    for (auto& piece : pieces_)
      piece.out = std::make_unique_for_overwrite<char[]>(kPieceBytes / kRowBytes * kMaxRowBytes);
    for (int k = 0; k < helpers; ++k) {
      std::thread t = kit::start_quiet_thread([this] { run(); });
      if (!t.joinable()) break;
      threads_.push_back(std::move(t));
    }
  }

  ~Helpers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  int count() const { return static_cast<int>(threads_.size()); }

  // Formats up to kPieces pieces of the n bytes at offset and hands each
  // piece's rows to write(text, size) in order; returns how many bytes the
  // pieces took.
  template <typename Write>
  size_t format_and_write(uint64_t offset, const uint8_t* bytes, size_t n, Write write) {
    size_t count = 0, taken = 0;
    for (; count < kPieces && taken < n; ++count, taken += kPieceBytes) {
      Piece& p = pieces_[count];
      p.offset = offset + taken;
      p.in = bytes + taken;
      p.n = std::min(kPieceBytes, n - taken);
      p.done.store(false, std::memory_order_relaxed);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      count_ = count;
      next_.store(0, std::memory_order_relaxed);
      idle_ = 0;
      ++round_;
    }
    start_.notify_all();
    for (size_t k = 0; k < count; ++k) {
      for (unsigned spins = 1; !pieces_[k].done.load(std::memory_order_acquire); ++spins) {
        if (format_next()) continue;
        // A helper is at it: it is done within a fraction of a millisecond.
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (spins % 1024 == 0) std::this_thread::yield();
      }
      write(pieces_[k].out.get(), pieces_[k].size);
    }
    // Every helper leaves the round before the next one is set up.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return idle_ == threads_.size(); });
    return std::min(taken, n);
  }

 private:
  struct Piece {
    uint64_t offset = 0;
    const uint8_t* in = nullptr;
    size_t n = 0;
    std::unique_ptr<char[]> out;  // room for the rows of a whole piece; only what is written is touched
    size_t size = 0;
    std::atomic<bool> done{false};
  };

  // Formats the next piece not yet taken; false when none is left.
  bool format_next() {
    const size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= count_) return false;
    Piece& p = pieces_[k];
    p.size = static_cast<size_t>(format_.format_rows(p.out.get(), p.offset, p.in, p.n) - p.out.get());
    p.done.store(true, std::memory_order_release);
    return true;
  }

  void run() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        start_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
      }
      while (format_next()) {
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (++idle_ == threads_.size()) done_.notify_one();
    }
  }

  DumpFormat& format_;
  std::array<Piece, kPieces> pieces_;
  size_t count_ = 0;              // pieces in this round (set under mutex_, between rounds)
  std::atomic<size_t> next_{0};   // the next piece to take
  std::mutex mutex_;
  std::condition_variable start_, done_;
  uint64_t round_ = 0;
  size_t idle_ = 0;               // helpers done with this round
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

DumpFormat::DumpFormat(int digits, uint64_t bytes, int helpers, Text text, kit::FileCharset charset)
    : digits_(std::clamp(digits, 1, 16)), text_form_(text), charset_(charset), display_(std::make_unique<kit::CellDisplay>()) {
  std::array<std::string, 256> single;
  for (int b = 0; b < 256; ++b)
    single[static_cast<size_t>(b)] = text == Text::shift_jis ? std::string(1, static_cast<char>(b))
                                                             : glyph_text(display_->single(static_cast<uint8_t>(b)));
  auto glyph_of = [&](char c) -> const std::string& { return single[static_cast<uint8_t>(c)]; };
  size_t widest = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string cell = glyph_of(kHexDigits[b >> 4]) + glyph_of(kHexDigits[b & 0x0F]) + glyph_of(' ');
    cells_[static_cast<size_t>(b)] = piece<Cell>(cell);
    widest = std::max(widest, cell.size());
    text_[static_cast<size_t>(b)] = piece<Glyph>(single[shown_single(static_cast<uint8_t>(b))]);
  }
  const std::string missing = glyph_of('\xA5') + glyph_of('\xA5') + glyph_of(' ');
  missing_cell_ = piece<Cell>(missing);
  widest = std::max(widest, missing.size());
  compact_ = widest <= 8;
  blank_ = piece<Glyph>(glyph_of(' '));
  uint8_t leads = 0;
  for (int b = 0; b < 256; ++b)
    if (kit::is_lead_byte(static_cast<uint8_t>(b))) lead_index_[static_cast<size_t>(b)] = leads++;
  pairs_.resize(size_t{leads} * 256);

  // Helpers pay where the rows take long to format: there, every double-byte
  // character is looked up first (some ten thousand, a few milliseconds),
  // so that the helpers only read the tables.
  if (helpers < 0) helpers = bytes >= kThreadedBytes ? kit::helper_threads(kMostHelpers) : 0;
  if (helpers > 0) {
    for (int lead = 0; lead < 256; ++lead)
      for (int trail = 0; trail < 256; ++trail)
        if (kit::is_lead_byte(static_cast<uint8_t>(lead)) && kit::is_trail_byte(static_cast<uint8_t>(trail)))
          look_up_pair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
    helpers_ = std::make_unique<Helpers>(*this, helpers);
    if (helpers_->count() == 0) helpers_.reset();
  }
}

DumpFormat::~DumpFormat() = default;

const DumpFormat::Glyph& DumpFormat::look_up_pair(uint8_t lead, uint8_t trail) {
  Glyph& known = pairs_[size_t{lead_index_[lead]} * 256 + trail];
  if (known.size == 0) {
    known = text_form_ == Text::shift_jis
                ? piece<Glyph>(std::string{static_cast<char>(lead), static_cast<char>(trail)})
                : piece<Glyph>(glyph_text(display_->pair(lead, trail)));
  }
  return known;
}

// The row as the screen's row formatter lays it out in Shift-JIS (the
// address, a blank, 16 cells of two characters and a blank, a blank, the
// text column of 16 columns), each character turned into its glyph, with
// the trailing blanks of the Shift-JIS row and then those of the UTF-8 row
// left out.
template <bool kCompact>
char* DumpFormat::format_row(char* out, uint64_t offset, const uint8_t* bytes, int n) {
  char* p = out;
  // The address, in plain digits.
  for (int shift = 4 * (digits_ - 1); shift >= 0; shift -= 4) *p++ = kHexDigits[(offset >> shift) & 0x0F];
  p = put(p, blank_);
  n = std::clamp(n, 0, kRowBytes);
  auto cell = [&p](const Cell& c) {
    if constexpr (kCompact) {
      std::memcpy(p, c.bytes.data(), 8);
      p += c.size;
    } else {
      p = put(p, c);
    }
  };
  for (int i = 0; i < n; ++i) cell(cells_[bytes[i]]);
  for (int i = n; i < kRowBytes; ++i) cell(missing_cell_);
  // Where the Shift-JIS row's last non-blank character ends: the last
  // cell's second character, unless the text column has one.
  char* keep = p - blank_.size;
  p = put(p, blank_);
  if (charset_ == kit::FileCharset::shift_jis) {
    for (int i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      if (kit::is_lead_byte(b) && i < kRowBytes - 1 && i + 1 < n && kit::is_trail_byte(bytes[i + 1])) {
        p = put(p, pair(b, bytes[++i]));
        keep = p;
      } else {
        p = put(p, text_[b]);
        if (b != ' ') keep = p;
      }
    }
  } else {
    // The screen's cells of the row in its charset, each turned into its
    // glyph: a lead byte there always has its trail byte inside the row.
    char shown[kRowBytes];
    kit::charset_text_column(charset_, true, bytes, n, shown);
    for (int i = 0; i < n; ++i) {
      const auto b = static_cast<uint8_t>(shown[i]);
      if (kit::is_lead_byte(b) && i + 1 < n) {
        p = put(p, pair(b, static_cast<uint8_t>(shown[++i])));
        keep = p;
      } else {
        p = put(p, text_[b]);
        if (b != ' ') keep = p;
      }
    }
  }
  // The text column's blanks beyond the end of the file are left out too.
  p = keep;
  // A glyph drawn for a character may end in a blank.
  while (p > out && p[-1] == ' ') --p;
  *p++ = '\n';
  return p;
}

char* DumpFormat::row(char* out, uint64_t offset, const uint8_t* bytes, int n) {
  return compact_ ? format_row<true>(out, offset, bytes, n) : format_row<false>(out, offset, bytes, n);
}

char* DumpFormat::format_rows(char* out, uint64_t offset, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; i += kRowBytes) {
    const int count = static_cast<int>(std::min<size_t>(kRowBytes, n - i));
    out = compact_ ? format_row<true>(out, offset + i, bytes + i, count)
                   : format_row<false>(out, offset + i, bytes + i, count);
  }
  return out;
}

// Whole rows, each a line of its own for the writer (a full disk keeps
// every row that fits).
void DumpFormat::write_out(kit::TextWriter& out, const char* text, size_t n) {
  out.write_lines(std::string_view(text, n));
}

void DumpFormat::write_rows(kit::TextWriter& out, uint64_t offset, const uint8_t* bytes, size_t n) {
  // A writer that failed takes nothing more (a closed pipe, a full disk):
  // the rows it would drop are not formatted either.
  if (out.failed()) return;
  if (helpers_) {
    for (size_t done = 0; done < n && !out.failed();) {
      done += helpers_->format_and_write(offset + done, bytes + done, n - done,
                                         [&](const char* text, size_t size) { write_out(out, text, size); });
    }
    return;
  }
  // Rows of kBatchBytes or so at a time: formatted while the last ones are
  // still in the processor's cache.
  constexpr size_t kBatchRows = kBatchBytes / 128;
  batch_.resize(kBatchRows * kMaxRowBytes);
  for (size_t i = 0; i < n && !out.failed(); i += kBatchRows * kRowBytes) {
    const size_t take = std::min(kBatchRows * kRowBytes, n - i);
    const char* end = format_rows(batch_.data(), offset + i, bytes + i, take);
    write_out(out, batch_.data(), static_cast<size_t>(end - batch_.data()));
  }
}

}  // namespace zeb
