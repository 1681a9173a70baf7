#include "common/dosfs.hpp"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "common/sjis.hpp"

namespace kit {
namespace {

bool is_host_path(std::string_view p) {
  return !p.empty() && (p[0] == '/' || p[0] == '~' || p.substr(0, 2) == "./" || p == ".");
}

// Splits a Shift-JIS path at its backslashes (and slashes), stepping over
// double-byte characters, whose second byte may be 0x5C.
std::vector<std::string> split_path(std::string_view p) {
  // Starting with one empty part keeps back() valid, and a trailing separator leaves an empty last
  // part: "A\" gives "A" and "".
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < p.size(); ++i) {
    auto b = static_cast<uint8_t>(p[i]);
    if (is_lead_byte(b) && i + 1 < p.size()) {
      parts.back() += p.substr(i, 2);
      ++i;
    } else if (b == '\\' || b == '/') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(b);
    }
  }
  return parts;
}

// The units of a name for matching: a double-byte character is one unit,
// letters fold to upper case.
std::vector<uint16_t> units(std::string_view s) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<uint8_t>(s[i]);
    if (is_lead_byte(b) && i + 1 < s.size()) {
      // The pair 0x83 0x5C becomes the single unit 0x835C, so '?' matches it whole and its second
      // byte is not folded.
      out.push_back(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(s[++i])));
    } else {
      out.push_back(b >= 'a' && b <= 'z' ? static_cast<uint16_t>(b - 0x20) : b);
    }
  }
  return out;
}

// Remembers only the latest '*': on a mismatch that star takes one more unit and matching restarts
// behind it. For "*AB" on "AAB" the first try fails at the second A, mark moves to 1, and "AB"
// then matches.
bool glob(const std::vector<uint16_t>& p, const std::vector<uint16_t>& n) {
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool plain_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '\\'; }) ||
         (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }) &&
          !s.empty());
}

bool has_control_or_separator(std::string_view sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<uint8_t>(sjis[i]);
    if (is_lead_byte(b) && i + 1 < sjis.size()) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == '\\') return true;
  }
  return false;
}

// DOS packed date and time of a modification time, clamped to 1980-2107.
void pack_time(time_t t, uint16_t& date, uint16_t& time) {
  struct tm tm {};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (year > 2107) {
    date = static_cast<uint16_t>(127 << 9 | 12 << 5 | 31);
    time = static_cast<uint16_t>(23 << 11 | 59 << 5 | 29);
    return;
  }
  // The year counts from 1980 and tm_mon from 0, hence the added 1: 15 March 2024 packs to 0x586F.
  // Seconds are kept in steps of two, so 13:45:30 packs to 0x6DAF.
  date = static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// The name is stored before the type is checked, so e has meaning only when the result is true.
// stat follows links, so a dangling one fails.
bool fill_entry(const std::string& host, std::string name, uint8_t mask, DirEntry& e) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  e.name = std::move(name);
  if (S_ISDIR(st.st_mode)) {
    if (!(mask & kAttrDirectory)) return false;
    e.attribute = kAttrDirectory;
    e.size = 0;
  } else if (S_ISREG(st.st_mode)) {
    e.attribute = access(host.c_str(), W_OK) == 0 ? 0 : kAttrReadOnly;
    e.size = st.st_size;
  } else {
    return false;  // devices, pipes and sockets are not files to compare or edit
  }
  pack_time(st.st_mtime, e.date, e.time);
  return true;
}

}  // namespace

DosFs DosFs::from_environment(std::string start_dir) {
  std::array<std::string, kDriveCount> drives;
  for (int d = 0; d < kDriveCount; ++d) {
    std::string var = std::string("DOS_DRIVE_") + static_cast<char>('A' + d);
    if (const char* v = std::getenv(var.c_str()); v && *v) drives[d] = v;
  }
  return DosFs(std::move(start_dir), drives);
}

DosFs::DosFs(std::string start_dir, const std::array<std::string, kDriveCount>& drives) {
  // The defaults go in first so that a given drive can replace them; a root left empty marks a
  // drive that is not present.
  roots_[0] = std::move(start_dir);
  roots_[2] = "/";
  for (int d = 0; d < kDriveCount; ++d) {
    if (!drives[d].empty()) roots_[d] = drives[d];
    // A root is kept without its trailing slash, "/" itself as it is.
    while (roots_[d].size() > 1 && roots_[d].back() == '/') roots_[d].pop_back();
    cwd_[d] = "\\";
  }
}

