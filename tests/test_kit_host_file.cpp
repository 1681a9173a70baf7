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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// The scripted forms' inputs: streams open without waiting, and every
// special file but a directory is read in order; a regular file is not
// sequential unless its size is given as 0.
TEST(HostFile, InputsOpenWithoutWaitingAndStreamsAreSequential) {
  TempDir dir;
  dir.write("data.bin", "ABC");
  dir.write("empty.bin", "");
  struct Expect {
    std::string name, path;
    bool opens, sequential;
  };
  std::vector<Expect> cases;
  for (const Special& f : special_files(dir))
    cases.push_back({f.name, f.path, f.name != "directory" && f.name != "socket", f.name != "directory"});
  cases.push_back({"regular", dir.file("data.bin"), true, false});
  cases.push_back({"regular, size 0", dir.file("empty.bin"), true, true});
  cases.push_back({"/proc/version", "/proc/version", true, true});
  cases.push_back({"missing", dir.file("none"), false, false});
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.name);
    DataFile data;
    std::string error;
    EXPECT_EQ(data.open_input(c.path, error), c.opens) << error;
    if (!c.opens) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(data.sequential(), c.sequential);
    EXPECT_FALSE(data.writable());
    EXPECT_EQ(data.write_inside(0, reinterpret_cast<const uint8_t*>("x"), 1), -1);
  }
  // /proc/version holds its bytes although its size is given as 0.
  DataFile proc;
  std::string error;
  ASSERT_TRUE(proc.open_input("/proc/version", error));
  EXPECT_EQ(proc.size(), -1);
  std::vector<uint8_t> bytes(64 * 1024);
  const ssize_t got = proc.read_block(0, bytes.data(), bytes.size());
  EXPECT_GT(got, 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 6), "Linux ");
  EXPECT_EQ(proc.size(), got);
}

// A pipe as a DataFile: the offsets after the last read's end come in
// order, a gap is read and dropped, the last kStreamKeptBytes come again,
// earlier ones fail; the window applies; the size is known at the end.
TEST(HostFile, AStreamIsReadInOrderWithTheLastBytesKept) {
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) text += std::to_string(i) + ",";
  text.resize(20000);
  struct Read {
    uint64_t offset;
    size_t n;
    ssize_t expected;  // the count, or -1
  };
  struct Case {
    std::string name;
    uint64_t skip, limit;
    std::vector<Read> reads;
  };
  constexpr size_t kKept = DataFile::kStreamKeptBytes;
  const Case cases[] = {
      {"in order", 0, UINT64_MAX, {{0, 100, 100}, {100, 5000, 5000}, {5100, 20000, 14900}, {20000, 10, 0}}},
      {"one row back, as the walk reads", 0, UINT64_MAX, {{0, 1040, 1040}, {1024, 1040, 1040}, {2048, 30000, 17952}}},
      {"the kept bytes exactly", 0, UINT64_MAX, {{0, 10000, 10000}, {10000 - kKept, kKept + 10, kKept + 10}}},
      {"one byte more than kept", 0, UINT64_MAX, {{0, 10000, 10000}, {10000 - kKept - 1, 10, -1}}},
      {"a gap", 0, UINT64_MAX, {{0, 10, 10}, {15000, 100, 100}, {19990, 100, 10}}},
      {"a window", 300, 1000, {{0, 600, 600}, {600, 600, 400}, {1000, 10, 0}}},
      {"a window past the end", 30000, 10, {{0, 10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // The pipe is fed by a child, so that any read of it may wait.
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(p[0]);
      for (size_t at = 0; at < text.size();) at += static_cast<size_t>(::write(p[1], text.data() + at, std::min<size_t>(700, text.size() - at)));
      ::_exit(0);
    }
    ::close(p[1]);
    DataFile data;
    std::string error;
    ASSERT_TRUE(data.open_input_descriptor(p[0], error)) << error;
    ::close(p[0]);  // the DataFile reads a duplicate
    EXPECT_TRUE(data.sequential());
    data.set_window(c.skip, c.limit);
    EXPECT_EQ(data.size(), -1);
    for (const Read& r : c.reads) {
      std::vector<uint8_t> buf(r.n);
      const ssize_t got = data.read_block(r.offset, buf.data(), r.n);
      ASSERT_EQ(got, r.expected) << "at " << r.offset;
      if (got > 0) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(got)),
                  text.substr(c.skip + r.offset, static_cast<size_t>(got)));
      }
    }
    if (c.name == "in order") {
      EXPECT_EQ(data.size(), 20000);
    } else if (c.name == "a window") {
      EXPECT_EQ(data.size(), 1000);  // read to the window's end: its size is known
    }
    data.close();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

// A read that waits for a stream gives up when its cancel question says so.
TEST(HostFile, AWaitingStreamReadGivesUpWhenCancelled) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::write(p[1], "AB", 2), 2);  // then nothing more, the writer stays
  DataFile data;
  std::string error;
  ASSERT_TRUE(data.open_input_descriptor(p[0], error));
  int asked = 0;
  data.set_cancel([&asked] { return ++asked > 3; });
  uint8_t buf[16];
  EXPECT_EQ(data.read_block(0, buf, sizeof buf), 2);  // what came before the wait
  EXPECT_GT(asked, 3);
  EXPECT_EQ(data.read_block(2, buf, sizeof buf), -1);
  ::close(p[0]);
  ::close(p[1]);
}

// /dev/null and other character devices open for output, written only;
// nothing else does.
TEST(HostFile, OutputDevicesAreCharacterDevicesOnly) {
  TempDir dir;
  dir.write("data.bin", "ABC");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/null"), std::string("/dev/full")}) {
    OutputDevice device;
    std::string error;
    ASSERT_TRUE(device.open(path, error)) << path << ": " << error;
    EXPECT_EQ(::fcntl(device.fd(), F_GETFL) & O_ACCMODE, O_WRONLY) << path;
  }
  for (const std::string& path : {dir.file("data.bin"), dir.file("fifo"), dir.file("none"), dir.path()}) {
    OutputDevice device;
    std::string error;
    EXPECT_FALSE(device.open(path, error)) << path;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(dir.read("data.bin"), "ABC");
}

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
  // A piece taken back again.
  const uint64_t before = out.length();
  out.write("taken back\n");
  ASSERT_TRUE(out.commit());
  ASSERT_TRUE(out.cut_back(before));
  EXPECT_EQ(dir.read("J"), "first line\r\n");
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
