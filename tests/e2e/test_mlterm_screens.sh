# tav's and zeb's screens in mlterm, as many Japanese users run it, started
# with -a 1 (East Asian ambiguous-width characters one column wide) and with
# -a 2 (two columns): every screen of the walk in screens_lib.sh must hold
# exactly the cells an xterm of the same kind shows (xterm, and xterm
# -cjk_width), read back from mlterm's own snapshot of its screen. First
# the harness shows that it reads mlterm right: the probe line's cells in
# each kind, and the start-up width probe's answer.
#
# Skipped when mlterm, its fonts or its snapshot are missing.
#
# Usage: bash test_mlterm_screens.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"
xt_need_mlterm

xt_programs "$@"
source "$(dirname "$0")/screens_lib.sh" || xt_fail "screens_lib.sh did not load"

xt_step "the probe line in mlterm -a 1"
XT_NO_READ_SKIPS=1  # an mlterm that writes no snapshot cannot be read
show_probe -mlterm1
XT_NO_READ_SKIPS=""
xt_settle "ambiguous-width characters one column wide" check_probe_narrow
xt_step "the probe line in mlterm -a 2"
show_probe -mlterm2
xt_settle "ambiguous-width characters two columns wide" check_probe_wide

xt_step "the start-up probe in mlterm -a 1"
check_width_probe -mlterm1 "narrow (moved one column)"
xt_step "the start-up probe in mlterm -a 2"
check_width_probe -mlterm2 "wide (moved two columns)"
xt_stop

screens_walk check
screens_walk compare -mlterm1

WIDE=1
screens_walk check -cjk
screens_walk compare -mlterm2
WIDE=""

screens_report
xt_pass
