// The pieces of the compare screen that every walk with rows draws: the
// normal and before/after modes and the custom compare mode. Defined with
// those modes in compare_modes.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "common/console/console.hpp"
#include "common/sjis.hpp"

namespace tav {

// The fixed texts of the walk screens, in Shift-JIS, converted once per run
// of a mode.
struct WalkTexts {
  std::string master_label = kit::sj("マスタファイル：");
  std::string transaction_label = kit::sj("トランファイル：");
  std::string start = kit::sj("何かキーを押すとコンペアを開始します。");
  std::string hint = kit::sj("コンペア中にESCキーを押し続けるとコンペアを途中で終了出来ます。");
  std::string column_header =
      kit::sj("アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI");
  std::string cell_header = kit::sj("　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F");
  std::string mismatch_label = kit::sj("   不一致  ");
  std::string mark = kit::sj("※ ");
};

// The label and the path as a frame's top edge shows them from column 4 on:
// control bytes as '?', a path too long for the frame cut to its drive, the
// shortening mark and its end, so that the text ends by column 78, before
// the corner.
std::string framed_path(const std::string& label, const std::string& path);

// A frame of four lines from line top with its label on the top edge:
// "マスタファイル：" or "トランファイル：" and the path.
void draw_file_frame(kit::Console& con, int top, const std::string& label, const std::string& path);

// The red column headers on lines 6 and 10, the red cell header on line 14
// and the white "   不一致  " label on line 15.
void draw_column_headers(kit::Console& con, const WalkTexts& texts);

// One row of both files at offset (the screen shows its low 32 bits): the
// master row on line 7, the transaction row on line 11, both of n bytes, the
// marks of the differing bytes on line 15 and the increase and decrease
// lines 16 and 17.
void draw_row_pair(kit::Console& con, const WalkTexts& texts, uint64_t offset, const uint8_t* master,
                   const uint8_t* transaction, int n);

}  // namespace tav
