/*
 * Reads command lines in two separate ways and provides the number and output helpers around them.
 * read_options picks out the help and version requests and passes other arguments on unjudged.
 * parse_args matches arguments against a table of known options and stops at the first mistake.
 * Neither prints anything: results and error texts go back to the caller.
 */
#include "common/process/command_line.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace kit {

CommandLine read_options(const std::vector<std::string>& argv) {
  CommandLine out;
  bool options_end = false;
  for (const std::string& a : argv) {
    if (!options_end) {
      if (a == "--") {
        options_end = true;
        continue;
      }
      OptionRequest r = OptionRequest::none;
      if (a == "--help" || a == "-h") r = OptionRequest::help;
      else if (a == "--version") r = OptionRequest::version;
      if (r != OptionRequest::none) {
        if (out.request == OptionRequest::none) out.request = r;
        // Later requests are dropped as well: "-h --version x" gives help and the single argument
        // "x".
        continue;
      }
    }
    out.args.push_back(a);
  }
  return out;
}

int print_text(std::string_view program, std::string_view text) {
  // Cleared so that an old error is not reported as the cause of this one.
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // fwrite may only fill the buffer, so the flush brings out a full disk or closed pipe; ferror
  // also catches a failure met during fwrite itself.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int err = errno;
  std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program.size()), program.data(),
               err ? std::strerror(err) : "output not written");
  return 1;
}

bool parse_number(std::string_view s, uint64_t& value) {
  int shift = 0;
  if (!s.empty()) {
    switch (s.back()) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: break;
    }
    // The suffix goes first, which is unambiguous in hex too, since K, M and G are not hex digits:
    // "0x10K" becomes 16 shifted by 10, or 16384. A lone "K" or "0x" leaves nothing and is refused
    // below.
    if (shift) s.remove_suffix(1);
  }
  int base = 10;
  if (s.starts_with("0x") || s.starts_with("0X")) {
    s.remove_prefix(2);
    base = 16;
  }
  // from_chars takes no sign for unsigned types, but is given no blank either.
  if (s.empty() || s.front() == '+' || s.front() == '-') return false;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  // Tested before shifting, because the shift would silently lose high bits: with G the largest
  // number is 17179869183. On failure value is left as it was.
  if (shift && v > (UINT64_MAX >> shift)) return false;
  value = v << shift;
  return true;
}

std::string byte_count(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

namespace {

// Options without a long name are passed over, so "--=5", whose name part is empty, does not match
// one of them.
const OptionDef* find_long(std::span<const OptionDef> defs, std::string_view name) {
  for (const OptionDef& s : defs)
    if (!s.long_name.empty() && s.long_name == name) return &s;
  return nullptr;
}

const OptionDef* find_short(std::span<const OptionDef> defs, char name) {
  for (const OptionDef& s : defs)
    if (s.short_name != 0 && s.short_name == name) return &s;
  return nullptr;
}

}  // namespace

bool parse_args(const std::vector<std::string>& args, std::span<const OptionDef> defs, ParsedArgs& out,
                std::string& error) {
  out = {};
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The length test makes both "-" and an empty argument operands.
    if (options_end || a.size() < 2 || a[0] != '-') {
      out.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a[1] == '-') {
      // Only the first "=" divides: "--name=a=b" has the value "a=b", and "--name=" has an empty
      // one that still counts as given.
      const size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      const OptionDef* def = find_long(defs, std::string_view(name).substr(2));
      if (!def) {
        error = "unknown option " + name;
        return false;
      }
      ParsedOption o{def->id, name, {}};
      if (eq != std::string::npos) {
        if (!def->takes_value) {
          error = "option " + name + " takes no value";
          return false;
        }
        o.value = a.substr(eq + 1);
      } else if (def->takes_value) {
        if (i + 1 >= args.size()) {
          error = "option " + name + " needs a value";
          return false;
        }
        // The next argument is taken whatever it looks like, even "--" or "-x", and is not read
        // again as an option.
        o.value = args[++i];
      }
      out.options.push_back(std::move(o));
      continue;
    }
    // A cluster of short options.
    for (size_t k = 1; k < a.size(); ++k) {
      const std::string name = std::string("-") + a[k];
      const OptionDef* def = find_short(defs, a[k]);
      if (!def) {
        error = "unknown option " + name;
        return false;
      }
      ParsedOption o{def->id, name, {}};
      if (def->takes_value) {
        if (k + 1 < a.size()) {
          o.value = a.substr(k + 1);
        } else if (i + 1 < args.size()) {
          o.value = args[++i];
        } else {
          error = "option " + name + " needs a value";
          return false;
        }
        out.options.push_back(std::move(o));
        // The value used up the rest of the cluster: in "-sn10", s is stored first, then n with
        // "10", and the digits must not be read as options.
        break;
      }
      out.options.push_back(std::move(o));
    }
  }
  return true;
}

}  // namespace kit
