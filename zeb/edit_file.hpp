// The edited file: opened once, read and written in place at 64-bit offsets,
// never made longer.
#pragma once

#include "common/inplace_file.hpp"

namespace zeb {

using EditFile = kit::InPlaceFile;

}  // namespace zeb
