/*
 * Holds TAV's screen and file texts in one compile-time table, a row for each TavText key, and
 * hands them out by key. A row pairs the key's number with the text in UTF-8 and the count of
 * bytes it takes in Shift-JIS, plus a TextUse where the default does not fit. The lookups index
 * the table directly, so a row's position and its key's value must agree, and a compile-time check
 * enforces that. tav_text goes through a TextTable built on its first call, tav_text_utf8 reads
 * the row itself, and tav_text_table exposes the rows. A new text needs its key and its row at the
 * same place in both lists.
 */
#include "tav/shell/texts.hpp"

#include <iterator>

namespace tav {
namespace {

using kit::FixedText;
using T = TavText;
// Gives a row its key as a plain int, and is constexpr because kTexts is built during compilation.
// The number after the text counts Shift-JIS bytes, not characters or UTF-8 bytes: a full-width
// character takes 2, an ASCII or half-width one takes 1. So app_zeb is 3 letters and 2 kanji, 3 +
// 4 = 7, and menu_journal is 6 half-width characters, 6 bytes, though its UTF-8 form has 18. An
// escaped backslash counts once, which makes env_default_compare 8. Count again after editing a
// text. walk_mark and journal_mark hold the same text under two keys because only the journal's is
// marked as written.
constexpr int id(T t) { return static_cast<int>(t); }

// Text, UTF-8 source, the Shift-JIS bytes it takes; the texts of the journal
// file and the environment file's default names are written, never translated;
// the help boxes' labels and the count's head end at their column (padded
// before).
constexpr FixedText kTexts[] = {
    // main menu, banner, quit confirmation
    {id(T::main_title), "｢TAV Ⅱ｣ TAV  Version 1.2", 25},
    {id(T::menu_heading), "［メインメニュー］", 18},
    {id(T::menu_footer), "F1:ｱﾌﾟﾘｹｰｼｮﾝ     F2:シェル起動", 30},
    {id(T::menu_normal), "通　常", 6},
    {id(T::menu_simple), "簡　易", 6},
    {id(T::menu_before_after), "前　後", 6},
    {id(T::menu_journal), "ｼﾞｬｰﾅﾙ", 6},
    {id(T::menu_custom), " ｶｽﾀﾑ ", 6},
    {id(T::menu_editor), "ｴﾃﾞｨﾀｰ", 6},
    {id(T::menu_environment), "環　境", 6},
    {id(T::menu_quit), "終　了", 6},
    {id(T::banner_1), "       TAV Ⅱ", 13},
    {id(T::banner_2), "            　  ＴＡＶ", 22},
    {id(T::banner_3), "                   Version 1.2            ", 42},
    {id(T::banner_4), "          Programmed by  the TAV developers", 43},
    {id(T::banner_5), "          Screen design  the TAV developers", 43},
    {id(T::banner_6), "         Specialized for PC9801/9821 Series", 43},
    {id(T::banner_7), "          Support        the TAV developers", 43},
    {id(T::quit_question), "ＴＡＶを終了しますか？", 22},
    {id(T::answer_no), "いいえ", 6},
    {id(T::answer_yes), "は　い", 6},
    // the notice of "TAV /?" and the hint for other arguments
    {id(T::notice_tav), "  TAV : Twin Address Verifier     バイナリファイル比較ユーティリティ", 68},
    {id(T::notice_zeb), "  ZEB : Zoom Edit Binary          １６進ダンプ・エディタ", 56},
    {id(T::notice_qaf), "  QAF : Quick Access Facility     同シリーズのツール", 52},
    {id(T::notice_free), "  このプログラムはフリーソフトウェアです。使用・複製・改変・配布は自由です。", 76},
    {id(T::notice_conditions), "  配布の際は著作権表示と許諾表示（LICENSE）をそのまま含めて下さい。", 67},
    {id(T::notice_liability), "  無保証です。使用の結果生じた損害について、作者は一切の責任を負いません。", 74},
    {id(T::notice_reposting), "  パソコン通信・雑誌等への転載も、著作権表示と許諾表示を残せば自由です。", 72},
    {id(T::hint_head), "TAV COMMAND-OPTION", 18},
    {id(T::hint_text), "tav --help と入れて下さい。", 27},
    // the environment file
    {id(T::env_cannot_create), "環境ファイルが作れません。", 26},
    {id(T::env_bad), "環境が異常です。", 16},
    {id(T::env_updated), "環境が更新されました。", 22},
    {id(T::env_ask_compare), "通常ジャーナルのファイル名をパス名込みで入れて下さい。(↓で\\TAV.JNL)", 68},
    {id(T::env_ask_context), "前後比較ジャーナルのファイル名をパス名込みで入れて下さい。(↓で\\TAV.JN2)", 72},
    {id(T::env_default_compare), "\\TAV.JNL", 8, kit::TextUse::written},
    {id(T::env_default_context), "\\TAV.JN2", 8, kit::TextUse::written},
    // the application menu and the shell command
    {id(T::app_heading), "［TAVアプリケーションメニュー］", 31},
    {id(T::app_zeb), "ZEB起動", 7},
    {id(T::app_qaf), "QAF起動", 7},
    {id(T::app_back), "　終　了　", 10},
    {id(T::app_back_highlighted), "  終　了  ", 10},
    {id(T::shell_prompt), "起動するコマンドを入れて下さい。(７０文字以内)", 46},
    // every walk screen
    {id(T::walk_master_label), "マスタファイル：", 16},
    {id(T::walk_transaction_label), "トランファイル：", 16},
    {id(T::walk_start), "何かキーを押すとコンペアを開始します。", 38},
    {id(T::walk_hint), "コンペア中にESCキーを押し続けるとコンペアを途中で終了出来ます。", 63},
    {id(T::walk_column_header), "アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI", 69},
    {id(T::walk_cell_header), "　　　　   +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F", 58},
    {id(T::walk_mismatch_label), "   不一致  ", 11},
    {id(T::walk_mark), "※ ", 3},
    // normal, simple and before/after compare
    {id(T::normal_title), "■■■  通常コンペアモード  ■■■", 34},
    {id(T::simple_title), "■■■  簡易コンペアモード  ■■■", 34},
    {id(T::before_after_title), "■■■  前後確認コンペアモード  ■■■", 38},
    {id(T::journal_cannot_create), "ジャーナルが作成出来ない。", 26},
    {id(T::context_cannot_create), "前後比較用ジャーナルが作成出来ない。", 36},
    {id(T::journal_cannot_write), "ジャーナルに書き込めない。", 26},
    {id(T::context_cannot_write), "前後比較用ジャーナルに書き込めない。", 36},
    {id(T::walk_size_changed), "比較中にファイルの大きさが変わった。", 36},
    {id(T::walk_master_unread), "マスタファイルを最後まで読めない。", 34},
    {id(T::compare_heading), "１６進数比較増減", 16},
    {id(T::before_after_heading), "１６進数比較増減／マスタファイル前後データ", 42},
    {id(T::no_screen), "画面確認はありません", 20},
    {id(T::compare_pause), "このアドレスには不一致があります。何かキーを押すとコンペアを再開します。", 72},
    {id(T::current_offset), "現在ｱﾄﾞﾚｽ：", 11},
    {id(T::count_head), "不一致バイトは", 14, kit::TextUse::shown_right},
    {id(T::count_tail), "バイトです。", 12},
    {id(T::compare_all_match), "基本・対象ファイルは全て一致しています。", 40},
    {id(T::back_to_menu), "何かキーを押すとメニューに戻ります。", 36},
    // custom compare
    {id(T::custom_title), "■■■  カスタムコンペアモード  ■■■", 38},
    {id(T::custom_question), "このアドレスには不一致があります。  修正しますか？", 50},
    {id(T::custom_repair), "す　る", 6},
    {id(T::custom_skip), "しない", 6},
    {id(T::custom_stop), "中　止", 6},
    {id(T::custom_entry_prompt), "修正後の１６進数を入れて下さい。", 32},
    {id(T::custom_master_failed), "マスタファイルに書き込めませんでした。何かキーを押すとメニューに戻ります。", 74},
    {id(T::custom_transaction_failed), "トランファイルに書き込めませんでした。何かキーを押すとメニューに戻ります。", 74},
    // editor compare
    {id(T::editor_title), "■■■  エディタコンペアモード  ■■■", 38},
    {id(T::editor_page_header), " アドレス 　+0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F      KANJI", 70},
    {id(T::editor_legend), "F1:ｱﾄﾞﾚｽ移動", 12},
    {id(T::editor_difference), "MST:TRN増減：", 13},
    {id(T::editor_address_prompt), "ｱﾄﾞﾚｽを入れて：                 ", 32},
    {id(T::editor_end), "終了です。　何かキーを押して下さい。", 36},
    {id(T::editor_write_failed), "マスタファイルに書き込めません。", 32},
    {id(T::editor_write_failed_end), "マスタファイルに書き込めません。もう一度ESCで修正を捨てて終了します。", 69},
    // the journal file
    {id(T::journal_master_header), "入力ファイル：", 14, kit::TextUse::written},
    {id(T::journal_transaction_header), "対象ファイル：", 14, kit::TextUse::written},
    {id(T::journal_column_header), " アドレス 　  +00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F      KANJI", 73, kit::TextUse::written},
    {id(T::journal_mark), "※ ", 3, kit::TextUse::written},
    {id(T::journal_increase_label), "増数１６進     ", 15, kit::TextUse::written},
    {id(T::journal_decrease_label), "減数１６進     ", 15, kit::TextUse::written},
    {id(T::journal_count_label), "不一致バイト数－", 16, kit::TextUse::written},
    {id(T::journal_all_match), "入力・対象ファイルは全て一致しています。", 40, kit::TextUse::written},
    // the journal view
    {id(T::view_title), "■■■  ジャーナル確認モード  ■■■", 36},
    {id(T::view_missing), "ジャーナルは存在していません。", 30},
    {id(T::view_start), "途中でESCキーを押すと終了します。 キーを押して下さい", 52},
    {id(T::view_increase_label), "   　増数  ", 11},
    {id(T::view_decrease_label), "   　減数  ", 11},
    // help box 1: title, key rows (label, keys), lower part
    {id(T::help1_title), "メインメニューの説明", 20},
    {id(T::help1_label1), "モードの選択", 12, kit::TextUse::shown_right},
    {id(T::help1_keys1), "ｶｰｿﾙ左右・ﾃﾝｷｰ４６", 18},
    {id(T::help1_label2), "モードの決定", 12, kit::TextUse::shown_right},
    {id(T::help1_keys2), "ｽﾍﾟｰｽ・ﾘﾀｰﾝ", 11},
    {id(T::help1_label3), "ツールの起動", 12, kit::TextUse::shown_right},
    {id(T::help1_keys3), "F1", 2},
    {id(T::help1_label4), "シェルの起動", 12, kit::TextUse::shown_right},
    {id(T::help1_keys4), "F2", 2},
    {id(T::help1_label5), "終了", 4, kit::TextUse::shown_right},
    {id(T::help1_keys5), "ESC・終了を選択", 15},
    {id(T::help1_line1), "単純にコンペアをしたい方は通常を選んで下さい", 44},
    {id(T::help1_line2), "画面確認を行わずにジャーナルだけを作成したい方は簡易を選択して下さい", 68},
    {id(T::help1_line3), "前後ｱﾄﾞﾚｽ付きのコンペア・ジャーナル作成したい方は前後を選択して下さい", 69},
    {id(T::help1_line4), "通常ジャーナルを確認したい方はｼﾞｬｰﾅﾙを選択して下さい", 52},
    {id(T::help1_line5), "コンペアの不一致点だけを修正しようという方はｶｽﾀﾑを選択して下さい", 64},
    {id(T::help1_line6), "エディタ形式でコンペア・修正したい方はｴﾃﾞｨﾀを選択して下さい", 59},
    {id(T::help1_line7), "ｼﾞｬｰﾅﾙファイル名を変更したい方は環境を選択して下さい", 52},
    {id(T::help1_line8), "終了したい方は終了を選択するかESCを押して下さい", 47},
    {id(T::help1_line9), "ZEBを起動したい方はF1を、一時MS-DOSに戻りたい方はF2を押して下さい", 65},
    // help box 2: title, key rows (label, keys), lower part
    {id(T::help2_title), "ファイル選択の説明", 18},
    {id(T::help2_label1), "ファイル選択", 12, kit::TextUse::shown_right},
    {id(T::help2_keys1), "ｶｰｿﾙ上下・ﾃﾝｷｰ２８・ｽﾍﾟｰｽ", 25},
    {id(T::help2_label2), "ﾌｧｲﾙ･ﾃﾞｨﾚｸﾄﾘ決定", 16, kit::TextUse::shown_right},
    {id(T::help2_keys2), "ﾘﾀｰﾝ", 4},
    {id(T::help2_label3), "ﾄﾞﾗｲﾌﾞの変更", 12, kit::TextUse::shown_right},
    {id(T::help2_keys3), "F1を入力後ﾄﾞﾗｲﾌﾞ名(英字)", 24},
    {id(T::help2_line1), "ドライブを変更したい方はF1を押してドライブの英字を入れて下さい", 62},
    {id(T::help2_line2), "ドライブが違っているかまたはファイルが存在しない時はエラーが出ます", 66},
    {id(T::help2_line3), "ディレクトリを選択するとそのディレクトリに移り、ファイルが検索されます", 70},
    {id(T::help2_line4), "ファイルを選択すると選択ファイルとしてコンペア対象ファイルになります", 68},
    {id(T::help2_line5), "なお、ファイル名の最大文字数は７０文字以内にして下さい", 54},
    // help box 3: title, key rows (label, keys), lower part
    {id(T::help3_title), "コンペア中のキー説明", 20},
    {id(T::help3_label1), "コンペア一時停止", 16, kit::TextUse::shown_right},
    {id(T::help3_keys1), "何かキーを押します。", 20},
    {id(T::help3_label2), "中止", 4, kit::TextUse::shown_right},
    {id(T::help3_keys2), "一時停止後ESC", 13},
    {id(T::help3_label3), "不一致応答", 10, kit::TextUse::shown_right},
    {id(T::help3_keys3), "何かキーを押します。", 20},
    {id(T::help3_line1), "あくまでもコンペア中は何も出来ません", 36},
    {id(T::help3_line2), "キーを押すと一時停止するので、今どこのｱﾄﾞﾚｽを処理しているかの目安にしてく", 73},
    {id(T::help3_line3), "ださい", 6},
    {id(T::help3_line4), "コンペアを中断するには一時停止してESCを押して下さい。", 53},
    // help box 4: title, key rows (label, keys), lower part
    {id(T::help4_title), "カスタムメニュー説明", 20},
    {id(T::help4_label1), "する", 4, kit::TextUse::shown_right},
    {id(T::help4_keys1), "不一致ｱﾄﾞﾚｽを修正", 17},
    {id(T::help4_label2), "しない", 6, kit::TextUse::shown_right},
    {id(T::help4_keys2), "修正せずに次ｱﾄﾞﾚｽに", 19},
    {id(T::help4_label3), "中止", 4, kit::TextUse::shown_right},
    {id(T::help4_keys3), "途中で中断する", 14},
    // help box 5: title, key rows (label, keys), lower part
    {id(T::help5_title), "カスタムモード説明", 18},
    {id(T::help5_label1), "ｶｰｿﾙの移動", 10, kit::TextUse::shown_right},
    {id(T::help5_keys1), "上下左右のｶｰｿﾙ・ﾃﾝｷｰ", 20},
    {id(T::help5_label2), "修正", 4, kit::TextUse::shown_right},
    {id(T::help5_keys2), "ﾘﾀｰﾝを押して16進入力", 20},
    {id(T::help5_label3), "終了", 4, kit::TextUse::shown_right},
    {id(T::help5_keys3), "ESC", 3},
    {id(T::help5_line1), "簡易ﾗｲﾝｴﾃﾞｨﾀのようになっています", 32},
    {id(T::help5_line2), "マスタ・トランの両方の情報を書き換えられますので、変更したい所にｶｰｿﾙを移動", 74},
    {id(T::help5_line3), "してﾘﾀｰﾝキーを押して下さい。　画面下部に１６進入力エリアが出ますので、書き", 74},
    {id(T::help5_line4), "換え後の数値を入れて下さい", 26},
    {id(T::help5_line5), "間違えてするを選んだ方や修正が終了した方はESCキーを押すと次のコンペアに移", 73},
    {id(T::help5_line6), "ります", 6},
    // help box 6: title, key rows (label, keys), lower part
    {id(T::help6_title), "エディタモード説明", 18},
    {id(T::help6_label1), "ｶｰｿﾙの移動", 10, kit::TextUse::shown_right},
    {id(T::help6_keys1), "上下左右のｶｰｿﾙ", 14},
    {id(T::help6_label2), "ｱﾄﾞﾚｽのプラス", 13, kit::TextUse::shown_right},
    {id(T::help6_keys2), "ROLL-UP", 7},
    {id(T::help6_label3), "ｱﾄﾞﾚｽのマイナス", 15, kit::TextUse::shown_right},
    {id(T::help6_keys3), "ROLL-DOWN", 9},
    {id(T::help6_label4), "ｱﾄﾞﾚｽの指定", 11, kit::TextUse::shown_right},
    {id(T::help6_keys4), "F1キーを入力後数値入力", 22},
    {id(T::help6_label5), "修正", 4, kit::TextUse::shown_right},
    {id(T::help6_keys5), "修正バイト上で16進数入力", 24},
    {id(T::help6_label6), "終了", 4, kit::TextUse::shown_right},
    {id(T::help6_keys6), "ESC", 3},
    {id(T::help6_line1), "ZEB的にエディット出来るコンペアモードです", 41},
    {id(T::help6_line2), "ブルーに出ているのが不一致点です。　これは変更した時にもとに戻ります", 68},
    {id(T::help6_line3), "修正の仕方は変更したいバイトの上で１６進文字を入力します", 56},
    {id(T::help6_line4), "２文字１６進数を入れないと元に戻りませんので注意して下さい", 58},
    {id(T::help6_line5), "ｱﾄﾞﾚｽの移動については128バイトずつ移動する２つのキーと直接ｱﾄﾞﾚｽを指定する", 73},
    {id(T::help6_line6), "ものの２つを付加しました。　ｱﾄﾞﾚｽの指定はF1を押してから１６進数で数値をい", 73},
    {id(T::help6_line7), "れればそこのｱﾄﾞﾚｽに移ります。　また、ｱﾄﾞﾚｽが変更された時はその時点でコンペ", 74},
    {id(T::help6_line8), "アされます。", 12},
};
// Both halves are needed, because the lookups use the key's value as the row number without
// searching or checking a range. The order test catches rows that changed places: with answer_no
// and answer_yes swapped the size would still be right, yet each key would fetch the other's
// answer. The size test catches a key added at the end without a row: the rows present would still
// be in order, but looking up the new key would read past the table. The key named count has to
// stay last, since it stands for the number of texts and has no row. A mismatch stops the build,
// so it can't reach a screen.
static_assert(kit::in_order(kTexts) && std::size(kTexts) == static_cast<size_t>(T::count));

}  // namespace

// The table is a function-local static: the first call builds it from kTexts, and later calls only
// index it. The language guarantees that this happens once, even when two threads make the first
// call together, and code that never asks for a text this way never pays for it. The string is
// returned by reference and belongs to the table, so callers must copy it before changing or
// extending it. Pass a real text key: count is one past the last row and is not a valid argument.
// Being built on demand, the table can also serve a caller that runs during static initialization.
const std::string& tav_text(TavText t) {
  static kit::TextTable table(kTexts);
  return table[static_cast<size_t>(t)];
}

// Goes straight to the row in kTexts, so it neither builds nor uses the table inside tav_text, and
// the two can be called in either order. The key is again the row number, with the same need for a
// real text key rather than count. The row's byte count does not describe UTF-8 text: menu_normal
// is listed with 6 bytes, but its three full-width characters take 9 in UTF-8, so measure the
// returned view instead. A string_view owns nothing and promises no terminating zero; pass its
// size along with its data to functions that expect C strings.
std::string_view tav_text_utf8(TavText t) { return kit::shown_utf8(kTexts[static_cast<size_t>(t)]); }

// Lets other source files walk the rows, which they can't name themselves because kTexts sits in
// the unnamed namespace. The span refers to the array without copying it, and stays valid for the
// whole run since the array has static storage. Element n is the row of the key with value n, as
// the assertion above ensures, and the length equals the value of count. Unlike the two lookups,
// this also exposes the Shift-JIS byte count and the TextUse of a row, so a caller can compare a
// text with its declared size. The elements are const: a text is changed in the table's source,
// not through the span.
std::span<const FixedText> tav_text_table() { return kTexts; }

}  // namespace tav
