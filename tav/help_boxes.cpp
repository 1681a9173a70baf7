// The six help boxes: each a key table (upper part, at column 10 from line 5)
// and most an explanatory paragraph (lower part, at column 1), kept as data
// and drawn by one routine over the saved screen.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis.hpp"
#include "tav/tav.hpp"

namespace tav {
namespace {

struct KeyRow {
  std::string_view label;
  std::string_view keys;
};

struct HelpBox {
  std::string_view title;
  int key_cell;   // columns of the key cell: 24 in box 1, 28 in the others
  int label_end;  // column of the label cell where a label ends
  std::span<const KeyRow> rows;
  int lower_top;  // line of the lower part's top line; 0 for no lower part
  std::span<const std::string_view> text;
  bool direct;  // direct output (normal white) or stream output (current colour)
};

constexpr KeyRow kRows1[] = {
    {"モードの選択", "ｶｰｿﾙ左右・ﾃﾝｷｰ４６"},
    {"モードの決定", "ｽﾍﾟｰｽ・ﾘﾀｰﾝ"},
    {"ツールの起動", "F1"},
    {"シェルの起動", "F2"},
    {"終了", "ESC・終了を選択"},
};
constexpr std::string_view kText1[] = {
    "単純にコンペアをしたい方は通常を選んで下さい",
    "画面確認を行わずにジャーナルだけを作成したい方は簡易を選択して下さい",
    "前後ｱﾄﾞﾚｽ付きのコンペア・ジャーナル作成したい方は前後を選択して下さい",
    "通常ジャーナルを確認したい方はｼﾞｬｰﾅﾙを選択して下さい",
    "コンペアの不一致点だけを修正しようという方はｶｽﾀﾑを選択して下さい",
    "エディタ形式でコンペア・修正したい方はｴﾃﾞｨﾀを選択して下さい",
    "ｼﾞｬｰﾅﾙファイル名を変更したい方は環境を選択して下さい",
    "終了したい方は終了を選択するかESCを押して下さい",
    "ZEBを起動したい方はF1を、一時MS-DOSに戻りたい方はF2を押して下さい",
};

constexpr KeyRow kRows2[] = {
    {"ファイル選択", "ｶｰｿﾙ上下・ﾃﾝｷｰ２８・ｽﾍﾟｰｽ"},
    {"ﾌｧｲﾙ･ﾃﾞｨﾚｸﾄﾘ決定", "ﾘﾀｰﾝ"},
    {"ﾄﾞﾗｲﾌﾞの変更", "F1を入力後ﾄﾞﾗｲﾌﾞ名(英字)"},
};
constexpr std::string_view kText2[] = {
    "ドライブを変更したい方はF1を押してドライブの英字を入れて下さい",
    "ドライブが違っているかまたはファイルが存在しない時はエラーが出ます",
    "ディレクトリを選択するとそのディレクトリに移り、ファイルが検索されます",
    "ファイルを選択すると選択ファイルとしてコンペア対象ファイルになります",
    "なお、ファイル名の最大文字数は７０文字以内にして下さい",
};

constexpr KeyRow kRows3[] = {
    {"コンペア一時停止", "何かキーを押します。"},
    {"中止", "一時停止後ESC"},
    {"不一致応答", "何かキーを押します。"},
};
constexpr std::string_view kText3[] = {
    "あくまでもコンペア中は何も出来ません",
    "キーを押すと一時停止するので、今どこのｱﾄﾞﾚｽを処理しているかの目安にしてく",
    "ださい",
    "コンペアを中断するには一時停止してESCを押して下さい。",
};

constexpr KeyRow kRows4[] = {
    {"する", "不一致ｱﾄﾞﾚｽを修正"},
    {"しない", "修正せずに次ｱﾄﾞﾚｽに"},
    {"中止", "途中で中断する"},
};

constexpr KeyRow kRows5[] = {
    {"ｶｰｿﾙの移動", "上下左右のｶｰｿﾙ・ﾃﾝｷｰ"},
    {"修正", "ﾘﾀｰﾝを押して16進入力"},
    {"終了", "ESC"},
};
constexpr std::string_view kText5[] = {
    "簡易ﾗｲﾝｴﾃﾞｨﾀのようになっています",
    "マスタ・トランの両方の情報を書き換えられますので、変更したい所にｶｰｿﾙを移動",
    "してﾘﾀｰﾝキーを押して下さい。　画面下部に１６進入力エリアが出ますので、書き",
    "換え後の数値を入れて下さい",
    "間違えてするを選んだ方や修正が終了した方はESCキーを押すと次のコンペアに移",
    "ります",
};

constexpr KeyRow kRows6[] = {
    {"ｶｰｿﾙの移動", "上下左右のｶｰｿﾙ"},
    {"ｱﾄﾞﾚｽのプラス", "ROLL-UP"},
    {"ｱﾄﾞﾚｽのマイナス", "ROLL-DOWN"},
    {"ｱﾄﾞﾚｽの指定", "F1キーを入力後数値入力"},
    {"修正", "修正バイト上で16進数入力"},
    {"終了", "ESC"},
};
constexpr std::string_view kText6[] = {
    "ZEB的にエディット出来るコンペアモードです",
    "ブルーに出ているのが不一致点です。　これは変更した時にもとに戻ります",
    "修正の仕方は変更したいバイトの上で１６進文字を入力します",
    "２文字１６進数を入れないと元に戻りませんので注意して下さい",
    "ｱﾄﾞﾚｽの移動については128バイトずつ移動する２つのキーと直接ｱﾄﾞﾚｽを指定する",
    "ものの２つを付加しました。　ｱﾄﾞﾚｽの指定はF1を押してから１６進数で数値をい",
    "れればそこのｱﾄﾞﾚｽに移ります。　また、ｱﾄﾞﾚｽが変更された時はその時点でコンペ",
    "アされます。",
};

constexpr HelpBox kBoxes[6] = {
    {"メインメニューの説明", 24, 13, kRows1, 14, kText1, true},
    {"ファイル選択の説明", 28, 13, kRows2, 14, kText2, true},
    {"コンペア中のキー説明", 28, 17, kRows3, 14, kText3, false},
    {"カスタムメニュー説明", 28, 17, kRows4, 0, {}, false},
    {"カスタムモード説明", 28, 17, kRows5, 14, kText5, false},
    {"エディタモード説明", 28, 17, kRows6, 15, kText6, false},
};

constexpr int kUpperColumn = 10;
constexpr int kUpperTop = 5;
constexpr int kLabelCell = 18;   // columns of the label cell
constexpr int kTitleIndent = 12;  // blanks before the title
constexpr int kLowerInside = 74;  // text columns of the lower part
constexpr int kLowerRules = 37;   // horizontal pieces of the lower part's edges

// Each Shift-JIS byte fills one column, so padding counts bytes.
std::string padded(std::string text, int columns) {
  if (static_cast<int>(text.size()) < columns) text.append(static_cast<size_t>(columns) - text.size(), ' ');
  return text;
}

// The label cell: blanks, the label ending at the box's column, blanks. A
// label too wide for that column ends at the 17th, one blank before the key
// cell's line (box 2's second row).
std::string label_cell(const HelpBox& box, std::string_view label_utf8) {
  std::string label = kit::sj(label_utf8);
  int end = box.label_end;
  if (static_cast<int>(label.size()) >= end) end = std::max(kLabelCell - 1, static_cast<int>(label.size()));
  std::string cell(static_cast<size_t>(end) - label.size(), ' ');
  cell += label;
  return padded(std::move(cell), kLabelCell);
}

// One line of a box: where it starts and its bytes.
struct BoxLine {
  int x, y;
  std::string bytes;
};

// The lines of a box, from its upper part's top line to its lower part's bottom line.
std::vector<BoxLine> box_lines(const HelpBox& box) {
  using namespace kit::box;
  const int inside = kLabelCell + 2 + box.key_cell;  // between the outer edges
  const int key_rules = box.key_cell / 2;
  std::vector<BoxLine> out;
  int y = kUpperTop;
  auto add = [&](int x, std::string s) { out.push_back({x, y++, std::move(s)}); };

  add(kUpperColumn, std::string(top_left) + kit::repeat(horizontal, inside / 2) + std::string(top_right));
  add(kUpperColumn, std::string(vertical) + std::string(kTitleIndent, ' ') +
                        padded(kit::sj(box.title), inside - kTitleIndent) + std::string(vertical));
  add(kUpperColumn, std::string(left_tee) + kit::repeat(horizontal, kLabelCell / 2) + std::string(top_tee) +
                        kit::repeat(horizontal, key_rules) + std::string(right_tee));
  for (const KeyRow& row : box.rows) {
    add(kUpperColumn, std::string(vertical) + label_cell(box, row.label) + std::string(vertical) +
                          padded(" " + kit::sj(row.keys), box.key_cell) + std::string(vertical));
  }
  add(kUpperColumn, std::string(bottom_left) + kit::repeat(horizontal, kLabelCell / 2) +
                        std::string(bottom_tee) + kit::repeat(horizontal, key_rules) + std::string(bottom_right));

  if (box.lower_top == 0) return out;
  y = box.lower_top;
  add(1, std::string(top_left) + kit::repeat(horizontal, kLowerRules) + std::string(top_right));
  for (std::string_view line : box.text)
    add(1, std::string(vertical) + padded(kit::sj(line), kLowerInside) + std::string(vertical));
  add(1, std::string(bottom_left) + kit::repeat(horizontal, kLowerRules) + std::string(bottom_right));
  return out;
}

// Draws a box line by line from the top, upper part first.
void draw_help_box(kit::Console& con, const HelpBox& box) {
  for (const BoxLine& line : box_lines(box)) {
    con.cursor_to(line.x, line.y);
    if (box.direct) con.direct_write(line.bytes);
    else con.write_text(line.bytes);
  }
}

}  // namespace

// Saves the screen, draws the box (nothing for a type outside 1 to 6), waits
// for one key, which is consumed, and puts the screen back as it was.
void show_help_box(kit::Console& con, int type) {
  kit::ScreenSave saved;
  con.save_screen(saved);
  if (type >= 1 && type <= 6) draw_help_box(con, kBoxes[type - 1]);
  con.read_key();
  con.restore_screen(saved);
}

}  // namespace tav
