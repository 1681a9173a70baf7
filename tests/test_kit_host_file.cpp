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
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/files/host_file.hpp"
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

// Text made ready on another thread (convert_tail) and written with
// write_converted gives the file write gives, in each form that allows it;
// the forms that need the writer's own converter refuse and leave the text.
TEST(TextWriter, ConvertedTextIsStoredAsWriteStoresIt) {
  const std::string texts[] = {"", "no end", "\n", "a\nb\n\nc", "\n\n\x82\xa0\n"};
  for (TextWriter::Form form : {TextWriter::Form::dos, TextWriter::Form::plain}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      TempDir dir;
      TextWriter direct, converted;
      ASSERT_TRUE(direct.open(dir.file("D"), TextWriter::Mode::create));
      ASSERT_TRUE(converted.open(dir.file("C"), TextWriter::Mode::create));
      direct.set_form(form);
      converted.set_form(form);
      std::string ready = "kept\n" + text;  // only the tail is converted
      ASSERT_TRUE(TextWriter::convert_tail(form, ready, 5));
      direct.write(text);
      converted.write_converted(std::string_view(ready).substr(5));
      ASSERT_TRUE(direct.close() && converted.close());
      EXPECT_EQ(dir.read("C"), dir.read("D"));
      EXPECT_EQ(ready.substr(0, 5), "kept\n");
    }
  }
  std::string text = "a\n";
  EXPECT_FALSE(TextWriter::convert_tail(TextWriter::Form::utf8, text, 0));
  EXPECT_FALSE(TextWriter::convert_tail(TextWriter::Form::euc_jp, text, 0));
  EXPECT_EQ(text, "a\n");
}

// A disk with room for part of the buffer keeps the records that fit,
// each whole: the unit that is kept or lost is the record, not the buffer.
// A record may be several writes between begin_record and end_record.
TEST(TextWriter, AFullDiskKeepsEveryRecordThatFitsWhole) {
  TempDir dir;
  TextWriter out;
  ASSERT_TRUE(out.open(dir.file("J"), TextWriter::Mode::create));
  out.write("head\n");
  ASSERT_TRUE(out.commit());
  {
    GrowthLimit limit(dir.file("J"), 25);  // EFBIG beyond: a full disk
    for (const char* r : {"rec 1 ..\n", "rec 2 ..\n", "rec 3 ..\n"}) out.write(r);  // 10 bytes each
    out.begin_record();
    out.write("a record\n");
    out.write("of two lines\n");
    out.end_record();
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(dir.read("J"), "head\r\nrec 1 ..\r\nrec 2 ..\r\n");
    EXPECT_EQ(out.error(), std::strerror(EFBIG));
  }
  TextWriter grouped;
  ASSERT_TRUE(grouped.open(dir.file("G"), TextWriter::Mode::create));
  {
    GrowthLimit limit(dir.file("G"), 20);
    grouped.write("one\n");
    grouped.begin_record();
    grouped.write("two, first line\n");  // fits, but its record does not
    grouped.write("two, second line\n");
    grouped.end_record();
    EXPECT_FALSE(grouped.close());
  }
  EXPECT_EQ(dir.read("G"), "one\r\n");
}

// A text file that does not exist yet is created without following a link:
// a link to nothing is refused and its target never created; a link to a
// regular file is used. A directory without write bits gets no new file,
// whoever runs the program.
TEST(TextWriter, CreatesNoFileThroughALinkNorInADirectoryWithoutWriteBits) {
  TempDir dir;
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("dangling").c_str()), 0);
  for (auto mode : {TextWriter::Mode::create, TextWriter::Mode::append}) {
    TextWriter out;
    EXPECT_FALSE(out.open(dir.file("dangling"), mode));
    EXPECT_NE(out.error().find("symbolic link"), std::string::npos) << out.error();
    EXPECT_FALSE(std::filesystem::exists(dir.file("target")));
  }
  SharedJournal journal;
  EXPECT_FALSE(journal.open(dir.file("dangling")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("target")));

  dir.write("real", "old\r\n");
  ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
  {
    TextWriter out;
    ASSERT_TRUE(out.open(dir.file("link"), TextWriter::Mode::append)) << out.error();
    out.write("new\n");
  }
  EXPECT_EQ(dir.read("real"), "old\r\nnew\r\n");

  ASSERT_EQ(::mkdir(dir.file("closed").c_str(), 0755), 0);
  dir.write("closed/there", "");
  ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0555), 0);
  TextWriter out;
  EXPECT_FALSE(out.open(dir.file("closed/new"), TextWriter::Mode::create));
  EXPECT_NE(out.error().find(std::strerror(EACCES)), std::string::npos) << out.error();
  EXPECT_FALSE(journal.open(dir.file("closed/new")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("closed/new")));
  EXPECT_TRUE(out.open(dir.file("closed/there"), TextWriter::Mode::create)) << out.error();  // exists: written
  out.close();
  ::chmod(dir.file("closed").c_str(), 0755);
}

