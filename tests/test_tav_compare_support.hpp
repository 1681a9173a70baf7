// Helpers of the compare mode and journal tests: a drive A: holding a master
// file A.BIN, a transaction file B.BIN and "\TAV.CNF", key scripts that
// choose them, and the journal lines written out by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/text/sjis.hpp"
#include "common/headless/headless.hpp"
#include "tests/needs.hpp"
#include "tests/test_tav_support.hpp"

namespace tav::test {

// Main menu keys that open a mode.
inline const std::string kOpenNormal = "<Enter>";
inline const std::string kOpenSimple = "<Right><Enter>";
inline const std::string kOpenBeforeAfter = "<Right><Right><Enter>";
inline const std::string kOpenJournalView = "<Right><Right><Right><Enter>";
// The selector lists the root in name order, highlight on the first entry:
// A.BIN is the master, B.BIN the transaction file.
inline const std::string kChooseFiles = "<Enter><Down><Enter>";

// A run of TAV on a drive A: with the two data files and an environment
// file naming "\TAV.JNL" and "\TAV.JN2".
struct ModeRun : TavRun {
  ModeRun(std::string_view master, std::string_view transaction, std::string_view script) : TavRun(script) {
    dir.write("A.BIN", master);
    dir.write("B.BIN", transaction);
    dir.write("TAV.CNF", "\\TAV.JNL\r\n\\TAV.JN2\r\n");
  }
  std::string journal() const { return dir.read("TAV.JNL"); }
  std::string context_journal() const { return dir.read("TAV.JN2"); }
};

// The headless backend keeping the screen of every timed wait, so that a
// message that stays two seconds can be looked at after it has gone.
class WaitWatch : public kit::HeadlessTerminal {
 public:
  void sleep_ms(const kit::ScreenView& console, int ms) override {
    screens.push_back(kit::screen_text(console));
    HeadlessTerminal::sleep_ms(console, ms);
  }
  // Line y (1 to 25) of the screen at wait i, trailing blanks removed.
  std::string line(size_t i, int y) const {
    return rtrim(split_lines(screens.at(i)).at(static_cast<size_t>(y - 1)));
  }
  std::vector<std::string> screens;
};

// ModeRun on the watching backend.
struct WatchedModeRun {
  TempDir dir;
  WaitWatch term;
  kit::Console con{term};
  kit::DosFs fs{dir.path()};
  WatchedModeRun(std::string_view master, std::string_view transaction, std::string_view script) {
    term.add_script(script);
    dir.write("A.BIN", master);
    dir.write("B.BIN", transaction);
    dir.write("TAV.CNF", "\\TAV.JNL\r\n\\TAV.JN2\r\n");
  }
  void run_until_keys_end() { EXPECT_THROW(tav_main(con, fs, {}), kit::ScriptExhausted); }
};

// A temporary directory for sparse files of several GiB: in memory (tmpfs)
// where the machine has one, since holes read back fast there and take no
// room; removed with everything in it at the end of the test.
class LargeFileDir {
 public:
  LargeFileDir() {
    std::error_code ec;
    std::string root = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm"
                                                                      : std::filesystem::temp_directory_path().string();
    std::string tmpl = root + "/tav-large-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~LargeFileDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  LargeFileDir(const LargeFileDir&) = delete;
  LargeFileDir& operator=(const LargeFileDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Makes a sparse file of `size` bytes with one byte written at `at`.
inline bool make_sparse_file(const std::string& path, uint64_t size, uint64_t at, char byte) {
  std::ofstream(path, std::ios::binary).close();
  std::error_code ec;
  std::filesystem::resize_file(path, size, ec);
  if (ec) return false;
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.put(byte);
  return static_cast<bool>(f);
}

inline std::string sjs(std::string_view utf8) { return kit::sj(utf8); }

// The journal's lines, spelled out as the format gives them.
inline const std::string kCrLf = "\r\n";
inline std::string header_lines(std::string_view master = "A:\\A.BIN", std::string_view transaction = "A:\\B.BIN") {
  return sjs("入力ファイル：") + std::string(master) + " " + kCrLf + sjs("対象ファイル：") + std::string(transaction) +
         " " + kCrLf;
}
inline const std::string kColumnHeaderLine =
    " " + sjs("アドレス") + " \x81\x40  +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F      KANJI" + kCrLf;
inline const std::string kAllMatchLine = sjs("入力・対象ファイルは全て一致しています。") + kCrLf;
inline std::string count_line(long n) { return kCrLf + sjs("不一致バイト数－") + std::to_string(n); }

inline std::string blank_cells(int k) { return std::string(static_cast<size_t>(3 * k), ' '); }

// A difference marker, increase or decrease line from the 48 bytes of its cells.
inline std::string marker_line(std::string_view cells48) { return "EXE-C          " + std::string(cells48) + kCrLf; }
inline std::string increase_line(std::string_view cells48) {
  return sjs("増数１６進") + "     " + std::string(cells48) + kCrLf;
}
inline std::string decrease_line(std::string_view cells48) {
  return sjs("減数１６進") + "     " + std::string(cells48) + kCrLf;
}
inline const std::string kMark = "\x81\xA6 ";  // ※ and a space

// 33 bytes, five differing bytes in three rows (records at 0, 0x10, 0x20).
inline std::string master33() { return std::string(33, 'A'); }
inline std::string transaction33() {
  std::string t = master33();
  t[1] = 'B';
  t[2] = 'C';
  t[0x11] = '0';
  t[0x1F] = '\xFF';
  t[0x20] = ' ';
  return t;
}

}  // namespace tav::test
