// ZEB's tools, F6 to F9. Until they are built, each key only discards the
// second byte its key delivers, so that nothing of it reaches byte editing.
#include "zeb/zeb.hpp"

namespace zeb {

void address_jump(EditorState& st) { st.con.flush_keys(); }
void settings_view(EditorState& st) { st.con.flush_keys(); }
void decimal_to_hex(EditorState& st) { st.con.flush_keys(); }
void hex_to_decimal(EditorState& st) { st.con.flush_keys(); }

}  // namespace zeb
