// zeb --write: bytes of an existing file overwritten from a script, each one
// journalled in "\ZEB.JNL" before it is written, as the screen's HEX-side
// overwrite does; and the journalled write that zeb --undo shares.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/dosfs.hpp"
#include "common/host_file.hpp"
#include "zeb/dump.hpp"
#include "zeb/journal.hpp"

namespace zeb {

// The descriptors a scripted form writes to.
using ScriptStreams = DumpStreams;

// zeb --write [--journal FILE] OFFSET HEX... FILE and
// zeb --write [--journal FILE] OFFSET --text STRING FILE, args being the
// arguments after "--write". Returns 0, or 2 with a message and nothing
// written.
int zeb_write(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams = {});

// The update journal a scripted form appends to: --journal's file (a path
// as the shell names it), else "\ZEB.JNL" of the current drive, as zeb
// opens it. Empty when the path maps to nothing.
std::string script_journal_path(const kit::DosFs& fs, const std::string* journal_option);

// A number in decimal or, after "0x", in hex.
bool parse_script_number(std::string_view s, uint64_t& value);

// Appends a run to the journal (its header, the "FILE:" line with
// file_name, one record per change in the HEX-side overwrite's form) and
// makes the changes in the file, in order: the records of each batch of
// changes are on the disk before any byte of the batch is written, so that
// a byte is never written without its record, whenever the program ends.
// A change the file does not take (it shrank, a write error) ends the
// writing, and the records of the changes not made are taken back out of
// the journal. Returns the count of changes made; error says why it is
// short of all.
size_t write_journalled(UpdateJournal& journal, const kit::DataFile& file, std::string_view file_name,
                        std::span<const ByteChange> changes, std::string& error);

}  // namespace zeb
