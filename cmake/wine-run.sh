#!/bin/sh
# Runs a Windows program under Wine in the build tree's own prefix
# (WINEPREFIX, set by the tests), never in the user's ~/.wine.
: "${WINEPREFIX:?WINEPREFIX must name the build tree's prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
