// zeb --dump: the editor's rows on standard output, without a terminal, with
// Shift-JIS text shown as zeb's screen shows it: in UTF-8, or on a terminal
// in the locale's encoding.
#pragma once

#include <string>
#include <vector>

#include "common/files/dosfs.hpp"

namespace zeb {

// The descriptors the dump writes to.
struct DumpStreams {
  int out = 1;
  int err = 2;
  int in = 0;  // read for a file named "-"
};

// zeb --dump [-s|--offset [-]N] [-l|--length N] [--] [FILE], args being the
// arguments after "--dump"; N in decimal or 0x hex with a K, M or G suffix
// (kit::parse_number), an offset -N counting N bytes back from the end of a
// regular file. FILE may be "-" (standard input, also when no FILE is
// given) or name a stream. Returns 0, or 2 with a message.
int zeb_dump(const std::vector<std::string>& args, const kit::DosFs& fs, DumpStreams streams = {});

}  // namespace zeb
