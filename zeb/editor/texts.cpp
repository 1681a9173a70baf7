#include "zeb/editor/texts.hpp"

#include <iterator>

namespace zeb {
namespace {

using kit::FixedText;
using T = ZebText;
constexpr int id(T t) { return static_cast<int>(t); }

// Text, UTF-8 source, the Shift-JIS bytes it takes; the update journal's
// record pieces are written (and read back), never translated.
constexpr FixedText kTexts[] = {
    // the editor screen
    {id(T::title), "｢ZEB｣      ＺＥＢ　Version 4.50", 31},
    {id(T::legend_1), "HOME:先頭ADDR  HELP:最終ADDR　TAB:HEX<>ASCII ESC:終了", 53},
    {id(T::legend_2), "F･1:１６進検索 F･2:ASCII検索　F･3:再検索　　 F･4:移動検索 　F･5:ﾗﾝﾁｬｰ検索", 73},
    {id(T::legend_3), "F･6:ｱﾄﾞﾚｽ移動　F･7:設定の確認 F･8:10→16進数 F･9:16→10進数 F10:シェル起動", 74},
    {id(T::address_header), "アドレス", 8},
    {id(T::read_only_sign), "読出し専用：変更出来ません", 26},
    {id(T::no_journal_sign), "ジャーナル異常：変更出来ません", 30},
    {id(T::write_failed_sign), "ファイルに書き込めません：変更出来ません", 40},
    // dialogs, searches and tools
    {id(T::press_any_key), "何かキーを押すと復帰します。", 28},
    {id(T::search_hex_prompt), "検索文字列を入れて下さい(20ﾊﾞｲﾄ以内)", 36},
    {id(T::search_text_prompt), "ASCII文字列を入れて下さい(20文字以内)", 37},
    {id(T::search_progress), "検索中です－", 12},
    {id(T::jump_prompt), "移動する ｱﾄﾞﾚｽを入れて下さい(１６進数)  ", 40},
    {id(T::decimal_prompt), "１０進数値を入れて下さい。", 26},
    {id(T::hex_prompt), "１６進数値を入れて下さい。", 26},
    {id(T::pattern_label), "検索文字列：", 12},
    {id(T::to_hex_label), "10  ->  16：", 12},
    {id(T::to_decimal_label), "16  ->  10：", 12},
    // the command shell
    {id(T::shell_title), "ZEB Version 4.5 COMMAND-SHELL", 29},
    {id(T::shell_hint), "EXITと入れるとZEBに戻ります。", 29},
    // the update journal's record pieces
    {id(T::journal_address), "ｱﾄﾞﾚｽ:", 6, kit::TextUse::written},
    {id(T::journal_before), "修正前:", 7, kit::TextUse::written},
    {id(T::journal_after), "修正後:", 7, kit::TextUse::written},
};
static_assert(kit::in_order(kTexts) && std::size(kTexts) == static_cast<size_t>(T::count));

}  // namespace

const std::string& zeb_text(ZebText t) {
  static kit::TextTable table(kTexts);
  return table[static_cast<size_t>(t)];
}

std::span<const FixedText> zeb_text_table() { return kTexts; }

}  // namespace zeb
