// Paths from the command line: the host file an argument names (host paths
// first, DOS paths when nothing is there) and the DOS path of a host file on
// the drive that holds it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "common/files/dosfs.hpp"
#include "common/text/sjis.hpp"
#include "tests/fixtures.hpp"

namespace {

namespace fsys = std::filesystem;
using kit::DosFs;
using kit::test::TempDir;

// outer/
//   a/            drive A:, the start directory
//     in.bin  sub/d.bin  up -> ..  (a link to outer)
//   x.bin  データ.BIN
//   link_dir -> a/sub
//   d/y.bin  d/deeper/z.bin
struct Tree {
  TempDir outer;
  std::string a = outer / "a";
  std::string real;  // outer as the host resolves it

  Tree() {
    fsys::create_directories(outer / "a/sub");
    fsys::create_directories(outer / "d/deeper");
    outer.write("a/in.bin", "i");
    outer.write("a/sub/d.bin", "d");
    outer.write("x.bin", "x");
    outer.write("データ.BIN", "j");
    outer.write("d/y.bin", "y");
    outer.write("d/deeper/z.bin", "z");
    fsys::create_directory_symlink("..", outer / "a/up");
    fsys::create_directory_symlink("a/sub", outer / "link_dir");
    char* r = realpath(outer.path().c_str(), nullptr);
    real = r;
    free(r);
  }
  // outer's DOS path below C:, "\tmp\tavzeb-test-..." in Shift-JIS.
  std::string c_path(const std::string& below) const {
    std::string p = "C:" + real + "/" + below;
    for (char& ch : p)
      if (ch == '/') ch = '\\';
    return kit::sj(p);
  }
};

TEST(DosFsArgument, HostPathsFirstThenDosPaths) {
  Tree t;
  DosFs fs(t.a);
  struct Case {
    std::string arg, host;
  };
  const Case cases[] = {
      {"../x.bin", t.a + "/../x.bin"},            // climbs out of A:, as the shell named it
      {"up/x.bin", t.a + "/up/x.bin"},            // through a link
      {"../link_dir/d.bin", t.a + "/../link_dir/d.bin"},
      {"in.bin", t.a + "/in.bin"},
      {"./in.bin", t.a + "/./in.bin"},
      {t.outer / "x.bin", t.outer / "x.bin"},     // absolute
      {"../nope.bin", t.a + "/../nope.bin"},      // names nothing: the open gives the reason
      {"./NOPE", t.a + "/./NOPE"},                // host form: never a DOS path
      {"/nowhere/x", "/nowhere/x"},
      {"\xff\xfe.bin", t.a + "/\xff\xfe.bin"},    // no Shift-JIS form: a host name
      // Nothing on the host by that name: a DOS path on drive A:.
      {"IN.BIN", t.a + "/in.bin"},
      {"sub\\d.bin", t.a + "/sub/d.bin"},
      {"A:\\SUB\\D.BIN", t.a + "/sub/d.bin"},
      {"Z:\\X.BIN", ""},                          // no such drive
      {"A:\\..\\x.bin", ""},                      // a DOS path never climbs
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fs.host_path_of_argument(c.arg), c.host) << c.arg;
}

TEST(DosFsArgument, RelativeArgumentsStartInTheStartDirectoryWhateverDriveAIs) {
  Tree t;
  std::array<std::string, kit::kDriveCount> drives{};
  drives[0] = t.outer / "d";
  DosFs fs(t.a, drives);
  EXPECT_EQ(fs.host_path_of_argument("../x.bin"), t.a + "/../x.bin");
  EXPECT_EQ(fs.host_path_of_argument("y.bin"), t.outer / "d/y.bin");  // a DOS path on A:
}

TEST(DosFsArgument, DosPathOnTheDriveThatHoldsTheFile) {
  Tree t;
  std::array<std::string, kit::kDriveCount> drives{};
  drives[3] = t.outer / "d";         // D:
  drives[4] = t.outer / "d/deeper";  // E:, inside D:
  drives[5] = t.a + "/sub";          // F:, inside A:
  DosFs fs(t.a, drives);
  struct Case {
    std::string host, dos;
    int drive;
  };
  const Case cases[] = {
      {t.a + "/in.bin", "A:\\in.bin", 0},
      {t.a + "/./sub//d.bin", "A:\\sub\\d.bin", 0},
      {t.a + "/sub/d.bin", "A:\\sub\\d.bin", 0},  // the current drive before F:
      {t.a + "/../x.bin", t.c_path("x.bin"), 2},
      {t.a + "/up/x.bin", t.c_path("x.bin"), 2},
      {t.a + "/../link_dir/d.bin", "A:\\sub\\d.bin", 0},  // the link leads back into A:
      {t.outer / "link_dir", t.c_path("link_dir"), 2},    // the name itself is kept
      {t.a + "/up", "A:\\up", 0},
      {t.a + "/sub/..", "A:\\", 0},
      {t.a + "/sub/", "A:\\sub", 0},
      {t.outer / "d/y.bin", "D:\\y.bin", 3},
      {t.outer / "d/deeper/z.bin", "E:\\z.bin", 4},  // the longest root
      {t.outer / "データ.BIN", t.c_path("データ.BIN"), 2},
  };
  for (const auto& c : cases) {
    int drive = -1;
    EXPECT_EQ(fs.dos_path_of_host(c.host, &drive), c.dos) << c.host;
    EXPECT_EQ(drive, c.drive) << c.host;
  }
  for (std::string missing : {t.a + "/nope.bin", t.outer / "nope/x", std::string()})
    EXPECT_EQ(fs.dos_path_of_host(missing), "") << missing;

  // Another current drive comes first where it holds the file.
  ASSERT_TRUE(fs.set_current_drive(5));
  EXPECT_EQ(fs.dos_path_of_host(t.a + "/sub/d.bin"), "F:\\d.bin");
  EXPECT_EQ(fs.dos_path_of_host(t.a + "/in.bin"), "A:\\in.bin");
}

TEST(DosFsArgument, NoDriveHoldsAFileOutsideEveryRoot) {
  Tree t;
  std::array<std::string, kit::kDriveCount> drives{};
  drives[2] = t.outer / "d";  // C: is no longer "/"
  DosFs fs(t.a, drives);
  EXPECT_EQ(fs.dos_path_of_host(t.outer / "x.bin"), "");
  EXPECT_EQ(fs.dos_path_of_host(t.outer / "d/y.bin"), "C:\\y.bin");
}

}  // namespace
