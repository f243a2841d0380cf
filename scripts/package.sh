#!/usr/bin/env bash
# Installs what is missing, builds for the prefix /usr and makes the Debian package
# build/brindle_VERSION_ARCH.deb with CPack, then checks it with lintian (installed when missing):
# any error fails the script. Install it with `apt install ./build/brindle_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DCMAKE_INSTALL_PREFIX=/usr
rm -f build/brindle_*.deb
(cd build && cpack -G DEB)

if ! command -v lintian >/dev/null; then
  sudo_=
  [ "$(id -u)" = 0 ] || sudo_=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo_ apt-get update -q
  $sudo_ apt-get install -y -q --no-install-recommends lintian
fi
lintian --fail-on error build/brindle_*.deb
