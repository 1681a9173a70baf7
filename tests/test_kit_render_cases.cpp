// The renderer's cases of tests/render_cases/*.txt: changes made to a
// console, then the bytes the renderer sends for them, frame by frame, on
// an ANSI terminal (TerminalCaps::ansi: cup ESC [ y ; x H, clear
// ESC [ H ESC [ 2 J, el ESC [ K, sgr0 ESC [ m, rev ESC [ 7 m, setaf
// ESC [ 3 n m, cnorm ESC [ ? 25 h, civis ESC [ ? 25 l).
//
// One command a line, '#' starts a comment line; strings as in the console
// cases (tests/case_script.hpp).
//
//   kind narrow|wide        the kind of terminal (ambiguous-width characters
//                           one or two columns); narrow unless said
//   encoding utf8|euc_jp|shift_jis   the terminal's encoding; utf8 unless said
//   push "bytes"            stream output (text in UTF-8 becomes Shift-JIS)
//   direct "bytes"          direct output at the cursor
//   frame                   the renderer sends a frame
//   invalidate              the terminal's contents are lost: the next frame
//                           redraws everything
//   bytes "bytes"           what the last frame sent, exactly (no Shift-JIS
//                           conversion: write other encodings as \xHH)
//   has "bytes" / lacks "bytes"   the last frame holds / does not hold these
//   shows Y "text"          line Y of a terminal of the case's kind fed with
//                           every frame so far (UTF-8 only), trailing blanks
//                           ignored
//
// Every frame is checked for ECH (CSI n X) and EL1 (CSI 1 K), which must
// never be sent; and on a UTF-8 terminal every line the test terminal shows
// must be the line the console holds, glyph for glyph, as the cell display
// shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/text/display.hpp"
#include "common/terminal/renderer.hpp"
#include "tests/case_script.hpp"
#include "tests/rig.hpp"
#include "tests/vt_screen.hpp"

namespace {

using kit::test::decode;
using kit::test::Token;
using kit::test::tokens;

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Bytes made readable in a failure message.
std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) out += "\\e";
    else if (c < 0x20 || c == 0x7F) {
      char b[8];
      snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Whether bytes hold an ECH (CSI digits X) or EL1 (CSI 1 K).
std::string forbidden_erase(const std::string& bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    size_t j = i + 2;
    std::string params;
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) params += bytes[j++];
    if (j < bytes.size() && bytes[j] == 'X') return "ECH";
    if (j < bytes.size() && bytes[j] == 'K' && params == "1") return "EL1";
  }
  return {};
}

kit::TextEncoding encoding_named(const std::string& name) {
  if (name == "utf8") return kit::TextEncoding::utf8;
  if (name == "euc_jp") return kit::TextEncoding::euc_jp;
  if (name == "shift_jis") return kit::TextEncoding::shift_jis;
  throw std::runtime_error("utf8, euc_jp or shift_jis expected");
}

void run_case(const std::filesystem::path& file) {
  std::ifstream in(file);
  ASSERT_TRUE(in) << "cannot read " << file;
  const kit::TerminalCaps caps = kit::TerminalCaps::ansi();
  kit::test::Rig r;
  bool wide = false;
  kit::TextEncoding encoding = kit::TextEncoding::utf8;
  std::optional<kit::Renderer> renderer;
  std::optional<kit::test::VtScreen> vt;
  std::string last;
  int line_no = 0, expectations = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(file.filename().string() + ":" + std::to_string(line_no));
    try {
      const std::vector<Token> t = tokens(line);
      if (t.empty()) continue;
      const std::string& cmd = t[0].text;
      auto need = [&](size_t n) {
        if (t.size() != n) throw std::runtime_error(cmd + " takes " + std::to_string(n - 1) + " arguments");
      };
      auto text = [&](size_t i, bool to_sjis) {
        if (!t[i].quoted) throw std::runtime_error("a quoted string expected");
        return decode(t[i].text, to_sjis);
      };
      if (cmd == "kind" || cmd == "encoding") {
        need(2);
        if (renderer) throw std::runtime_error(cmd + " goes before the first frame");
        if (cmd == "kind") {
          if (t[1].text != "narrow" && t[1].text != "wide") throw std::runtime_error("narrow or wide expected");
          wide = t[1].text == "wide";
        } else {
          encoding = encoding_named(t[1].text);
        }
      } else if (cmd == "push" || cmd == "direct") {
        need(2);
        if (cmd == "push") r.con.write_text(text(1, true));
        else r.con.direct_write(text(1, true));
      } else if (cmd == "frame") {
        need(1);
        if (!renderer) {
          renderer.emplace(caps, encoding, "", wide);
          vt.emplace(kit::kColumns, kit::kLines, wide);
        }
        last.clear();
        renderer->frame(r.con, last);
        ++expectations;
        EXPECT_EQ(forbidden_erase(last), "") << shown(last);
        if (encoding == kit::TextEncoding::utf8) {
          vt->feed(last);
          kit::CellDisplay display(wide);
          for (int y = 1; y <= kit::kLines; ++y) {
            EXPECT_EQ(vt->line(y), display.line_utf8(r.con, y)) << "line " << y << " after " << shown(last);
          }
          EXPECT_EQ(vt->cursor_x(), r.con.cursor_screen().x);
          EXPECT_EQ(vt->cursor_y(), r.con.cursor_screen().y);
        }
      } else if (cmd == "invalidate") {
        need(1);
        if (renderer) renderer->invalidate();
      } else if (cmd == "bytes") {
        need(2);
        ++expectations;
        EXPECT_EQ(shown(last), shown(text(1, false)));
      } else if (cmd == "has" || cmd == "lacks") {
        need(2);
        ++expectations;
        const bool found = last.find(text(1, false)) != std::string::npos;
        EXPECT_EQ(found, cmd == "has") << shown(text(1, false)) << " in " << shown(last);
      } else if (cmd == "shows") {
        need(3);
        ++expectations;
        if (!vt || encoding != kit::TextEncoding::utf8) throw std::runtime_error("shows needs a UTF-8 frame first");
        EXPECT_EQ(rtrim(vt->line(std::stoi(t[1].text))), text(2, false));
      } else {
        throw std::runtime_error("unknown command " + cmd);
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_GT(expectations, 0) << file << " expects nothing";
}

}  // namespace

TEST(RenderCases, EveryCaseFile) {
  const std::filesystem::path dir = TAVZEB_RENDER_CASES;
  const std::vector<std::filesystem::path> files = kit::test::case_files(dir);
  ASSERT_FALSE(files.empty()) << "no case files in " << dir;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    run_case(f);
  }
}
