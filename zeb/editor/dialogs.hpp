// The dialogs the searches and tools draw over the dump: 70-column boxes at
// column 5, the input dialog with its entry bar on line 7, the result box
// below it. Every dialog line is one direct write.
#pragma once

#include <string>
#include <string_view>

#include "common/console/console.hpp"

namespace zeb {

inline constexpr int kDialogColumn = 5;
inline constexpr int kDialogTextColumn = 7;  // prompts, results and the entry field
inline constexpr int kEntryLine = 7;

enum class DialogLine { top, side, entry, bottom };

// The 70 columns of one dialog line, Shift-JIS.
std::string dialog_line(DialogLine kind);
void draw_dialog_line(kit::Console& con, DialogLine kind, int y);

// A box of side lines from top to bottom, edges included.
void draw_dialog_box(kit::Console& con, int top, int bottom);

// The input dialog's frame: top edge on line 5, side line on line 6, the
// entry line on line 7 (a side line where entry_line is false), bottom edge
// on line 8. The caller writes the prompt at (7, 6).
void draw_input_dialog(kit::Console& con, bool entry_line = true);

enum class EntryKind { digits, hex, text };

// The entry bar and field at (7, 7): colour (4, 7), the cursor shown, n - 1
// blanks, the field (keys pending before it are discarded first when
// flush_first is set), colour (3, 7) again. Returns the text typed.
std::string read_dialog_entry(kit::Console& con, EntryKind kind, int n, bool flush_first = false);

// The result box on lines 9 to 12, with the result text at (7, 10) and the
// line that asks for a key.
void draw_result_box(kit::Console& con, std::string_view result);

}  // namespace zeb
