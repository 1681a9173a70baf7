# tav's and zeb's screens in rxvt-unicode (urxvt), which draws East Asian
# ambiguous-width characters one column wide (the C library's widths):
# every screen of the walk in screens_lib.sh must hold exactly the cells
# an xterm of the same kind shows, read back through the perl extension
# urxvt/tavzeb-dump (loaded with -perl-lib and -pe, bound to Ctrl+F12),
# which writes the rows as urxvt keeps them. First the harness shows that
# it reads urxvt right: the probe line's cells and the start-up width
# probe's answer.
#
# Skipped when urxvt, its perl interpreter or its fonts are missing.
#
# Usage: bash test_urxvt_screens.sh /path/to/tav BUILD_DIR   (zeb is BUILD_DIR/zeb)
source "$(dirname "$0")/xterm_lib.sh"
xt_need_urxvt

xt_programs "$@"
source "$(dirname "$0")/screens_lib.sh" || xt_fail "screens_lib.sh did not load"

xt_step "the probe line in urxvt"
XT_NO_READ_SKIPS=1  # a urxvt that runs no extension cannot be read
show_probe -urxvt
XT_NO_READ_SKIPS=""
xt_settle "ambiguous-width characters one column wide" check_probe_narrow

xt_step "the start-up probe in urxvt"
check_width_probe -urxvt "narrow (moved one column)"
xt_stop

screens_walk check
screens_walk compare -urxvt

screens_report
xt_pass
