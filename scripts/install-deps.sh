#!/usr/bin/env bash
# Installs the Debian packages the builds (native, Windows, web), the tests
# and ./run need.
# Only what is missing is installed; apt-get update runs first when anything is.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config python3
  clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev libstb-dev
  lhasa strace
  lintian dpkg-dev man-db bash-completion
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64
  xvfb xauth x11-apps x11-utils xdotool imagemagick fonts-liberation fonts-wine
  emscripten chromium chromium-driver python3-selenium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
