// The pieces of the case scripts (tests/console_cases, tests/render_cases):
// a line split into words and quoted strings, and a string's bytes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text/sjis.hpp"

namespace kit::test {

struct Token {
  std::string text;  // a word, or a string's raw contents (escapes not yet read)
  bool quoted = false;
};

// Splits a line into words and quoted strings; throws on an open string.
inline std::vector<Token> tokens(const std::string& line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line[i] == '"') {
      size_t j = i + 1;
      std::string raw;
      while (j < line.size() && line[j] != '"') {
        if (line[j] == '\\' && j + 1 < line.size()) raw += line[j++];
        raw += line[j++];
      }
      if (j >= line.size()) throw std::runtime_error("string without its closing quote");
      out.push_back({raw, true});
      i = j + 1;
    } else {
      size_t j = line.find_first_of(" \t", i);
      if (j == std::string::npos) j = line.size();
      out.push_back({line.substr(i, j - i), false});
      i = j;
    }
  }
  return out;
}

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error(std::string("not a hex digit: ") + c);
}

// A string's bytes: escapes as written, the text between them as UTF-8 or,
// with to_sjis, converted to Shift-JIS.
inline std::string decode(const std::string& raw, bool to_sjis) {
  std::string out, text;
  auto flush = [&] {
    out += to_sjis ? kit::sj(text) : text;
    text.clear();
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      text += raw[i];
      continue;
    }
    flush();
    if (++i >= raw.size()) throw std::runtime_error("string ends in a backslash");
    switch (raw[i]) {
      case 'x':
        if (i + 2 >= raw.size()) throw std::runtime_error("\\x needs two hex digits");
        out += static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2]));
        i += 2;
        break;
      case 'e': out += '\x1b'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'a': out += '\a'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      default: throw std::runtime_error(std::string("unknown escape \\") + raw[i]);
    }
  }
  flush();
  return out;
}

// The case files (*.txt) of a directory, in name order.
inline std::vector<std::filesystem::path> case_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace kit::test