// Writes the roots in use, defaults included, under the names from_environment reads, so a program
// started later with this environment can get the same drives.
void DosFs::export_drives() const {
  for (int d = 0; d < kDriveCount; ++d) {
    if (roots_[d].empty()) continue;
    std::string var = std::string("DOS_DRIVE_") + static_cast<char>('A' + d);
    setenv(var.c_str(), roots_[d].c_str(), 1);
  }
}

bool DosFs::set_current_drive(int drive) {
  if (drive < 0 || drive >= kDriveCount || roots_[drive].empty()) return false;
  current_ = drive;
  return true;
}

std::string DosFs::current_directory() const {
  return std::string(1, static_cast<char>('A' + current_)) + ":" + cwd_[current_];
}

// A path without a leading separator is put behind the directory of its own drive, so "B:X" uses
// B:'s directory even when A: is current. With "\WORK" as directory, "..\X" becomes WORK, .. and X
// and ends as X alone. On false, out may be partly filled.
bool DosFs::resolve(std::string_view path, Resolved& out) const {
  out = Resolved{current_, {}};
  if (path.size() >= 2 && path[1] == ':') {
    char letter = static_cast<char>(path[0] & ~0x20);
    if (letter < 'A' || letter >= 'A' + kDriveCount) return false;
    out.drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (roots_[out.drive].empty()) return false;
  std::string full = (!path.empty() && (path[0] == '\\' || path[0] == '/'))
                         ? std::string(path)
                         : cwd_[out.drive] + "\\" + std::string(path);
  for (auto& part : split_path(full)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.parts.empty()) return false;  // never above the drive's root
      out.parts.pop_back();
      continue;
    }
    out.parts.push_back(std::move(part));
  }
  return true;
}

std::string DosFs::host_of(const Resolved& r) const {
  // "/" is carried as an empty string so that adding "/" and a name does not give "//"; the alias
  // keys are built the same way.
  std::string host = roots_[r.drive] == "/" ? "" : roots_[r.drive];
  SjisCodec codec;
  for (const auto& part : r.parts) {
    std::string dir = host.empty() ? "/" : host;
    std::string name;
    if (auto a = aliases_.find(host + "/" + part); a != aliases_.end()) {
      name = a->second;
    } else if (!codec.to_utf8(part, name)) {
      name = utf8_from_sjis(part);
    } else {
      // DOS names are case-blind, host names are not: take the entry that
      // matches without regard to case when there is no exact one.
      struct stat st;
      if (lstat((host + "/" + name).c_str(), &st) != 0) {
        std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
        while (dirent* e = d ? readdir(d.get()) : nullptr)
          if (strcasecmp(e->d_name, name.c_str()) == 0) {
            name = e->d_name;
            break;
          }
      }
    }
    host += "/" + name;
  }
  return host.empty() ? "/" : host;
}

std::string DosFs::host_path(std::string_view path) const {
  if (path.empty()) return {};
  if (is_host_path(path)) {
    if (path[0] != '~') return std::string(path);
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + std::string(path.substr(1));
  }
  Resolved r;
  if (!resolve(path, r)) return {};
  return host_of(r);
}

