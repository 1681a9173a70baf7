// The environment file reader on arbitrary file contents: a path comes back
// whole or not at all, never longer than the caller's buffer.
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
  {
    FILE* f = std::fopen((dir + "/TAV.CNF").c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  kit::HeadlessTerminal term;
  kit::Console con(term);
  kit::DosFs fs(dir);
  tav::TavState st{con, fs};
  for (int which : {1, 2})
    for (size_t max : {size_t{63}, size_t{80}}) {
      std::string path = tav::read_environment(st, which, max);
      if (path.size() > max) std::abort();
      for (char c : path)
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0') std::abort();
    }
  return 0;
}
