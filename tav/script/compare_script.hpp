// The scripted compare: tav's simple (or before/after) walk without a
// terminal, for scripts, cron and CI. It writes the journal that the
// interactive mode would write for the same files, byte for byte, and ends
// with cmp's exit statuses.
#pragma once

#include <string>
#include <vector>

#include "common/files/dosfs.hpp"
#include "tav/compare/compare_walk.hpp"

namespace tav {

// The descriptors the scripted compare writes to: the journal when no file
// is named, and the messages and the progress line.
struct ScriptStreams {
  int out = 1;
  int err = 2;
  int in = 0;  // read for a file named "-"
};

// tav --compare [--context] [--journal FILE] [--utf8] [--quiet] MASTER TRANSACTION
// args are the arguments after "--compare"; relative paths start at the
// start directory of fs, and the journal's header lines name the files by
// their DOS paths on fs's drives. Returns 0 when the files are equal and of
// equal size, 1 when they differ, 2 on trouble (a failed read of either
// file included: no difference is told past it), 128 + n after signal n.
// read_at reads the files (tests put a failing one in its place); sync, if
// given, is what syncs the journal in place of fdatasync (tests make it fail).
int compare_script(const std::vector<std::string>& args, const kit::DosFs& fs, ScriptStreams streams = {},
                   const ReadAtFn& read_at = read_fully_at, const kit::TextWriter::SyncFn& sync = nullptr);

}  // namespace tav
