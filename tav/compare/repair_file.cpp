#include "tav/compare/repair_file.hpp"

#include <algorithm>

#include "common/widgets/select_file.hpp"

namespace tav {

bool RepairFile::open(const std::string& host_path) {
  std::string error;
  // Only a file that can be written is repaired: a read-only one is refused.
  if (!file_.open(host_path, kit::DataFile::Access::read_write, error) || !file_.writable()) {
    file_.close();
    return false;
  }
  return true;
}

void RepairFile::close() { file_.close(); }

int RepairFile::read_at(uint64_t offset, uint8_t* bytes, int n) const {
  if (n <= 0) return 0;
  return std::max(0, file_.read_at(offset, bytes, n));
}

// The size is asked for just before the write: the bytes that would lie past
// the end are left out, and their absence makes the write a failure.
bool RepairFile::write_back(uint64_t offset, const uint8_t* bytes, int n) const {
  if (n <= 0) return true;
  return file_.write_inside(offset, bytes, n) == n;
}

bool choose_repair_file(TavState& st, int mode, std::string& path, RepairFile& file) {
  path.clear();
  kit::select_file(st.con, st.fs, path, mode, kit::kTavSelectorKeys,
                   [](kit::Console& con) { show_help_box(con, 2); });
  return !path.empty() && file.open(st.fs.host_path(path));
}

bool choose_repair_files(TavState& st, std::string& master_path, RepairFile& master, std::string& transaction_path,
                         RepairFile& transaction) {
  st.con.set_colour(3, 7);
  st.con.flush_keys();
  if (!choose_repair_file(st, 1, master_path, master)) return false;
  st.con.flush_keys();
  return choose_repair_file(st, 2, transaction_path, transaction);
}

}  // namespace tav
