// What some tests need from the machine and a machine may lack: glibc's
// CP932 converter (every text of the programs is converted by it) and a file
// system that keeps holes (the files past 4 GiB). Without them those tests
// are skipped with the reason, instead of failing on something that is not
// the code's fault.
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace kit::test {

// Why CP932 cannot be converted here, or empty: both directions must open,
// and a character that only CP932 has (NEC's circled one, 0x8740) must come
// back as itself.
inline std::string cp932_missing() {
  iconv_t to = iconv_open("CP932", "UTF-8");
  iconv_t from = iconv_open("UTF-8", "CP932");
  std::string why;
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    why = "iconv cannot open CP932 (glibc's gconv modules are not installed)";
  } else {
    char in[] = "\x87\x40", out[8] = {};
    char *ip = in, *op = out;
    size_t il = 2, ol = sizeof out;
    if (iconv(from, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || std::string(out) != "\xe2\x91\xa0")
      why = "iconv's CP932 converter does not know NEC's row 13 (0x8740 is not U+2460)";
  }
  if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
  if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
  return why;
}

// Skips every test of the binary without CP932: the programs' texts,
// screens and journals all pass through it.
class NeedsCp932 : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::string why = cp932_missing(); !why.empty()) GTEST_SKIP() << why;
  }
};
inline const bool kNeedsCp932Registered = (::testing::AddGlobalTestEnvironment(new NeedsCp932), true);

// Why no sparse file of `size` bytes can be made in dir, or empty: the file
// system refuses the size, or it would store the holes as data.
inline std::string sparse_files_missing(const std::string& dir, uint64_t size) {
  std::string probe = dir + "/.sparse-probe-XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) return "cannot make a file in " + dir + ": " + std::strerror(errno);
  std::string why;
  struct stat st {};
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    why = dir + " cannot hold a file of " + std::to_string(size) + " bytes: " + std::strerror(errno);
  } else if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_blocks) * 512 > (uint64_t{1} << 20)) {
    why = "the file system of " + dir + " does not keep holes (sparse files)";
  }
  close(fd);
  unlink(probe.c_str());
  return why;
}

}  // namespace kit::test

// Skips the test when dir cannot hold sparse files of size bytes.
#define SKIP_WITHOUT_SPARSE_FILES(dir, size)                                                   \
  do {                                                                                         \
    if (std::string why_ = ::kit::test::sparse_files_missing((dir), (size)); !why_.empty()) \
      GTEST_SKIP() << why_;                                                                    \
  } while (0)
