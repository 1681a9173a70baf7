// ZEB's fixed texts (the editor screen, the dialogs, the shell, the update
// journal's record pieces) as one table in UTF-8 source, converted to
// Shift-JIS once per run.
#pragma once

#include <span>
#include <string>

#include "common/messages/text_table.hpp"

namespace zeb {

enum class ZebText : int {
  // the editor screen
  title,
  legend_1,
  legend_2,
  legend_3,
  address_header,
  read_only_sign,
  no_journal_sign,
  write_failed_sign,
  // dialogs, searches and tools
  press_any_key,
  search_hex_prompt,
  search_text_prompt,
  search_progress,
  jump_prompt,
  decimal_prompt,
  hex_prompt,
  pattern_label,
  to_hex_label,
  to_decimal_label,
  // the command shell
  shell_title,
  shell_hint,
  // the update journal's record pieces
  journal_address,
  journal_before,
  journal_after,
  count
};

// The Shift-JIS form of a text, the whole table converted at first use.
const std::string& zeb_text(ZebText t);

// The table, for the test that proves every text converts exactly.
std::span<const kit::FixedText> zeb_text_table();

}  // namespace zeb
