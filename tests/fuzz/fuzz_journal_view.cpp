// The journal view on arbitrary journal files: it pages through whatever the
// file holds, never puts a control byte of the file on the screen as a
// control, and leaves the model whole.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/console/console.hpp"
#include "common/files/dosfs.hpp"
#include "common/headless/headless.hpp"
#include "tav/shell/tav.hpp"
#include "tests/fixtures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kit::test::TempDir scratch;
  const std::string& dir = scratch.path();
  static const bool written = [&] {
    kit::test::write_file(dir + "/TAV.CNF", "\\TAV.JNL\r\n\\TAV.JN2\r\n");
    return true;
  }();
  (void)written;
  if (FILE* f = std::fopen((dir + "/TAV.JNL").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  kit::HeadlessTerminal term;
  // A start key, then keys that page on, and ESC at the end.
  for (int i = 0; i < 64; ++i)
    term.add_key(kit::ScriptKey{kit::InputEvent{kit::InputEvent::Kind::bytes, 0, i % 7 == 6 ? "\r" : " "}, -1});
  term.add_key(kit::ScriptKey{kit::InputEvent{kit::InputEvent::Kind::bytes, 0, "\x1b"}, -1});
  kit::Console con(term);
  kit::DosFs fs(dir);
  tav::TavState st{con, fs};
  auto table = kit::tav_key_table();
  con.key_data_transfer(kit::KeyTransfer::write, table);
  try {
    tav::journal_view(st);
  } catch (const kit::ScriptExhausted&) {
  }
  for (int y = 1; y <= kit::kLines; ++y)
    for (int x = 1; x <= kit::kColumns; ++x) {
      const kit::Cell& c = con.cell(x, y);
      if (c.part == kit::CellPart::single && c.ch < 0x20) std::abort();
      if (c.part == kit::CellPart::lead && (x == kit::kColumns || con.cell(x + 1, y).part != kit::CellPart::trail))
        std::abort();
    }
  return 0;
}