bool DosFs::change_directory(std::string_view path) {
  Resolved r;
  if (path.empty() || !resolve(path, r)) return false;
  struct stat st;
  if (stat(host_of(r).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Rebuilt from the resolved parts, so cwd_ holds no "..": WORK and SUB give "\WORK\SUB", no
  // parts give "\".
  std::string dos = "\\";
  for (size_t i = 0; i < r.parts.size(); ++i) dos += (i ? "\\" : "") + r.parts[i];
  cwd_[r.drive] = dos;
  return true;
}

// "README.*" fails on "README" in the first try, for want of a dot; the second try drops the last
// two characters of the pattern and matches.
bool DosFs::wildcard_match(std::string_view pattern, std::string_view name) {
  auto n = units(name);
  if (glob(units(pattern), n)) return true;
  // "X.*" also takes names without an extension, as DOS does.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return glob(units(pattern.substr(0, pattern.size() - 2)), n);
  return false;
}

std::string DosFs::dos_name_for(const std::string& host_dir, const std::string& host_name,
                                std::map<std::string, int>& taken) const {
  SjisCodec codec;
  std::string sjis, back;
  // A name is kept only if it survives the way to Shift-JIS and back unchanged; otherwise host_of
  // would convert it to a different host name.
  if (codec.to_sjis(host_name, sjis) && !has_control_or_separator(sjis) && codec.to_utf8(sjis, back) &&
      back == host_name && !taken.count(sjis)) {
    taken[sjis] = 1;
    return sjis;
  }
  // No faithful Shift-JIS form: a stand-in name with '?' for what cannot be
  // shown, made unique with "~N", and remembered so it leads back to the file.
  std::string alias;
  size_t i = 0;
  while (i < host_name.size()) {
    auto b = static_cast<uint8_t>(host_name[i]);
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    std::string part;
    if (len > 1 && i + len <= host_name.size() && codec.to_sjis(host_name.substr(i, len), part) &&
        !has_control_or_separator(part)) {
      alias += part;
    } else {
      alias += (b >= 0x20 && b < 0x7F && b != '\\') ? static_cast<char>(b) : '?';
      // A character the codec refuses is stepped over whole and costs one '?'; in the other cases
      // one byte is consumed and the next is looked at on its own.
      len = (len > 1 && i + len <= host_name.size() && !codec.to_sjis(host_name.substr(i, len), part)) ? len : 1;
    }
    i += len;
  }
  std::string unique = alias;
  // The suffix goes at the very end, after an extension: if "?.TXT" is taken, the next is
  // "?.TXT~1", then "?.TXT~2".
  for (int k = 1; taken.count(unique); ++k) unique = alias + "~" + std::to_string(k);
  taken[unique] = 1;
  aliases_[host_dir + "/" + unique] = host_name;
  return unique;
}

std::vector<DirEntry> DosFs::find_entries(std::string_view pattern, uint8_t mask, size_t max) const {
  std::vector<DirEntry> out;
  // The pattern is a directory and a name pattern in its last component.
  auto parts = split_path(pattern);
  std::string name_pattern = parts.back();
  // Keeps its trailing separator: "B:\SUB\*.TXT" splits into "B:\SUB\" and "*.TXT". "B:*.*" has no
  // separator to split at, so the drive is cut off below.
  std::string dir_part(pattern.substr(0, pattern.size() - name_pattern.size()));
  if (name_pattern.size() >= 2 && name_pattern[1] == ':' && dir_part.empty()) {  // "B:*.*"
    dir_part = name_pattern.substr(0, 2);
    name_pattern = name_pattern.substr(2);
  }
  Resolved dir;
  if (!resolve(dir_part.empty() ? std::string_view(".") : std::string_view(dir_part), dir)) return out;
  const std::string host_dir = host_of(dir);
  std::string host_prefix = host_dir == "/" ? "" : host_dir;

  struct Candidate {
    std::string dos, host;
  };
  std::vector<Candidate> plain, other;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(host_dir.c_str()), closedir);
    if (!d) return out;
    while (dirent* e = readdir(d.get())) {
      std::string_view n = e->d_name;
      if (n.empty() || n[0] == '.') continue;  // ".", ".." and hidden names
      // Links and entries of unknown type pass here; fill_entry decides on them with stat.
      if (e->d_type == DT_FIFO || e->d_type == DT_SOCK || e->d_type == DT_CHR || e->d_type == DT_BLK) continue;
      (plain_ascii(n) ? plain : other).push_back(Candidate{std::string(n), std::string(n)});
    }
  }
  // Plain names first, so a stand-in name never takes a real one.
  std::map<std::string, int> taken;
  for (auto& c : plain) taken[c.dos] = 1;
  for (auto& c : other) c.dos = dos_name_for(host_prefix, c.host, taken);
  std::vector<Candidate> all;
  for (auto* list : {&plain, &other})
    for (auto& c : *list)
      if (wildcard_match(name_pattern, c.dos)) all.push_back(std::move(c));
  // Names equal but for case are ordered by their bytes, so the order does not depend on how the
  // host returns them.
  std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
    int r = strcasecmp(a.dos.c_str(), b.dos.c_str());
    return r != 0 ? r < 0 : a.dos < b.dos;
  });

  // A drive's root has no "." or ".." entries. Elsewhere they come first and count towards max.
  if (!dir.parts.empty() && (mask & kAttrDirectory)) {
    Resolved parent = dir;
    parent.parts.pop_back();
    for (auto [name, host] : {std::pair<std::string, std::string>{".", host_dir}, {"..", host_of(parent)}}) {
      DirEntry e;
      if (out.size() < max && wildcard_match(name_pattern, name) && fill_entry(host, name, mask, e))
        out.push_back(std::move(e));
    }
  }
  for (auto& c : all) {
    // Counts the entries filled, not the candidates tried, so one that fill_entry refuses does not
    // use up a place.
    if (out.size() >= max) break;
    DirEntry e;
    if (fill_entry(host_prefix + "/" + c.host, c.dos, mask, e)) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kit
