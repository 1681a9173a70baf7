// The kit's own fixed texts (the file selector, the increase and decrease
// labels, the shortening mark) as one table in UTF-8 source, converted to
// Shift-JIS once.
#pragma once

#include <span>
#include <string>

#include "common/messages/text_table.hpp"

namespace kit {

enum class KitText : int {
  short_mark,
  no_files_1,
  no_files_2,
  directory_label,
  drive_prompt,
  title_master,
  title_transaction,
  title_edit,
  directory_root,
  guide_move,
  guide_cancel,
  guide_choose,
  guide_drive,
  increase_label,
  decrease_label,
  count
};

// The Shift-JIS form of a text, the whole table converted at first use.
const std::string& kit_text(KitText t);

// The table, for the test that proves every text converts exactly.
std::span<const FixedText> kit_text_table();

}  // namespace kit
