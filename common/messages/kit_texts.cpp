/*
 * Holds the fixed texts in an array indexed by the enum and hands them out through a TextTable,
 * which converts them to Shift-JIS for the current language.
 */
#include "common/messages/kit_texts.hpp"

#include <iterator>

namespace kit {
namespace {

using T = KitText;
constexpr int id(T t) { return static_cast<int>(t); }

// Text, UTF-8 source, the Shift-JIS bytes it takes.
constexpr FixedText kTexts[] = {
    {id(T::short_mark), "～", 2},
    {id(T::no_files_1), "ファイルが存在しないか        ", 30},
    {id(T::no_files_2), "　　　ドライブが違います。　　", 30},
    {id(T::directory_label), "現在のディレクトリ：", 20},
    {id(T::drive_prompt), "選択ドライブを入れて下さい                   ", 45},
    {id(T::title_master), "入力ファイル名を選んで下さい", 28},
    {id(T::title_transaction), "対象ファイル名を選んで下さい", 28},
    {id(T::title_edit), "編集ファイル名を選んで下さい", 28},
    {id(T::directory_root), "現在のディレクトリ：\\", 21},
    {id(T::guide_move), "　　　　選択：上下", 18},
    {id(T::guide_cancel), "        中止：ESC", 17},
    {id(T::guide_choose), "　　　　決定：リターン", 22},
    {id(T::guide_drive), "ドライブ変更：F1", 16},
    {id(T::increase_label), "     増数  ", 11},
    {id(T::decrease_label), "     減数  ", 11},
};
// Lookup goes by position, so a new text needs its enumerator and its row at the same place. The
// size test catches a missing last row, which in_order alone would accept.
static_assert(in_order(kTexts) && std::size(kTexts) == static_cast<size_t>(T::count));

}  // namespace

const std::string& kit_text(KitText t) {
  static TextTable table(kTexts);
  return table[static_cast<size_t>(t)];
}

std::span<const FixedText> kit_text_table() { return kTexts; }

}  // namespace kit
