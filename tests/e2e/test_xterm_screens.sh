# tav and zeb in a real xterm, read back cell by cell: tav's main menu, the
# main menu's help box (End = HELP) and the menu again once it is closed,
# the file selector (also with its list scrolled and back), the second file
# selector, a normal compare before it starts and stopped at a differing row,
# and zeb's page of a file with Shift-JIS text, also with a search highlight
# (the walk and the checks are in screens_lib.sh). In an xterm that draws
# East Asian ambiguous-width characters one column wide (as tmux does)
# every line holds exactly 80 columns, the frames' corners and texts stand
# at the columns the tmux tests find them at.
#
# The same screens in an xterm started with -cjk_width (ambiguous-width
# characters two columns wide) are checked the same way: the programs ask
# the terminal at start-up, and there every box piece and symbol is one glyph
# over its two cells, every line still exactly 80 columns. First the harness
# shows that it sees the difference: the probe line at the start shows each
# ambiguous-width character as two columns, and the start-up width probe
# (run alone by width_probe_driver) finds "wide" there and "narrow" in the
# other xterm.
#
# Usage: bash test_xterm_screens.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"

xt_programs "$@"
source "$(dirname "$0")/screens_lib.sh" || xt_fail "screens_lib.sh did not load"

xt_step "the probe line in an xterm without -cjk_width"
show_probe
xt_settle "ambiguous-width characters one column wide" check_probe_narrow
xt_step "the probe line in an xterm with -cjk_width"
show_probe -cjk
xt_settle "ambiguous-width characters two columns wide" check_probe_wide

xt_step "the start-up probe in an xterm without -cjk_width"
check_width_probe "narrow (moved one column)"
xt_step "the start-up probe in an xterm with -cjk_width"
check_width_probe -cjk "wide (moved two columns)"
xt_stop

screens_walk check

WIDE=1
screens_walk check -cjk
WIDE=""

xt_pass
