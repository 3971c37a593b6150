#!/bin/sh
# Creates a fresh Wine prefix for the tests and ./run: fonts standing in for
# Arial and Times New Roman, a virtual desktop so Wine draws captions and
# frames itself when there is no window manager (as under Xvfb), and folders
# of its own instead of links into the user's home.
set -eu
prefix="$1"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -f "$prefix/.vexillor-ready" ]; then exit 0; fi
rm -rf "$prefix"
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1
# The prefix keeps to itself: Wine links its Desktop and document folders to
# the user's home, and turns every shortcut saved into a launcher in the
# user's menus. Shortcuts the program makes stay inside the prefix.
for folder in "$prefix"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then
    rm "$folder"
    mkdir -p "$folder"
  fi
done
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /d 'Liberation Serif' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
# The caption buttons are drawn with Marlett, which this Wine does not register
# on its own.
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi
wineserver -w
touch "$prefix/.vexillor-ready"
