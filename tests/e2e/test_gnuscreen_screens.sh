# tav's and zeb's screens under GNU screen, as users run it inside their
# terminal: screen keeps its own copy of the screen, answers the start-up
# width probe itself and draws its copy again on the xterm it runs in. Both
# kinds: screen's default (ambiguous-width characters one column wide) in
# an xterm, and cjkwidth on in an xterm -cjk_width. Every screen of the walk
# in screens_lib.sh must hold exactly the cells an xterm of the same kind
# shows when the programs run in it directly. First, for each kind, the
# harness shows that it reads through screen right: the probe line's cells
# and the start-up width probe's answer.
#
# Skipped when GNU screen is missing.
#
# Usage: bash test_gnuscreen_screens.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"
xt_need_screen

xt_programs "$@"
source "$(dirname "$0")/screens_lib.sh" || xt_fail "screens_lib.sh did not load"

xt_step "the probe line in GNU screen"
show_probe -screen
xt_settle "ambiguous-width characters one column wide" check_probe_narrow

xt_step "the start-up probe in GNU screen"
check_width_probe -screen "narrow (moved one column)"
xt_stop

screens_walk check
screens_walk compare -screen

xt_step "the probe line in GNU screen with cjkwidth on"
show_probe -screen-cjk
xt_settle "ambiguous-width characters two columns wide" check_probe_wide

xt_step "the start-up probe in GNU screen with cjkwidth on"
check_width_probe -screen-cjk "wide (moved two columns)"
xt_stop

WIDE=1
screens_walk check -cjk
screens_walk compare -screen-cjk
WIDE=""

screens_report
xt_pass
