#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the programs need, when missing.
# Runs apt-get as root, through sudo otherwise.
set -euo pipefail

# Qt 6 with its offscreen platform (the tests run headless: no X server is needed) and what its
# CMake packages look for (qt6-base-dev also holds the D-Bus module's CMake package, Qt6DBus, and
# pulls in its library), Qt Svg for the programs' icons, GoogleTest, and the face that stands in
# for the forms' Arial. The benchmarks are plain programs. The time-zone database gives files
# their true local dates (a minimal system has none and shows every date in UTC). The install
# check validates the desktop entries, the AppStream data and the manual pages; `file` lets CPack
# find the libraries the Debian package depends on. Clang builds the project a second time in CI
# and checks the component header for other targets. The search benchmark compares with fdfind
# and reads a slow share through a small FUSE program (libfuse 3, mounted and unmounted with
# fuse3's tools). The trash tests put files back with trash-cli, as a desktop's trash would.
# MinGW-w64 cross-builds the component layer and the components for 32- and 64-bit Windows, whose
# export tables a test checks. PCRE2 matches the text searched for inside files; its benchmark
# compares with grep and ripgrep. ICU makes the sort keys of the result list's names.
packages=(
  build-essential clang cmake ninja-build pkg-config file
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libgtest-dev
  fonts-liberation
  tzdata
  desktop-file-utils appstream groff-base shared-mime-info libxml2-utils
  fd-find libfuse3-dev fuse3
  trash-cli
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  libpcre2-dev grep ripgrep
  libicu-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_=
[ "$(id -u)" = 0 ] || sudo_=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo_ apt-get update -q
$sudo_ apt-get install -y -q --no-install-recommends "${missing[@]}"
