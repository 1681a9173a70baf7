// The character set a file's bytes are read in for the text column of a
// dump row: Shift-JIS (the programs' own), EUC-JP, UTF-8 or ASCII, chosen
// per run. The text column stays one cell per byte in every one of them:
// a character of several bytes is drawn as the Shift-JIS cells that show
// it over the cells of its first bytes, and the cells of its other bytes
// hold the continuation mark. So the console model, the renderer and every
// other view go on seeing Shift-JIS cells only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class FileCharset : uint8_t { shift_jis, euc_jp, utf8, ascii };

// The character set a name stands for, as iconv spells them, compared
// without case, '-' and '_': shift-jis, sjis, cp932, euc-jp, utf-8, ascii
// (us-ascii). nullopt for any other name.
std::optional<FileCharset> charset_from_name(std::string_view name);
// The name a message gives the character set ("UTF-8").
std::string_view charset_name(FileCharset c);

// "not a character set: NAME (shift-jis, ...)", without a line end.
std::string unknown_charset_message(std::string_view name);

// The environment variable that sets the character set of a run where no
// option does.
inline constexpr const char* kCharsetVariable = "TAVZEB_ENCODING";
// The character set of TAVZEB_ENCODING: Shift-JIS when it is unset or
// empty; false (with error set to one line without a line end) when it
// names none of them.
bool charset_from_environment(FileCharset& out, std::string& error);

// The byte a cell shows for the second and later bytes of a character that
// takes several bytes: the half-width middle dot.
inline constexpr char kContinuationMark = '\xA5';
// The Shift-JIS character drawn for a character of the file's charset that
// has no Shift-JIS form: "〓", two cells.
inline constexpr std::string_view kNoFormMark = "\x81\xAC";

// Writes the 16-byte text column of a row of n bytes (0 to 16) in the
// charset to out, one byte per byte of the row, blanks after byte n. For
// Shift-JIS it is the design's rule (a pair inside the row whole, printable
// ASCII, with kana the half-width katakana, anything else '.'). For the
// others: printable ASCII as it is; a character whose bytes all lie inside
// the row as its Shift-JIS cells (a pair over its first two bytes, a
// half-width katakana over its first when kana is set, else '.'), "〓"
// where it has no Shift-JIS form, '.' for a control character, then the
// continuation mark for each byte left; '.' for every byte that starts no
// valid character or whose character the row's end cuts.
// Only bytes 0 to n - 1 of row are read.
void charset_text_column(FileCharset charset, bool kana, const uint8_t* row, int n, char* out);

// The bytes in the charset of one character typed as Shift-JIS (one byte,
// or a lead and a trail byte): as it is for Shift-JIS and ASCII, through
// the code point for UTF-8, by JIS row and cell for EUC-JP. Empty where the
// charset has no form for it.
std::string charset_from_sjis(FileCharset charset, std::string_view sjis);

// A text typed or given as Shift-JIS in the charset, character by
// character; false where one of them has no form there.
bool text_in_charset(FileCharset charset, std::string_view sjis, std::string& out);

// A text given in UTF-8 (a command-line argument) in the charset; false
// where a character has no form there or the text is not valid UTF-8.
bool text_from_utf8(FileCharset charset, std::string_view utf8, std::string& out);

}  // namespace kit
