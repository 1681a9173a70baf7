// The update journal "\ZEB.JNL": appended text in Shift-JIS with CR LF line
// ends, one run header per run, the file line, one record per changed byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeb {

// How the after piece of a record ends: "修正後:%02X \n" or "修正後:%02X\n".
enum class AfterForm { with_blank, without_blank };

class UpdateJournal {
 public:
  UpdateJournal();
  ~UpdateJournal() { close(); }
  UpdateJournal(const UpdateJournal&) = delete;
  UpdateJournal& operator=(const UpdateJournal&) = delete;

  // Opens the journal for appending, creating it if missing; false if it
  // cannot be opened (the editor then refuses every change).
  bool open(const std::string& host_path);
  void close();
  bool is_open() const { return fd_ >= 0; }

  // "\nZEB Version 4.5 UPDATE-JOURNAL\n".
  bool write_run_header();
  // "FILE:%s\n" with the path as typed or chosen (Shift-JIS).
  bool write_file_line(std::string_view path);
  // "ｱﾄﾞﾚｽ:%08lX 修正前:%02X 修正後:%02X[ ]\n". The address is the byte's
  // true file offset: eight digits up to 4 GiB, more beyond.
  bool write_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form);

  // The record as it goes to the file, CR LF included.
  std::string format_record(uint64_t offset, uint8_t before, uint8_t after, AfterForm form) const;

 private:
  // Appends one whole line with a single write, so that it reaches the file
  // before the editor reads its next key and a kill never leaves half a line.
  bool append(std::string_view line);

  int fd_ = -1;
  std::string address_piece_;  // "ｱﾄﾞﾚｽ:" in Shift-JIS
  std::string before_piece_;   // "修正前:"
  std::string after_piece_;    // "修正後:"
};

}  // namespace zeb
