// The options both programs take on a Linux command line before their own
// arguments (--help, -h, --version and "--"), and the option reader and the
// number form of the scripted forms (tav --compare, zeb --dump, ...).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

enum class OptionRequest { none, help, version };

struct CommandLine {
  OptionRequest request = OptionRequest::none;
  std::vector<std::string> args;  // the program's own arguments, in order, without the first "--"
};

// Reads the arguments after the program name. "--help", "-h" and "--version"
// are recognised anywhere before the first "--" (the first one seen decides);
// that "--" is dropped and everything after it is a plain argument. Every
// other argument, "-x" forms included, is handed on untouched: the programs
// give it the meaning it has always had.
CommandLine read_options(const std::vector<std::string>& argv);

// Writes text to stdout. Returns 0, or 1 with "PROGRAM: write error: ..." on
// stderr when stdout does not take it (a closed pipe, a full disk).
int print_text(std::string_view program, std::string_view text);

// ---- the scripted forms' options -------------------------------------------

// A byte count or offset as the scripted forms take it: decimal, or hex
// after "0x" / "0X", then at most one suffix K, M or G (KiB, MiB, GiB;
// lower case too). No sign, no blanks. False for anything else and for a
// value past 2^64 - 1.
bool parse_number(std::string_view text, uint64_t& value);

// A count of bytes in the scripted forms' messages: "1 byte", "0 bytes".
std::string byte_count(uint64_t n);

// One option a scripted form knows. long_name without its "--" (empty: none),
// short_name without its "-" (0: none); a value-taking option is given
// as "--name=V", "--name V", "-xV" or "-x V".
struct OptionDef {
  int id;
  std::string_view long_name;
  char short_name;
  bool takes_value;
};

struct ParsedOption {
  int id;
  std::string name;   // as written ("--journal", "-n"), for messages
  std::string value;  // empty for an option without a value
};

struct ParsedArgs {
  std::vector<ParsedOption> options;  // in the order given
  std::vector<std::string> operands;  // the file names, in order
};

// Reads args as getopt_long does, without reordering surprises: options and
// operands may be mixed; "--" ends the options (it is dropped, everything
// after it is an operand, "-x.bin" too); "-" alone is an operand (standard
// input); short options without a value may be clustered ("-sl"), and one
// that takes a value ends the cluster ("-sn10"). Long names must be written
// whole. False on a mistake, with error set to one line without the
// program's name and without a line end ("unknown option -x", "option
// --journal needs a value", "option --utf8 takes no value").
bool parse_args(const std::vector<std::string>& args, std::span<const OptionDef> defs, ParsedArgs& out,
                std::string& error);

}  // namespace kit
