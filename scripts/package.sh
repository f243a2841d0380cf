#!/usr/bin/env bash
# Builds the Debian package from debian/ as Debian's own tools do (dpkg-buildpackage, with its
# hardening flags and build dependencies), in a folder of its own: the tracked files are copied to
# ${PACKAGE_DIR:-build-package}/brindle-VERSION/ and the package lands beside that copy, as
# build-package/brindle_VERSION_ARCH.deb. The developer's build/ is never touched. The dates in
# the package are the last commit's (SOURCE_DATE_EPOCH), so two runs give the same bytes. JOBS
# compilers run at once (all cores when unset). Then
# lintian checks it: any error or warning fails the script (a folder of another mode than
# 0755, say). Install it with
# `apt install ./build-package/brindle_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${PACKAGE_DIR:-build-package}

sudo_=
[ "$(id -u)" = 0 ] || sudo_=sudo
need=()
for p in dpkg-dev debhelper lintian git; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
export DEBIAN_FRONTEND=noninteractive
if [ ${#need[@]} -gt 0 ]; then
  $sudo_ apt-get update -q
  $sudo_ apt-get install -y -q --no-install-recommends "${need[@]}"
fi
# The build dependencies debian/control names.
dpkg-checkbuilddeps >/dev/null 2>&1 || $sudo_ apt-get build-dep -y -q --no-install-recommends ./

version=$(dpkg-parsechangelog -S Version)
rm -rf "$out"
mkdir -p "$out/brindle-$version"
git ls-files -z | xargs -0 cp --parents -t "$out/brindle-$version"
if git rev-parse -q --verify HEAD >/dev/null; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
export DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}"
(cd "$out/brindle-$version" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 \
  || { tail -n 40 "$out/build.log"; exit 1; }

lintian --fail-on error,warning --tag-display-limit 0 "$out"/brindle_*.changes
ls "$out"/brindle_*.deb
