// ZEB's nested command shell, F10. Until it is built, the key only discards
// the second byte it delivers, so that nothing of it reaches byte editing.
#include "zeb/zeb.hpp"

namespace zeb {

void command_shell(EditorState& st) { st.con.flush_keys(); }

}  // namespace zeb
