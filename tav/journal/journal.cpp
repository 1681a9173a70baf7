// The journal writer: every line of both journals, formatted into a buffer
// without allocation and handed to the text stream in whole records.
#include "tav/journal/journal.hpp"

#include <algorithm>
#include <cstring>

#include "common/widgets/dump_row.hpp"
#include "common/text/sjis.hpp"
#include "tav/shell/texts.hpp"

namespace tav {
namespace {

constexpr int kRowBytes = 16;
constexpr int kCellBytes = 3;
constexpr int kCellsBytes = kRowBytes * kCellBytes;  // 48
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The fixed texts of the journal in Shift-JIS, from TAV's text table.
struct JournalTexts {
  std::string master_header = tav_text(TavText::journal_master_header);
  std::string transaction_header = tav_text(TavText::journal_transaction_header);
  // One space, アドレス, one space, a full-width space, two spaces, "+00",
  // " 01" to " 0F", six spaces, KANJI: 73 bytes, "00" in bytes 16-17.
  std::string column_header = tav_text(TavText::journal_column_header);
  std::string mark = tav_text(TavText::journal_mark);
  std::string increase_label = tav_text(TavText::journal_increase_label);
  std::string decrease_label = tav_text(TavText::journal_decrease_label);
  std::string count_label = tav_text(TavText::journal_count_label);
  std::string all_match = tav_text(TavText::journal_all_match);
};
const JournalTexts& texts() {
  static const JournalTexts t;
  return t;
}

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_line_end(char* out) { return put_text(out, kLineEnd); }

// The row line without its line end: tag, offset, " : ", 16 cells, the text
// column of the n bytes (not filled up). At most 79 bytes below 1 TiB: past
// 4 GiB the offset's further digits take the places of the separator's first
// blank and colon, as on the screens, so that the cells stay in bytes 16-63;
// from eleven digits on the line grows by one byte a digit (at most 85).
char* put_row_line(char* out, std::string_view tag, uint64_t offset, const uint8_t* row, int n) {
  n = std::clamp(n, 0, kRowBytes);
  out = put_text(out, tag.substr(0, 4));
  out = kit::put_offset_label(out, offset, " : ", kit::kMaxOffsetDigits);
  kit::DumpRowBuffer dump;
  kit::format_dump_row(row, n, false, dump);
  // The cells, then as many text bytes as the row has: one byte, one column.
  return put_text(out, std::string_view(dump.data(), static_cast<size_t>(kCellsBytes + n)));
}

// A line of 16 cells after a 15-byte label: cell k from cell(k), three
// spaces beyond n.
template <typename CellFn>
char* put_cell_line(char* out, std::string_view label, int n, CellFn cell) {
  out = put_text(out, label);
  for (int k = 0; k < kRowBytes; ++k, out += kCellBytes) {
    std::memset(out, ' ', kCellBytes);
    if (k < n) cell(k, out);
  }
  return out;
}

void put_hex_cell(char* out, uint8_t b) {
  out[0] = kHexDigits[b >> 4];
  out[1] = kHexDigits[b & 0x0F];
}

}  // namespace

// zeb's update journal begins with its first run's header (an empty line,
// then the title line): a journal path that names one is refused, since
// cutting it would take the records that zeb --undo needs.
constexpr std::string_view kZebJournalStart = "\r\nZEB Version 4.5 UPDATE-JOURNAL";

bool journal_open(Journal& journal, const std::string& host_path, std::span<const FileIdentity> keep) {
  return journal.open(host_path, Journal::Mode::create, keep, kZebJournalStart);
}

void journal_write_header(Journal& journal, std::string_view master_path, std::string_view transaction_path) {
  const JournalTexts& t = texts();
  std::string line;
  line.reserve(t.master_header.size() + master_path.size() + 3);
  line.append(t.master_header).append(master_path).append(" ").append(kLineEnd);
  line.append(t.transaction_header).append(transaction_path).append(" ").append(kLineEnd);
  journal.write(line);  // both header lines are one piece
}

std::string format_row_line(std::string_view tag, uint64_t offset, const uint8_t* row, int n) {
  char line[96];
  char* end = put_row_line(line, tag, offset, row, n);
  return std::string(line, static_cast<size_t>(end - line));
}

void journal_write_record(Journal& journal, uint64_t offset, const uint8_t* master, const uint8_t* transaction,
                          int n) {
  journal_write_record(journal, offset, offset, master, transaction, n);
}

namespace {

// The six lines of a record (at most 6 x 87 bytes).
constexpr size_t kRecordBytes = 6 * 96;
char* put_record(char* out, uint64_t offset, uint64_t transaction_offset, const uint8_t* master,
                 const uint8_t* transaction, int n) {
  const JournalTexts& t = texts();
  n = std::clamp(n, 0, kRowBytes);
  out = put_line_end(put_text(out, t.column_header));
  out = put_line_end(put_row_line(out, "MST-", offset, master, n));
  out = put_line_end(put_row_line(out, "TRN-", transaction_offset, transaction, n));
  out = put_line_end(put_cell_line(out, "EXE-C          ", n, [&](int k, char* cell) {
    if (master[k] != transaction[k]) std::memcpy(cell, t.mark.data(), kCellBytes);
  }));
  out = put_line_end(put_cell_line(out, t.increase_label, n, [&](int k, char* cell) {
    if (transaction[k] > master[k]) put_hex_cell(cell, static_cast<uint8_t>(transaction[k] - master[k]));
  }));
  out = put_line_end(put_cell_line(out, t.decrease_label, n, [&](int k, char* cell) {
    if (master[k] > transaction[k]) put_hex_cell(cell, static_cast<uint8_t>(master[k] - transaction[k]));
  }));
  return out;
}

// The neighbour lines (at most 2 x 96 bytes).
constexpr size_t kNeighbourBytes = 2 * 96;
char* put_neighbours(char* out, uint64_t offset, const uint8_t* previous, int p, const uint8_t* next, int q) {
  if (p > 0) out = put_line_end(put_row_line(out, "MST-", offset - kRowBytes, previous, p));
  return put_line_end(put_row_line(out, "MST-", offset + kRowBytes, next, q));
}

// Appends what put(room) puts, at most `most` bytes, to out.
template <typename Put>
void append_put(std::string& out, size_t most, Put put) {
  const size_t from = out.size();
  out.resize(from + most);
  char* end = put(out.data() + from);
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace

// The six lines go out as one piece. They open the record, which
// journal_end_record closes: the neighbours and the empty lines belong to
// it, and it reaches the file whole or not at all.
void journal_write_record(Journal& journal, uint64_t offset, uint64_t transaction_offset, const uint8_t* master,
                          const uint8_t* transaction, int n) {
  journal.begin_record();
  char record[kRecordBytes];
  char* end = put_record(record, offset, transaction_offset, master, transaction, n);
  journal.write(std::string_view(record, static_cast<size_t>(end - record)));
}

void journal_write_neighbours(Journal& journal, uint64_t offset, const uint8_t* previous, int p,
                              const uint8_t* next, int q) {
  char lines[kNeighbourBytes];
  char* end = put_neighbours(lines, offset, previous, p, next, q);
  journal.write(std::string_view(lines, static_cast<size_t>(end - lines)));
}

void append_record(std::string& out, uint64_t offset, uint64_t transaction_offset, const uint8_t* master,
                   const uint8_t* transaction, int n) {
  append_put(out, kRecordBytes,
             [&](char* room) { return put_record(room, offset, transaction_offset, master, transaction, n); });
}

void append_neighbours(std::string& out, uint64_t offset, const uint8_t* previous, int p, const uint8_t* next,
                       int q) {
  append_put(out, kNeighbourBytes, [&](char* room) { return put_neighbours(room, offset, previous, p, next, q); });
}

void append_record_end(std::string& out, int empty_lines) {
  for (int i = 0; i < empty_lines; ++i) out.append(kLineEnd);
}

void journal_end_record(Journal& journal, int empty_lines) {
  for (int i = 0; i < empty_lines; ++i) journal.write(kLineEnd);
  journal.end_record();
}

// "%ld" by hand: the count is a long (64 bits), so it never wraps.
void journal_write_summary(Journal& journal, long mismatches) {
  const JournalTexts& t = texts();
  if (mismatches == 0) {
    journal.write(t.all_match);
    journal.write(kLineEnd);
    return;
  }
  journal.begin_record();
  journal.write(kLineEnd);
  journal.write(t.count_label);
  journal.write(std::to_string(mismatches));  // no line end after the count
  journal.end_record();
}

void journal_close(Journal& journal) { journal.close(); }

void reread_row_text(std::string& line, kit::FileCharset charset) {
  if (line.size() < 4 || (line.compare(0, 4, "MST-") != 0 && line.compare(0, 4, "TRN-") != 0)) return;
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  // The offset's digits (eight, or more past 4 GiB), then what is left of
  // " : " after them (": " or " " for the longer offsets).
  size_t cells = 4;
  while (cells < line.size() && digit(line[cells]) >= 0) ++cells;
  if (cells - 4 < 8) return;
  for (size_t k = 0; k < 3 && cells < line.size() && (line[cells] == ' ' || line[cells] == ':'); ++k) ++cells;
  if (line.size() < cells + kCellsBytes) return;
  uint8_t row[kRowBytes];
  int n = 0;
  for (; n < kRowBytes; ++n) {
    const size_t at = cells + static_cast<size_t>(n) * kCellBytes;
    const int high = digit(line[at]), low = digit(line[at + 1]);
    if (high < 0 || low < 0) break;
    row[n] = static_cast<uint8_t>(high << 4 | low);
  }
  // The text column holds one byte per cell that has a byte.
  if (line.size() != cells + kCellsBytes + static_cast<size_t>(n)) return;
  char text[kit::kTextColumnBytes];
  kit::format_text_column(row, n, text, charset);
  line.replace(cells + kCellsBytes, static_cast<size_t>(n), text, static_cast<size_t>(n));
}

void reread_row_texts(std::string& text, size_t from, kit::FileCharset charset) {
  while (from < text.size()) {
    size_t end = text.find(kLineEnd, from);
    if (end == std::string::npos) end = text.size();
    if (end - from > kCellsBytes && (text.compare(from, 4, "MST-") == 0 || text.compare(from, 4, "TRN-") == 0)) {
      std::string line = text.substr(from, end - from);
      reread_row_text(line, charset);
      text.replace(from, end - from, line);  // the same length
    }
    from = end + kLineEnd.size();
  }
}

}  // namespace tav
