// ZEB's searches, F1 to F5. Until they are built, each key only discards the
// second byte its key delivers, so that nothing of it reaches byte editing.
#include "zeb/zeb.hpp"

namespace zeb {

void hex_search(EditorState& st) { st.con.flush_keys(); }
void ascii_search(EditorState& st) { st.con.flush_keys(); }
void repeat_search(EditorState& st) { st.con.flush_keys(); }
void move_search(EditorState& st) { st.con.flush_keys(); }
void launcher_search(EditorState& st) { st.con.flush_keys(); }

}  // namespace zeb
