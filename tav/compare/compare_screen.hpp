// The pieces of the compare screen that every walk with rows draws: the
// normal and before/after modes and the custom compare mode. Defined with
// those modes in compare_modes.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "common/console/console.hpp"
#include "common/text/file_charset.hpp"
#include "tav/shell/texts.hpp"

namespace tav {

// The fixed texts of the walk screens, in Shift-JIS, from TAV's text table.
struct WalkTexts {
  std::string master_label = tav_text(TavText::walk_master_label);
  std::string transaction_label = tav_text(TavText::walk_transaction_label);
  std::string start = tav_text(TavText::walk_start);
  std::string hint = tav_text(TavText::walk_hint);
  std::string column_header = tav_text(TavText::walk_column_header);
  std::string cell_header = tav_text(TavText::walk_cell_header);
  std::string mismatch_label = tav_text(TavText::walk_mismatch_label);
  std::string mark = tav_text(TavText::walk_mark);
  // What the rows' text columns read the files' bytes in (the run's).
  kit::FileCharset charset = kit::FileCharset::shift_jis;
};

// texts with the run's charset for the rows.
template <typename Texts>
Texts with_charset(Texts texts, kit::FileCharset charset) {
  texts.charset = charset;
  return texts;
}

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

// One row of both files at offset (eight digits, more past 4 GiB): the
// master row on line 7, the transaction row on line 11, both of n bytes, the
// marks of the differing bytes on line 15 and the increase and decrease
// lines 16 and 17.
void draw_row_pair(kit::Console& con, const WalkTexts& texts, uint64_t offset, const uint8_t* master,
                   const uint8_t* transaction, int n);

}  // namespace tav
