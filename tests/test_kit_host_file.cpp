// The host-file rules: only regular files open and no open waits, no write
// without a write permission bit (root included), text pieces reach the file
// whole or not at all, text lines are bounded, CR LF in both directions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/host_file.hpp"
#include "tests/fixtures.hpp"

namespace kit::test {
namespace {

// Things that are not regular files. Each one would hold a plain open (a
// FIFO without a writer or reader) or give endless bytes (/dev/zero).
struct Special {
  std::string name;
  std::string path;
};

std::vector<Special> special_files(const TempDir& dir) {
  EXPECT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = dir.file("sock");
  if (sock.size() < sizeof addr.sun_path) {
    std::copy(sock.begin(), sock.end(), addr.sun_path);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ::close(s);
  std::filesystem::create_directory(dir.file("dir"));
  std::filesystem::create_symlink("/dev/zero", dir.file("zero-link"));
  return {{"fifo", dir.file("fifo")},           {"socket", sock},
          {"directory", dir.file("dir")},        {"dev-zero", "/dev/zero"},
          {"dev-null", "/dev/null"},             {"link-to-dev-zero", dir.file("zero-link")}};
}

TEST(HostFile, OnlyRegularFilesOpenAndNoOpenWaits) {
  TempDir dir;
  for (const Special& f : special_files(dir)) {
    SCOPED_TRACE(f.name);
    DataFile data;
    std::string error;
    EXPECT_FALSE(data.open(f.path, DataFile::Access::read_only, error));
    EXPECT_FALSE(data.open(f.path, DataFile::Access::read_write, error));
    EXPECT_FALSE(error.empty());
    TextReader reader;
    EXPECT_FALSE(reader.open(f.path));
    for (auto mode : {TextWriter::Mode::create, TextWriter::Mode::append}) {
      TextWriter writer;
      EXPECT_FALSE(writer.open(f.path, mode));
    }
  }
  // A FIFO that has a reader is refused as well, and nothing reaches it.
  int reader_fd = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader_fd, 0);
  TextWriter writer;
  EXPECT_FALSE(writer.open(dir.file("fifo"), TextWriter::Mode::create));
  char byte;
  EXPECT_LE(::read(reader_fd, &byte, 1), 0);
  ::close(reader_fd);
}

// No write permission bit means read-only for every user: the tests run as
// root in CI, where the system itself would allow the writes.
TEST(HostFile, NoWriteBitMeansReadOnlyForEveryUser) {
  TempDir dir;
  dir.write("ro.bin", "ABC");
  ASSERT_EQ(::chmod(dir.file("ro.bin").c_str(), 0444), 0);
  DataFile data;
  std::string error;
  ASSERT_TRUE(data.open(dir.file("ro.bin"), DataFile::Access::read_write, error)) << error;
  EXPECT_FALSE(data.writable());
  const uint8_t z = 'Z';
  EXPECT_EQ(data.write_inside(0, &z, 1), -1);
  uint8_t back[3];
  EXPECT_EQ(data.read_at(0, back, 3), 3);
  for (auto mode : {TextWriter::Mode::create, TextWriter::Mode::append}) {
    TextWriter writer;
    EXPECT_FALSE(writer.open(dir.file("ro.bin"), mode));
  }
  EXPECT_EQ(dir.read("ro.bin"), "ABC");

  // Write bits taken away while the file is open: the next write is refused.
  dir.write("rw.bin", "ABC");
  ASSERT_TRUE(data.open(dir.file("rw.bin"), DataFile::Access::read_write, error));
  ASSERT_TRUE(data.writable());
  EXPECT_EQ(data.write_inside(1, &z, 1), 1);
  ASSERT_EQ(::chmod(dir.file("rw.bin").c_str(), 0444), 0);
  EXPECT_EQ(data.write_inside(2, &z, 1), -1);
  EXPECT_EQ(dir.read("rw.bin"), "AZC");
}

TEST(HostFile, DataFileNeverGrows) {
  TempDir dir;
  dir.write("d.bin", "ABCD");
  DataFile data;
  ASSERT_TRUE(data.open(dir.file("d.bin"), DataFile::Access::read_write));
  const uint8_t bytes[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  EXPECT_EQ(data.write_inside(2, bytes, 8), 2);
  EXPECT_EQ(data.write_inside(4, bytes, 8), 0);
  EXPECT_EQ(dir.read("d.bin"), "AB12");
}

// The file may grow to `bytes` more than it holds now, no further: a full
// disk for the text writer. SIGXFSZ is ignored so the write fails instead.
class GrowthLimit {
 public:
  GrowthLimit(const std::string& path, uint64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = std::filesystem::file_size(path) + bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~GrowthLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_;
};

// A piece that the disk takes only in part is cut back off: the file keeps
// the whole pieces before it and no half line.
TEST(TextWriter, PiecesReachTheFileWholeOrNotAtAll) {
  TempDir dir;
  TextWriter out;
  ASSERT_TRUE(out.open(dir.file("J"), TextWriter::Mode::create));
  out.write("first line\n");
  ASSERT_TRUE(out.commit());
  {
    GrowthLimit limit(dir.file("J"), 10);
    out.write("a second line that does not fit\n");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(dir.read("J"), "first line\r\n");
    // After a loss nothing more is written, though it would fit: the file
    // never goes on after a gap.
    out.write("short\n");
    EXPECT_FALSE(out.commit());
  }
  out.write("later\n");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(dir.read("J"), "first line\r\n");
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.close());
}

TEST(TextWriter, CreateCutsAndAppendKeepsButNeverTheFilesToKeep) {
  TempDir dir;
  dir.write("J", "old\r\n");
  dir.write("M", "data");
  {
    TextWriter out;
    ASSERT_TRUE(out.open(dir.file("J"), TextWriter::Mode::append));
    out.write("new\n");
  }
  EXPECT_EQ(dir.read("J"), "old\r\nnew\r\n");
  {
    TextWriter out;
    ASSERT_TRUE(out.open(dir.file("J"), TextWriter::Mode::create));
  }
  EXPECT_EQ(dir.read("J"), "");
  DataFile m;
  ASSERT_TRUE(m.open(dir.file("M"), DataFile::Access::read_only));
  const FileIdentity keep[] = {m.identity()};
  std::filesystem::create_hard_link(dir.file("M"), dir.file("LINK"));
  for (const char* name : {"M", "LINK"}) {
    TextWriter out;
    EXPECT_FALSE(out.open(dir.file(name), TextWriter::Mode::create, keep)) << name;
  }
  EXPECT_EQ(dir.read("M"), "data");
}

struct LineCase {
  std::string name;
  std::string text;
  std::vector<std::string> lines;  // each with "|" when it had a line end
  bool foreign = false;
};

class TextReaderLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(TextReaderLines, ReadsTheLinesOfADosTextStream) {
  const LineCase& c = GetParam();
  TempDir dir;
  dir.write("T", c.text);
  TextReader in;
  ASSERT_TRUE(in.open(dir.file("T")));
  std::vector<std::string> lines;
  TextLine line;
  while (in.read_line(line, 8)) lines.push_back(line.bytes + (line.has_end ? "|" : ""));
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(in.foreign(), c.foreign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextReaderLines,
    ::testing::Values(
        LineCase{"CrLfAndLoneLf", "one\r\ntwo\nthree", {"one|", "two|", "three"}},
        LineCase{"LoneCrIsKept", "a\rb\r\n", {"a\rb|"}},
        LineCase{"CtrlZEndsTheText", "one\r\ntw\x1Ao\r\nthree\r\n", {"one|", "tw"}},
        LineCase{"LongLineKeepsItsHeadAndCountsOnce", "0123456789abc\r\nnext\r\n", {"01234567|", "next|"}},
        // A line longer than any text file has (a binary, an endless file)
        // ends the text: the reader never stays in one line.
        LineCase{"OverLongLineEndsTheText",
                 "head\r\n" + std::string(TextReader::kMaxLineBytes + 1, 'x') + "\r\nafter\r\n",
                 {"head|"},
                 true},
        LineCase{"BinaryWithoutLineEnds", std::string(3 * TextReader::kMaxLineBytes, '\xFF'), {}, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kit::test
