// The custom and editor compare modes, still to come: each returns at once;
// the main menu clears lines 4 to 25 and redraws itself when it returns.
#include "tav/tav.hpp"

namespace tav {

void compare_custom(TavState&) {}
void compare_editor(TavState&) {}

}  // namespace tav