// Two runs on one shared journal: each record stands under its own run's
// opening, which comes again whenever the other run appended since.
TEST(SharedJournal, EachRecordStandsUnderItsOwnRunsOpening) {
  TempDir dir;
  SharedJournal a, b;
  ASSERT_TRUE(a.open(dir.file("J"))) << a.error();
  ASSERT_TRUE(b.open(dir.file("J"))) << b.error();
  ASSERT_TRUE(a.append_opening("\nA\n", 0));
  ASSERT_TRUE(a.append_opening("FILE:a\n", 1));
  ASSERT_TRUE(a.append_record("a1\n"));
  ASSERT_TRUE(b.append_opening("\nB\n", 0));
  ASSERT_TRUE(b.append_opening("FILE:b\n", 1));
  ASSERT_TRUE(a.append_record("a2\n"));
  ASSERT_TRUE(a.append_record("a3\n"));
  ASSERT_TRUE(b.append_record("b1\n"));
  EXPECT_EQ(dir.read("J"),
            "\r\nA\r\nFILE:a\r\na1\r\n"
            "\r\nB\r\nFILE:b\r\n"
            "\r\nA\r\nFILE:a\r\na2\r\na3\r\n"
            "\r\nB\r\nFILE:b\r\nb1\r\n");
}

// A piece of the opening replaces those of its own level and below: a new
// file line the one before it, a new run header the whole opening.
TEST(SharedJournal, AnOpeningPieceReplacesThoseOfItsLevel) {
  TempDir dir;
  SharedJournal a, b;
  ASSERT_TRUE(a.open(dir.file("J")));
  ASSERT_TRUE(b.open(dir.file("J")));
  ASSERT_TRUE(a.append_opening("H1\n", 0));
  ASSERT_TRUE(a.append_opening("FILE:x\n", 1));
  ASSERT_TRUE(a.append_opening("FILE:y\n", 1));
  ASSERT_TRUE(b.append_record("b\n"));
  ASSERT_TRUE(a.append_record("r1\n"));
  ASSERT_TRUE(a.append_opening("H2\n", 0));
  ASSERT_TRUE(b.append_record("b\n"));
  ASSERT_TRUE(a.append_record("r2\n"));
  EXPECT_EQ(dir.read("J"),
            "H1\r\nFILE:x\r\nFILE:y\r\nb\r\n"
            "H1\r\nFILE:y\r\nr1\r\nH2\r\nb\r\n"
            "H2\r\nr2\r\n");
}

// A record is taken back only under the Hold it was appended under, and the
// cut takes exactly it (with the opening written before it) off again.
TEST(SharedJournal, TakesBackOnlyItsOwnRecordUnderItsHold) {
  TempDir dir;
  SharedJournal a, b;
  ASSERT_TRUE(a.open(dir.file("J")));
  ASSERT_TRUE(b.open(dir.file("J")));
  ASSERT_TRUE(a.append_opening("FILE:a\n"));
  ASSERT_TRUE(b.append_opening("FILE:b\n"));
  {
    SharedJournal::Hold hold(a);
    ASSERT_TRUE(hold.ok());
    ASSERT_TRUE(a.append_record("a1\n"));
    EXPECT_EQ(dir.read("J"), "FILE:a\r\nFILE:b\r\nFILE:a\r\na1\r\n");
    EXPECT_TRUE(a.take_back_record());
    EXPECT_FALSE(a.take_back_record());  // once
  }
  EXPECT_EQ(dir.read("J"), "FILE:a\r\nFILE:b\r\n");
  ASSERT_TRUE(a.append_record("a2\n"));  // the opening comes along again
  ASSERT_TRUE(b.append_record("b1\n"));
  EXPECT_FALSE(a.take_back_record());  // not under a Hold: b1 may stand behind it
  EXPECT_EQ(dir.read("J"), "FILE:a\r\nFILE:b\r\nFILE:a\r\na2\r\nFILE:b\r\nb1\r\n");
}

