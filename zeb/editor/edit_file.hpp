// The edited file: opened once, read and written in place at 64-bit offsets,
// never made longer.
#pragma once

#include "common/files/host_file.hpp"

namespace zeb {

using EditFile = kit::DataFile;

}  // namespace zeb
