// The screens the main menu runs that are still to come. Each returns at once
// and leaves the screen as its finished form will, so the menu carries on.
#include "common/console/frames.hpp"
#include "tav/tav.hpp"

namespace tav {

// The six compare modes; the main menu clears lines 4 to 25 and redraws
// itself when each returns.
void compare_normal(TavState&) {}
void compare_simple(TavState&) {}
void compare_before_after(TavState&) {}
void journal_view(TavState&) {}
void compare_custom(TavState&) {}
void compare_editor(TavState&) {}

}  // namespace tav
