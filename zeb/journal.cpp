#include "zeb/journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "common/sjis.hpp"

namespace zeb {
namespace {

constexpr std::string_view kLineEnd = "\r\n";  // text stream: every "\n" is CR LF on disk
constexpr std::string_view kRunTitle = "ZEB Version 4.5 UPDATE-JOURNAL";

}  // namespace

UpdateJournal::UpdateJournal()
    : address_piece_(kit::sj("ｱﾄﾞﾚｽ:")), before_piece_(kit::sj("修正前:")), after_piece_(kit::sj("修正後:")) {}

bool UpdateJournal::open(const std::string& host_path) {
  close();
  if (host_path.empty()) return false;
  fd_ = ::open(host_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  return fd_ >= 0;
}

void UpdateJournal::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool UpdateJournal::append(std::string_view line) {
  if (fd_ < 0) return false;
  size_t put = 0;
  while (put < line.size()) {
    ssize_t w = ::write(fd_, line.data() + put, line.size() - put);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    put += static_cast<size_t>(w);
  }
  return true;
}

bool UpdateJournal::write_run_header() {
  std::string text(kLineEnd);
  text += kRunTitle;
  text += kLineEnd;
  return append(text);
}

bool UpdateJournal::write_file_line(std::string_view path) {
  std::string text = "FILE:";
  text += path;
  text += kLineEnd;
  return append(text);
}

std::string UpdateJournal::format_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) const {
  char address[24], old_value[4], new_value[4];
  std::snprintf(address, sizeof address, "%08" PRIX64 " ", offset);
  std::snprintf(old_value, sizeof old_value, "%02X ", before);
  std::snprintf(new_value, sizeof new_value, "%02X", after);
  std::string text = address_piece_ + address + before_piece_ + old_value + after_piece_ + new_value;
  if (form == AfterForm::with_blank) text += ' ';
  text += kLineEnd;
  return text;
}

bool UpdateJournal::write_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) {
  return append(format_record(offset, before, after, form));
}

}  // namespace zeb
