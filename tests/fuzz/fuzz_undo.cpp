// zeb --undo on arbitrary journals: it never crashes or hangs, ends with 0,
// 1 or 2, changes nothing when it ends with 2, and the record reader takes
// a line only when zeb's writer gives back that very line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/files/dosfs.hpp"
#include "tests/fixtures.hpp"
#include "zeb/journal/journal.hpp"
#include "zeb/journal/journal_reader.hpp"
#include "zeb/script/undo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kit::test::TempDir scratch;
  static const kit::test::CapturedFd out, err;
  static const zeb::UpdateJournal writer;
  const std::string& dir = scratch.path();
  const std::string journal(reinterpret_cast<const char*>(data), size);
  const std::string file = "0123456789ABCDEF0123456789ABCDEF";
  kit::test::write_file(dir + "/ZEB.JNL", journal);
  kit::test::write_file(dir + "/a.bin", file);

  // Every line the record reader takes is one zeb writes.
  for (size_t at = 0; at < journal.size();) {
    size_t end = journal.find("\r\n", at);
    if (end == std::string::npos) end = journal.size();
    zeb::ParsedRecord r;
    const std::string_view line(journal.data() + at, end - at);
    if (zeb::parse_journal_record(line, r)) {
      const std::string again = writer.format_record(r.change.offset, r.change.before, r.change.after,
                                                     r.after_blank ? zeb::AfterForm::with_blank
                                                                   : zeb::AfterForm::without_blank);
      if (again != std::string(line) + "\n") std::abort();
    }
    at = end + 2;
  }

  const kit::DosFs fs(dir);
  const int status = zeb::zeb_undo({size % 2 ? "--all" : "a.bin", "a.bin"}, fs, zeb::ScriptStreams{out.fd, err.fd});
  if (status < 0 || status > 2) std::abort();
  if (status == 2 && (kit::test::read_file(dir + "/a.bin") != file ||
                      kit::test::read_file(dir + "/ZEB.JNL") != journal))
    std::abort();
  return 0;
}
