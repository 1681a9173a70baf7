// zeb --dump: the editor's rows on standard output, without a terminal, with
// Shift-JIS text shown as zeb's screen shows it, in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/dosfs.hpp"

namespace zeb {

// The descriptors the dump writes to.
struct DumpStreams {
  int out = 1;
  int err = 2;
};

// zeb --dump [--offset N] [--length N] FILE, args being the arguments after
// "--dump"; N in decimal or 0x hex. Returns 0, or 2 with a message.
int zeb_dump(const std::vector<std::string>& args, const kit::DosFs& fs, DumpStreams streams = {});

// One row of the dump, in UTF-8 without a line end: the address in `digits`
// hex digits (at least 8), the sixteen cells and the text column as the
// screen shows them, trailing blanks removed. n is 1 to 16.
std::string dump_row_utf8(uint64_t offset, const uint8_t* bytes, int n, int digits);

}  // namespace zeb
