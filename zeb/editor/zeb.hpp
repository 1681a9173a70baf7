// ZEB, the hexadecimal dump editor: program state and its procedures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/files/dosfs.hpp"
#include "common/text/file_charset.hpp"
#include "zeb/editor/edit_file.hpp"
#include "zeb/journal/journal.hpp"

namespace zeb {

// Geometry of the dump, in screen coordinates.
inline constexpr int kFirstDumpLine = 6;   // dump line 0
inline constexpr int kLastDumpLine = 21;   // dump line 15
inline constexpr int kDumpLines = 16;
inline constexpr int kRowBytes = 16;
inline constexpr int kRowColumn = 3;       // the row text starts here
inline constexpr int kFirstHexCell = 12;
inline constexpr int kLastHexCell = 57;
inline constexpr int kFirstTextCell = 61;
inline constexpr int kLastTextCell = 76;

enum class Side { hex, ascii };

// Why the editor refuses to change bytes, if it does. journal_busy refuses
// only the change that could not have the journal's lock: the next change
// tries again.
enum class Refusal { none, read_only, no_journal, write_failed, journal_busy };

// Everything one run of ZEB keeps; no procedure keeps state elsewhere.
struct EditorState {
  kit::Console& con;
  kit::DosFs& fs;

  EditFile file;
  std::string file_name;       // as typed or chosen, Shift-JIS; shown and journalled
  bool launched = false;       // started by TAV ("TAV..."): cursor and guide line stay hidden at the end
  uint64_t cursor_row = 0;     // row under the cursor; offset = cursor_row * 16
  Side side = Side::hex;
  kit::FileCharset charset = kit::FileCharset::shift_jis;  // what the text column and the text side read and write
  std::array<uint8_t, kRowBytes> row{};  // the row read most recently
  int last_read_count = 0;     // 0 to 16, -1 after a failed read
  bool quit = false;
  UpdateJournal journal;
  Refusal refusal = Refusal::none;
  bool long_addresses = false;  // the file is larger than 4 GiB: addresses past it take more digits

  // Searches.
  bool search_active = false;
  std::array<uint8_t, 41> search_pattern{};  // 40 bytes and a zero
  int search_length = 0;
  std::array<uint8_t, 276> page{};           // one page and 20 bytes of look-ahead
  int page_count = 0;

  // Converters.
  uint32_t last_decimal = 0;
  uint32_t last_hex = 0;

  kit::ScreenSave screen_save{};
  kit::KeyData saved_keys{};   // the user's key definitions while ZEB runs

  EditorState(kit::Console& c, kit::DosFs& f) : con(c), fs(f) {}
};

// The whole program: command line, start-up, main loop, end. args are the
// arguments without the program name. Returns 0 after ESC or a cancelled
// file selector; a file that cannot be opened ends it by throwing
// kit::ProgramExit{1, message} once the screen has been given back.
// charset: what the text column and the text side read and write.
int zeb_main(kit::Console& con, kit::DosFs& fs, const std::vector<std::string>& args,
             kit::FileCharset charset = kit::FileCharset::shift_jis);

// Takes "--encoding NAME" and "--encoding=NAME" out of the arguments before
// the first "--" (the last one given wins); without one, TAVZEB_ENCODING
// decides. False, with error set to one line, for a name that is none.
bool take_charset_option(std::vector<std::string>& args, kit::FileCharset& charset, std::string& error);

// The name the title line shows and the journal records (Shift-JIS) for the
// file of a command-line argument that names the host file host.
std::string name_for_argument(const kit::DosFs& fs, const std::string& arg, const std::string& host);

// ---- screen ------------------------------------------------------------------

// Title frame on lines 1 to 3 with the title.
void draw_title(EditorState& st);
// The sign on line 2 that changes are refused, if they are.
void draw_refusal_sign(EditorState& st);
// Dump frame on lines 4 to 22 with "FILE:<name>" over its top edge.
void draw_dump_frame(EditorState& st);
// The key legend on lines 23 to 25.
void draw_key_legend(EditorState& st);
// The red column header on line 5.
void draw_column_header(EditorState& st);

// One dump row: address (row * 16), 16 HEX cells, the text. Direct output
// at column 3 of screen line 6 + line; an address past 4 GiB has its digits
// past the low eight in the two columns in front (draw_row_edge).
void draw_editor_row(EditorState& st, int count, uint64_t row, const uint8_t* bytes, int line);
// The columns in front of a dump line: in a file of more than 4 GiB the
// address's digits past the low eight, right-aligned over the frame's left
// edge, for a row at 4 GiB or more (ten digits at most: an address past
// 1 TiB shows its low ten); else the frame's edge, written only where
// something else stands. A smaller file's rows show eight digits, those
// beyond its end too.
inline constexpr int kLeadColumns = 2;
void draw_row_edge(EditorState& st, uint64_t row, int line);
// Those digits as draw_row_edge writes them: empty below 4 GiB, else two
// columns (" 1", "1F").
std::string address_lead(uint64_t row);
// The row text from column 3, as draw_editor_row writes it: 74 bytes,
// columns 3 to 76, the address's low eight digits first; the text column
// reads the bytes in charset (st.charset for draw_editor_row).
using EditorRowText = std::array<char, 74>;
void format_editor_row(int count, uint64_t row, const uint8_t* bytes, EditorRowText& text,
                       kit::FileCharset charset = kit::FileCharset::shift_jis);
std::string format_editor_row(int count, uint64_t row, const uint8_t* bytes,
                              kit::FileCharset charset = kit::FileCharset::shift_jis);
// Reads and draws the 16 rows from top; cursor row = top afterwards.
void redraw_page(EditorState& st, uint64_t top);
// Reads up to 16 bytes of the cursor row into the row buffer.
void read_cursor_row(EditorState& st);

// The one-row scrolls; the cursor stays on its screen line.
void scroll_back(EditorState& st);
void scroll_forward(EditorState& st);

// The right-arrow step from (x, y) on the current side, scrolling at the
// bottom when the row there is full; puts the cursor on the result.
void step_right(EditorState& st, kit::Pos p);

// ---- navigation --------------------------------------------------------------

void switch_side(EditorState& st);
void cursor_up(EditorState& st);
void cursor_down(EditorState& st);
void cursor_left(EditorState& st);
void cursor_right(EditorState& st);
// ROLL UP, ROLL DOWN, INS, DEL, HOME, HELP (by their ZEB key codes).
void page_key(EditorState& st, int key);

// ---- byte editing ------------------------------------------------------------

void hex_overwrite(EditorState& st, int key);
void ascii_overwrite(EditorState& st, int key);
// "+" and "-" on the HEX side.
void increment_decrement(EditorState& st, int key);

// ---- searches and tools (F1 to F10) ------------------------------------------

void hex_search(EditorState& st);       // F1
void ascii_search(EditorState& st);     // F2
void repeat_search(EditorState& st);    // F3
void move_search(EditorState& st);      // F4
void launcher_search(EditorState& st);  // F5
void address_jump(EditorState& st);     // F6
void settings_view(EditorState& st);    // F7
void decimal_to_hex(EditorState& st);   // F8
void hex_to_decimal(EditorState& st);   // F9
void command_shell(EditorState& st);    // F10

}  // namespace zeb
