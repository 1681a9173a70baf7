// ZEB's command-line path is a host path: "..", absolute paths and links
// open as the shell named them; a file outside drive A: is named by the
// drive that holds it, on the title line and in "\ZEB.JNL".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/test_zeb_support.hpp"

namespace zeb::test {
namespace {

namespace fsys = std::filesystem;

// outer/a is drive A: and the start directory; outer/x.bin lies outside it
// (outer/a/x.bin inside),
// outer/a/up links to outer, outer/link_dir to outer/a/sub.
struct OutsideRun {
  TempDir outer;
  kit::test::Rig rig;
  std::string a = outer / "a";
  kit::DosFs fs{a};

  explicit OutsideRun(std::string_view script) : rig(script) {
    fsys::create_directories(outer / "a/sub");
    outer.write("x.bin", "xyz");
    outer.write("a/sub/d.bin", "xyz");
    outer.write("a/in.bin", "xyz");
    outer.write("a/x.bin", "xyz");
    fsys::create_directory_symlink("..", outer / "a/up");
    fsys::create_directory_symlink("a/sub", outer / "link_dir");
  }
  // outer/below as named on drive C:, in Shift-JIS.
  std::string on_c(const std::string& below) const {
    char* r = realpath(outer.path().c_str(), nullptr);
    std::string p = "C:" + std::string(r) + "/" + below;
    free(r);
    for (char& ch : p)
      if (ch == '/') ch = '\\';
    return kit::sj(p);
  }
};

TEST(ZebHostPath, OpensWhatTheShellNamesAndNamesItByItsDrive) {
  struct Case {
    std::string arg;     // "@" stands for outer
    std::string file;    // the file changed, below outer
    std::string name;    // "" for outer/x.bin on drive C:
  };
  const Case cases[] = {
      {"../x.bin", "x.bin", ""},
      {"up/x.bin", "x.bin", ""},                              // through a link out of A:
      {"@/x.bin", "x.bin", ""},                               // absolute, outside A:
      // ".." after a link is the host's: link_dir/.. is a, not outer.
      {"../link_dir/../x.bin", "a/x.bin", "../link_dir/../x.bin"},
      {"../link_dir/d.bin", "a/sub/d.bin", "../link_dir/d.bin"},  // back into A:: as typed
      {"@/a/in.bin", "a/in.bin", "@/a/in.bin"},               // absolute, inside A:
      {"in.bin", "a/in.bin", "in.bin"},
  };
  for (const auto& c : cases) {
    OutsideRun t("41<Esc>");
    std::string arg = c.arg;
    std::string name = c.name.empty() ? t.on_c("x.bin") : kit::sj(c.name);
    if (arg[0] == '@') arg = t.outer.path() + arg.substr(1);
    if (name[0] == '@') name = t.outer.path() + name.substr(1);
    try {
      EXPECT_EQ(zeb_main(t.rig.con, t.fs, {arg}), 0) << arg;
    } catch (const kit::ProgramExit& e) {
      ADD_FAILURE() << arg << ": " << e.message;
      continue;
    }
    EXPECT_EQ(t.outer.read(c.file), "Ayz") << arg;
    EXPECT_EQ(t.outer.read("a/ZEB.JNL"), run_header() + file_line(name) + record("00000000", "78", "41", true))
        << arg;
    EXPECT_FALSE(t.outer.exists("ZEB.JNL")) << arg;  // the journal stays on drive A:
  }
}

TEST(ZebHostPath, TitleLineShowsTheDriveOfAFileOutsideDriveA) {
  OutsideRun t("");
  EXPECT_THROW(zeb_main(t.rig.con, t.fs, {"../x.bin"}), kit::ScriptExhausted);
  const std::string title = "┌─FILE:" + kit::utf8_from_sjis(t.on_c("x.bin")) + "─";
  EXPECT_TRUE(t.rig.line(4).starts_with(title)) << t.rig.line(4);
  EXPECT_TRUE(t.rig.line(6).starts_with("│ 00000000 78 79 7A ")) << t.rig.line(6);
}

TEST(ZebHostPath, MissingFileOutsideDriveAIsReportedAsTyped) {
  OutsideRun t("");
  try {
    zeb_main(t.rig.con, t.fs, {"../nope.bin"});
    ADD_FAILURE() << "no ProgramExit";
  } catch (const kit::ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "zeb: cannot open ../nope.bin: No such file or directory");
  }
  EXPECT_EQ(t.outer.read("a/ZEB.JNL"), run_header());
}

}  // namespace
}  // namespace zeb::test

namespace zeb::test {
namespace {

// --encoding is taken out of the arguments before the first "--", the last
// one given winning; without one TAVZEB_ENCODING decides.
TEST(ZebCommandLine, EncodingOption) {
  struct Case {
    std::vector<std::string> args;
    const char* variable;
    bool ok;
    kit::FileCharset charset;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"a.txt"}, nullptr, true, kit::FileCharset::shift_jis, {"a.txt"}},
      {{"--encoding", "utf-8", "a.txt"}, nullptr, true, kit::FileCharset::utf8, {"a.txt"}},
      {{"a.txt", "--encoding=EUC-JP"}, "utf-8", true, kit::FileCharset::euc_jp, {"a.txt"}},
      {{"a.txt"}, "euc_jp", true, kit::FileCharset::euc_jp, {"a.txt"}},
      {{"--encoding=ascii", "--encoding", "sjis", "TAV"}, nullptr, true, kit::FileCharset::shift_jis, {"TAV"}},
      {{"--", "--encoding", "utf-8"}, nullptr, true, kit::FileCharset::shift_jis, {"--", "--encoding", "utf-8"}},
      {{"--encoding", "latin1", "a.txt"}, nullptr, false, kit::FileCharset::shift_jis, {}},
      {{"a.txt", "--encoding"}, nullptr, false, kit::FileCharset::shift_jis, {}},
      {{"a.txt"}, "klingon", false, kit::FileCharset::shift_jis, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    if (c.variable) setenv(kit::kCharsetVariable, c.variable, 1);
    else unsetenv(kit::kCharsetVariable);
    std::vector<std::string> args = c.args;
    kit::FileCharset charset = kit::FileCharset::ascii;
    std::string error;
    const bool ok = take_charset_option(args, charset, error);
    EXPECT_EQ(ok, c.ok) << error;
    if (ok) {
      EXPECT_EQ(charset, c.charset);
      EXPECT_EQ(args, c.left);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  unsetenv(kit::kCharsetVariable);
}

}  // namespace
}  // namespace zeb::test