// An append the disk does not take whole leaves nothing of itself and cuts
// nothing of what the other run wrote; the next one brings the opening along.
TEST(SharedJournal, AFailedAppendIsCutBackToItsOwnStart) {
  TempDir dir;
  SharedJournal a, b;
  ASSERT_TRUE(a.open(dir.file("J")));
  ASSERT_TRUE(b.open(dir.file("J")));
  ASSERT_TRUE(a.append_opening("FILE:a\n"));
  ASSERT_TRUE(a.append_record("a1\n"));
  ASSERT_TRUE(b.append_opening("FILE:b\n"));
  const std::string before = dir.read("J");
  {
    GrowthLimit limit(dir.file("J"), 12);
    EXPECT_FALSE(a.append_record("a2, too long for the disk\n"));
    EXPECT_EQ(a.error(), std::strerror(EFBIG));
    EXPECT_EQ(dir.read("J"), before);
  }
  ASSERT_TRUE(a.append_record("a3\n"));
  EXPECT_EQ(dir.read("J"), before + "FILE:a\r\na3\r\n");
}

// A run killed in the middle of an append leaves its last line cut short:
// the next append ends that line first (and only it), so the cut line stays
// a line of its own; taken back, the record takes the line end with it and
// the append after it ends the line again.
TEST(SharedJournal, ALineCutByAKilledRunIsEndedBeforeTheNextAppend) {
  const struct {
    std::string tail;  // what the killed run left
    std::string end;   // what the next append puts before its own text
  } cases[] = {{"", ""}, {"r0\r\n", ""}, {"r0", "\r\n"}, {"r0\r", "\n"}, {"\r\nZEB Ver", "\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tail));
    TempDir dir;
    dir.write("J", c.tail);
    SharedJournal a;
    ASSERT_TRUE(a.open(dir.file("J"))) << a.error();
    {
      SharedJournal::Hold hold(a);
      ASSERT_TRUE(a.append_record("r1\n"));
      EXPECT_EQ(dir.read("J"), c.tail + c.end + "r1\r\n");
      EXPECT_TRUE(a.take_back_record());
      EXPECT_EQ(dir.read("J"), c.tail);
    }
    ASSERT_TRUE(a.append_opening("\nH\n"));
    ASSERT_TRUE(a.append_record("r2\n"));
    EXPECT_EQ(dir.read("J"), c.tail + c.end + "\r\nH\r\nr2\r\n");
  }
}

// Two processes appending at once: no record is split or mixed with the
// other's, and every record stands under its own process's file line.
TEST(SharedJournal, TwoProcessesNeverSplitOrMisplaceARecord) {
  TempDir dir;
  constexpr int kRecords = 300;
  auto run = [&](char who) {
    SharedJournal j;
    if (!j.open(dir.file("J")) || !j.append_opening("\nRUN\n", 0) ||
        !j.append_opening(std::string("FILE:") + who + "\n", 1))
      return false;
    for (int i = 0; i < kRecords; ++i)
      if (!j.append_record(std::string(40, who) + std::to_string(i) + "\n")) return false;
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(run('b') ? 0 : 1);
  EXPECT_TRUE(run('a'));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  std::istringstream in(dir.read("J"));
  char under = '?';
  int counts[2] = {0, 0};
  for (std::string line; std::getline(in, line);) {
    ASSERT_TRUE(line.ends_with('\r')) << line;
    line.pop_back();
    if (line.empty() || line == "RUN") continue;
    if (line.starts_with("FILE:")) {
      under = line[5];
      continue;
    }
    ASSERT_EQ(line.substr(0, 40), std::string(40, under)) << "a record under the other run's file line";
    EXPECT_EQ(line.substr(40), std::to_string(counts[under - 'a']++));
  }
  EXPECT_EQ(counts[0], kRecords);
  EXPECT_EQ(counts[1], kRecords);
}

// Runs started together in one directory all find the journal missing; the
// ones whose create loses the race open the file the winner made.
TEST(SharedJournal, RunsStartedTogetherAllOpenTheNewJournal) {
  constexpr int kRuns = 8;
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(gate[1]);
        char byte;
        (void)!::read(gate[0], &byte, 1);  // all start when the gate closes
        SharedJournal j;
        ::_exit(j.open(dir.file("J")) && j.append_record("R\n") ? 0 : 1);
      }
      runs.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t child : runs) {
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_EQ(status, 0) << "round " << round;
    }
    std::string all;
    for (int i = 0; i < kRuns; ++i) all += "R\r\n";
    EXPECT_EQ(dir.read("J"), all) << "round " << round;
  }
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
