# The walk of test_xterm_locales.sh (tav and zeb under ja_JP.eucJP and
# ja_JP.SJIS, through luit) in an xterm as it comes, without -cjk_width, as
# xterm starts luit itself for such a locale: there luit hands the box
# pieces on as Unicode characters the xterm draws one column wide, and
# every screen must hold the cells it holds under UTF-8 in such an xterm.
#
# Usage: bash test_xterm_locales_narrow.sh /path/to/tav BUILD_DIR
XT_LOCALE_KINDS=narrow
source "$(dirname "$0")/test_xterm_locales.sh"
