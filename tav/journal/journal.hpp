// The compare journal and the context journal: the text files in which the
// normal, simple and before/after modes record every differing row, and the
// line layout they share. Lines end in CR LF; the bytes are Shift-JIS.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/files/host_file.hpp"
#include "common/text/file_charset.hpp"

namespace tav {

using kit::FileIdentity;

// An open journal: a text stream whose lines collect in a buffer, so that a
// walk over many differing rows writes in large pieces. The walks hand the
// buffer to the file before every key wait (commit) and at every frame
// (flush), so a kill loses at most the records of the last few milliseconds
// and never one that the user has seen answered.
using Journal = kit::TextWriter;

// The line end of both journals as the writer is given it; the text stream
// stores it as CR LF.
inline constexpr std::string_view kLineEnd = "\n";

// Creates the file at host_path, or truncates an existing one, for writing.
// False, and nothing is created or changed, when the path is empty, cannot be
// created, or names one of the files in keep (the files being compared): a
// journal must never truncate the data it describes. Nor is a file cut that
// another run holds locked (it is being written) or that is zeb's update
// journal (it begins with zeb's run header).
bool journal_open(Journal& journal, const std::string& host_path, std::span<const FileIdentity> keep);
// The master and the transaction header lines, with the paths as chosen.
void journal_write_header(Journal& journal, std::string_view master_path, std::string_view transaction_path);
// Column header, master and transaction row lines, difference marker line,
// increase and decrease lines of one differing row of n bytes.
void journal_write_record(Journal& journal, uint64_t offset, const uint8_t* master, const uint8_t* transaction,
                          int n);
// The same, with the transaction's row line at its own offset (the scripted
// compare's -i SKIP1:SKIP2 compares rows that lie at different offsets).
void journal_write_record(Journal& journal, uint64_t master_offset, uint64_t transaction_offset,
                          const uint8_t* master, const uint8_t* transaction, int n);
// The context record's neighbours: the previous row (left out when p is 0,
// at the first row) and the next row (0 to 16 bytes).
void journal_write_neighbours(Journal& journal, uint64_t offset, const uint8_t* previous, int p,
                              const uint8_t* next, int q);
// empty_lines empty lines: two in the compare journal, three in the context journal.
void journal_end_record(Journal& journal, int empty_lines);
// The same three pieces, appended to a string as the journal is given them
// (line ends "\n"), for records made on another thread and written later.
void append_record(std::string& out, uint64_t master_offset, uint64_t transaction_offset, const uint8_t* master,
                   const uint8_t* transaction, int n);
void append_neighbours(std::string& out, uint64_t offset, const uint8_t* previous, int p, const uint8_t* next,
                       int q);
void append_record_end(std::string& out, int empty_lines);
// The closing line: the mismatch count line, or the all-match line for 0.
void journal_write_summary(Journal& journal, long mismatches);
void journal_close(Journal& journal);

// The text column of a row line ("MST-", offset, " : ", the cells, the
// text), without its line end, made again from its cells in charset; a line
// that is no row line stays as it is.
void reread_row_text(std::string& line, kit::FileCharset charset);
// The same for every row line of text from byte from on.
void reread_row_texts(std::string& text, size_t from, kit::FileCharset charset);

// The row line's bytes without its line end (for tests and the writer).
std::string format_row_line(std::string_view tag, uint64_t offset, const uint8_t* row, int n);

}  // namespace tav
