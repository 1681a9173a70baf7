#include "common/files/dosfs.hpp"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <unordered_set>

#include "common/text/sjis.hpp"

namespace kit {
namespace {

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

DirHandle open_dir(const std::string& host) { return DirHandle(opendir(host.c_str()), closedir); }

// A host path as the user types one: absolute, "./" or from a home directory.
bool is_host_path(std::string_view p) {
  return !p.empty() && (p[0] == '/' || p[0] == '~' || p.substr(0, 2) == "./");
}

// A host directory and a name in it.
std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Replaces a leading "~" or "~user" with that home directory; false for a
// user the system does not know.
bool expand_home(std::string_view path, std::string& out) {
  size_t slash = path.find('/');
  std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
  std::string home;
  if (user.empty()) {
    if (const char* h = std::getenv("HOME"); h && *h) {
      home = h;
    } else if (passwd* pw = getpwuid(getuid())) {
      home = pw->pw_dir;
    } else {
      return false;
    }
  } else if (passwd* pw = getpwnam(user.c_str())) {
    home = pw->pw_dir;
  } else {
    return false;
  }
  out = home + std::string(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
  return true;
}

// Splits a Shift-JIS path at its backslashes (and slashes), stepping over
// double-byte characters, whose second byte may be 0x5C.
std::vector<std::string> split_path(std::string_view p) {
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

uint8_t fold(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 0x20) : b; }

// Name order: letters without regard to case, then the bytes themselves, so
// the order is total and the same on every run. Only ASCII letters fold:
// the second byte of a double-byte character may look like a letter but is
// compared as it stands, which keeps such names in code order.
bool dos_less(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = fold(static_cast<uint8_t>(a[i])), y = fold(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The units of a name for matching: a double-byte character is one unit,
// letters fold to upper case.
std::vector<uint16_t> units(std::string_view s) {
  std::vector<uint16_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<uint8_t>(s[i]);
    if (is_lead_byte(b) && i + 1 < s.size()) {
      out.push_back(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(s[++i])));
    } else {
      out.push_back(fold(b));
    }
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return units(a) == units(b); }

// '*' any run of units, '?' one unit; backtracks to the last star only.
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

// A host name that is its own DOS name: printable ASCII without a backslash.
bool plain_ascii(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
}

// Whether a Shift-JIS text holds a byte that would act on the screen or
// split a path: a control byte, DEL or a backslash outside a double-byte pair.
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

// Length of the well-formed UTF-8 sequence at s[i], 0 if it is not one.
size_t utf8_length(std::string_view s, size_t i) {
  auto b = static_cast<uint8_t>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  return len;
}

// The stand-in of a host name without a faithful Shift-JIS form: every
// character that has one kept, '?' for each one that has none, for each
// control byte and for each byte that is not UTF-8.
std::string stand_in(std::string_view host, SjisCodec& codec) {
  std::string out, part;
  for (size_t i = 0; i < host.size();) {
    auto b = static_cast<uint8_t>(host[i]);
    size_t len = utf8_length(host, i);
    if (len == 1) {
      out += (b >= 0x20 && b < 0x7F && b != '\\') ? static_cast<char>(b) : '?';
    } else if (len > 1 && codec.to_sjis(host.substr(i, len), part) && !has_control_or_separator(part)) {
      out += part;
    } else {
      out += '?';
    }
    i += len ? len : 1;
  }
  return out;
}

// A name not yet taken: "~1", "~2"... before the extension, if needed.
std::string unique_name(const std::string& name, const std::unordered_set<std::string_view>& taken) {
  if (!taken.count(name)) return name;
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  for (int k = 1;; ++k) {
    std::string candidate = name.substr(0, dot) + "~" + std::to_string(k) + name.substr(dot);
    if (!taken.count(candidate)) return candidate;
  }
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
  date = static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// Fills a search entry from the host; false for an entry the search does not
// return (gone, a dangling link, a device, a directory without 0x10 in mask).
// Links are followed: a link to a directory is a directory.
bool fill_entry(const std::string& host, std::string name, uint8_t mask, DirEntry& e) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  e.name = std::move(name);
  if (S_ISDIR(st.st_mode)) {
    if (!(mask & kAttrDirectory)) return false;
    e.attribute = kAttrDirectory;
    e.size = 0;
  } else if (S_ISREG(st.st_mode)) {
    // The superuser may write anything; a file without any write permission
    // is still shown read-only to it.
    bool writable = access(host.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
    e.attribute = writable ? 0 : kAttrReadOnly;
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

DosFs::DosFs(std::string start_dir, const std::array<std::string, kDriveCount>& drives) : start_dir_(start_dir) {
  roots_[0] = start_dir;
  roots_[2] = "/";
  for (int d = 0; d < kDriveCount; ++d) {
    cwd_[d] = "\\";
    if (drives[d].empty()) continue;
    std::string root = drives[d];
    if (root[0] == '~') {
      if (!expand_home(root, root)) root.clear();  // an unknown user: no such drive
    } else if (root[0] != '/') {
      root = join(start_dir, root);
    }
    roots_[d] = root;
  }
  // A root is kept without its trailing slash, "/" itself as it is.
  for (auto& root : roots_)
    while (root.size() > 1 && root.back() == '/') root.pop_back();
}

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

bool DosFs::resolve(std::string_view path, Resolved& out) const {
  out = Resolved{current_, {}};
  // A NUL would end the host path early; no DOS name holds one.
  if (path.find('\0') != std::string_view::npos) return false;
  if (path.size() >= 2 && path[1] == ':') {
    auto letter = static_cast<uint8_t>(fold(static_cast<uint8_t>(path[0])));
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

bool DosFs::list_host_dir(const std::string& host_dir, SjisCodec& codec, std::vector<Listed>& out) const {
  std::vector<Listed>& plain = out;
  std::vector<Listed> other;
  plain.clear();
  {
    DirHandle d = open_dir(host_dir);
    if (!d) return false;
    while (dirent* e = readdir(d.get())) {
      std::string_view n = e->d_name;
      if (n.empty() || n[0] == '.') continue;  // ".", ".." and hidden names
      if (e->d_type == DT_FIFO || e->d_type == DT_SOCK || e->d_type == DT_CHR || e->d_type == DT_BLK) continue;
      (plain_ascii(n) ? plain : other).push_back(Listed{std::string(n), std::string(n)});
    }
  }
  aliases_.erase(host_dir);
  if (other.empty()) return true;

  // Plain names first, so a converted or stand-in name never takes a real
  // one; the others in host order, so the stand-ins come out the same on
  // every listing of the directory. (The set holds views of the names in
  // the two lists, which stay where they are while it is used.)
  std::unordered_set<std::string_view> taken;
  taken.reserve(plain.size() + other.size());
  for (const auto& p : plain) taken.insert(p.dos);
  std::sort(other.begin(), other.end(), [](const Listed& a, const Listed& b) { return a.host < b.host; });
  // Names with a faithful Shift-JIS form (one that converts back to the
  // same host name) before the stand-ins, so a stand-in never takes one.
  std::string sjis, back;
  std::vector<Listed*> unfaithful;
  for (auto& o : other) {
    if (codec.to_sjis(o.host, sjis) && !has_control_or_separator(sjis) && codec.to_utf8(sjis, back) &&
        back == o.host && !taken.count(sjis)) {
      o.dos = sjis;
      taken.insert(o.dos);
    } else {
      unfaithful.push_back(&o);
    }
  }
  std::map<std::string, std::string> stand_ins;
  for (Listed* o : unfaithful) {
    o->dos = unique_name(stand_in(o->host, codec), taken);
    taken.insert(o->dos);
    stand_ins[o->dos] = o->host;
  }
  if (!stand_ins.empty()) aliases_[host_dir] = std::move(stand_ins);
  plain.insert(plain.end(), std::make_move_iterator(other.begin()), std::make_move_iterator(other.end()));
  return true;
}

std::string DosFs::host_name_in(const std::string& host_dir, const std::string& dos, SjisCodec& codec) const {
  if (auto dir = aliases_.find(host_dir); dir != aliases_.end())
    if (auto a = dir->second.find(dos); a != dir->second.end()) return a->second;
  std::string name;
  bool converted = codec.to_utf8(dos, name);
  struct stat st;
  if (converted && lstat(join(host_dir, name).c_str(), &st) == 0) return name;
  // DOS names are case-blind and host names are not; and a stand-in not yet
  // listed is known only from the listing. Both are found by listing the
  // directory: the exact DOS name first, else one that matches without
  // regard to case.
  std::vector<Listed> listed;
  list_host_dir(host_dir, codec, listed);
  const Listed* blind = nullptr;
  for (const auto& l : listed) {
    if (l.dos == dos) return l.host;
    if (!blind && same_name(l.dos, dos)) blind = &l;
  }
  if (blind) return blind->host;
  return converted ? name : codec.utf8_or_standin(dos);  // a name still to be created
}

std::string DosFs::host_of(const Resolved& r) const {
  SjisCodec codec;
  std::string host = roots_[r.drive];
  for (const auto& part : r.parts) host = join(host, host_name_in(host, part, codec));
  return host;
}

std::string DosFs::host_path(std::string_view path) const {
  if (path.empty()) return {};
  if (is_host_path(path)) {
    // Typed on the console, so Shift-JIS; bytes that are not (a host name
    // from the command line) are taken as the host's own.
    std::string host;
    SjisCodec codec;
    if (!codec.to_utf8(path, host)) host = std::string(path);
    if (host[0] == '~' && !expand_home(host, host)) return {};
    return host;
  }
  Resolved r;
  if (!resolve(path, r)) return {};
  return host_of(r);
}

std::string DosFs::host_path_of_argument(std::string_view arg) const {
  if (arg.empty() || arg.find('\0') != std::string_view::npos) return {};
  SjisCodec codec;
  std::string dos;
  if (arg[0] == '~') return codec.to_sjis(arg, dos) ? host_path(dos) : host_path(arg);
  std::string host = arg[0] == '/' ? std::string(arg) : join(start_dir_, arg);
  struct stat st;
  if (lstat(host.c_str(), &st) == 0 || is_host_path(arg)) return host;
  // A name without a Shift-JIS form cannot be a DOS path.
  if (!codec.to_sjis(arg, dos)) return host;
  std::string mapped = host_path(dos);
  // A DOS path that maps nowhere because it climbs above a root is still a
  // host path that names nothing, and the open says so in the system's
  // words; one with a drive letter names no drive.
  if (!mapped.empty() || (dos.size() >= 2 && dos[1] == ':')) return mapped;
  return host;
}

std::string DosFs::dos_path_of_host(std::string_view host, int* drive) const {
  if (host.empty() || host.find('\0') != std::string_view::npos) return {};
  std::string path(host);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {};
  // The directory resolved by the host, the last name kept as it is (unless
  // it is "." or "..", which only the host can resolve).
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") {
    dir = path;
    name.clear();
  }
  if (dir[0] != '/') dir = join(start_dir_, dir);
  char* real = realpath(dir.c_str(), nullptr);
  if (!real) return {};
  std::string full = real;
  std::free(real);
  if (!name.empty()) full = join(full, name);

  int best = -1;
  size_t best_len = 0;
  for (int d = 0; d < kDriveCount; ++d) {
    if (roots_[d].empty()) continue;
    char* r = realpath(roots_[d].c_str(), nullptr);
    if (!r) continue;
    std::string root = r;
    std::free(r);
    bool holds = root == "/" || full == root || full.starts_with(root + "/");
    if (!holds) continue;
    if (d == current_) {
      best = d;
      best_len = root.size();
      break;
    }
    if (best < 0 || root.size() > best_len) {
      best = d;
      best_len = root.size();
    }
  }
  if (best < 0) return {};
  if (drive) *drive = best;
  std::string rest = best_len == 1 ? full.substr(1) : full.substr(std::min(full.size(), best_len + 1));
  SjisCodec codec;
  std::string out = std::string(1, static_cast<char>('A' + best)) + ":";
  size_t start = 0;
  do {
    size_t end = rest.find('/', start);
    std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out += '\\';
    out += codec.sjis_or_standin(part);
    start = end == std::string::npos ? std::string::npos : end + 1;
  } while (start != std::string::npos);
  return out;
}

bool DosFs::change_directory(std::string_view path) {
  Resolved r;
  if (path.empty() || !resolve(path, r)) return false;
  // A directory is entered only if its entries can be listed: DOS has no
  // directory that can be entered but not read. A drive's root is always
  // there to be in, even when it cannot be listed (a drive set to a
  // directory that does not exist): its searches then find nothing.
  if (!r.parts.empty() && !open_dir(host_of(r))) return false;
  std::string dos = "\\";
  for (size_t i = 0; i < r.parts.size(); ++i) dos += (i ? "\\" : "") + r.parts[i];
  cwd_[r.drive] = dos;
  return true;
}

bool DosFs::wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return !name.empty();
  auto n = units(name);
  if (glob(units(pattern), n)) return true;
  // "X.*" also takes names without an extension, as DOS does.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return glob(units(pattern.substr(0, pattern.size() - 2)), n);
  return false;
}

std::vector<DirEntry> DosFs::find_entries(std::string_view pattern, uint8_t mask, size_t max) const {
  std::vector<DirEntry> out;
  // The pattern is a directory and a name pattern in its last component.
  std::string name_pattern = split_path(pattern).back();
  std::string dir_part(pattern.substr(0, pattern.size() - name_pattern.size()));
  if (name_pattern.size() >= 2 && name_pattern[1] == ':' && dir_part.empty()) {  // "B:*.*"
    dir_part = name_pattern.substr(0, 2);
    name_pattern = name_pattern.substr(2);
  }
  Resolved dir;
  if (!resolve(dir_part.empty() ? std::string_view(".") : std::string_view(dir_part), dir)) return out;
  const std::string host_dir = host_of(dir);

  SjisCodec codec;
  std::vector<Listed> all;
  if (!list_host_dir(host_dir, codec, all)) return out;  // no such directory, or one that cannot be read
  std::erase_if(all, [&](const Listed& l) { return !wildcard_match(name_pattern, l.dos); });

  if (!dir.parts.empty() && (mask & kAttrDirectory)) {
    Resolved parent = dir;
    parent.parts.pop_back();
    for (auto [name, host] : {std::pair<std::string, std::string>{".", host_dir}, {"..", host_of(parent)}}) {
      DirEntry e;
      if (out.size() < max && wildcard_match(name_pattern, name) && fill_entry(host, name, mask, e))
        out.push_back(std::move(e));
    }
  }
  // Only the entries handed back are put in order: the first ones of the
  // rest are picked out and sorted, again if some of them are not returned
  // (gone since the directory was read, dangling links).
  auto less = [](const Listed& a, const Listed& b) { return dos_less(a.dos, b.dos); };
  for (size_t next = 0; out.size() < max && next < all.size();) {
    const size_t end = std::min(all.size(), next + (max - out.size()));
    std::nth_element(all.begin() + next, all.begin() + end - 1, all.end(), less);
    std::sort(all.begin() + next, all.begin() + end, less);
    for (; next < end; ++next) {
      DirEntry e;
      if (fill_entry(join(host_dir, all[next].host), std::move(all[next].dos), mask, e)) out.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace kit
