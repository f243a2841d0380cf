#!/usr/bin/env bash
# Proves that the test command passes on a brand-new minimal Debian 12, and that the package it
# builds installs on another: makes one with mmdebstrap from this machine's Debian mirror, clones
# the current main (or the branch the first argument names) into it, runs `bash .ci/run` inside
# with JOBS passed on when set, prints the time it took on the clock and of the processor and, for
# each test run, the counts of passed, failed and skipped tests with the names of those skipped or
# failed. Then it installs the package that run built, with what it depends on alone, into a second
# minimal Debian 12 that has built nothing, starts both programs there in a virtual display and
# keeps a picture of each screen as build-fresh/Brindle.png and build-fresh/Quillet.png, to look
# at. It removes the rest however it ends, keeping the whole log as build-fresh/ci.log.
# Needs root (or sudo); not part of .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
branch=${1:-main}

sudo_=
[ "$(id -u)" = 0 ] || sudo_=sudo
if ! command -v mmdebstrap >/dev/null; then
  $sudo_ apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -q --no-install-recommends mmdebstrap
fi

# The first Debian mirror this machine's apt uses (deb822 or one-line form).
mirror=$(grep -rhoE '^(URIs:[[:space:]]*|deb[[:space:]]+)https?://[^[:space:]]+/debian/?([[:space:]]|$)' \
           /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null \
         | grep -oE 'https?://[^[:space:]]+' | grep -v security | head -n1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d /tmp/check-fresh.XXXXXX)
root="$work/root"
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    $sudo_ umount -l "${mounted[i]}" 2>/dev/null || true
  done
  $sudo_ rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# make_root DIR [MMDEBSTRAP OPTION...]: a minimal Debian 12 in DIR.
make_root() {
  $sudo_ mmdebstrap --variant=apt "${@:2}" bookworm "$1" "$mirror" >"$1.log" 2>&1 || { tail -n 30 "$1.log"; exit 1; }
}
# mount_system DIR: this machine's /proc, /sys and /dev, and its name servers, inside DIR.
mount_system() {
  for fs in proc sys dev; do
    $sudo_ mount --rbind "/$fs" "$1/$fs"
    $sudo_ mount --make-rslave "$1/$fs"
    mounted+=("$1/$fs")
  done
  $sudo_ cp /etc/resolv.conf "$1/etc/resolv.conf" 2>/dev/null || true
}
# in_root DIR COMMAND...: COMMAND run as root inside DIR, with a clean environment.
in_root() {
  $sudo_ chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "${@:2}"
}

echo "check-fresh: making a minimal Debian 12 from $mirror"
make_root "$root" --include=ca-certificates,git
$sudo_ git clone -q --branch "$branch" "file://$repo" "$root/src"
# The chroot's / made a mount point (a bind mount of itself), as a real system's is: the dead-mount
# test makes the mounts of its own namespace private from / down, which needs one.
$sudo_ mount --bind "$root" "$root"
$sudo_ mount --make-private "$root"
mounted+=("$root")
mount_system "$root"

jobs=()
[ -z "${JOBS:-}" ] || jobs=("JOBS=$JOBS")
status=0
# The time on the clock and the processor time of everything it ran, to judge it against a
# smaller machine's.
TIMEFORMAT="check-fresh: .ci/run took %0R s, using %0U s of user and %0S s of system processor time"
time in_root "$root" CI=true "${jobs[@]}" bash -c 'cd /src && bash .ci/run' >"$work/ci.log" 2>&1 || status=$?
mkdir -p build-fresh && cp "$work/ci.log" build-fresh/ci.log
echo "check-fresh: .ci/run exited $status"
# ctest's own summary of each run: "N% tests passed, F tests failed out of T", then the lists of
# tests that did not run and that failed.
awk '
  function report() {
    if (total == "") return
    printf "check-fresh: run %d: %d passed, %d failed, %d skipped\n", ++runs, total - failed - nskipped, failed, nskipped
    if (nskipped) printf "  skipped:%s\n", skipped
    if (failed) printf "  failed:%s\n", failures
    total = ""; failed = 0; nskipped = 0; skipped = ""; failures = ""; list = ""
  }
  /tests passed, [0-9]+ tests? failed out of [0-9]+/ {
    report(); failed = $4; total = $NF; next
  }
  /^The following tests did not run:/ { list = "skipped"; next }
  /^The following tests FAILED:/ { list = "failed"; next }
  list != "" && /^\t *[0-9]+ - / {
    name = $3
    if (list == "skipped") { nskipped++; skipped = skipped " " name } else failures = failures " " name
    next
  }
  { list = "" }
  END { report() }
' "$work/ci.log"
[ -n "$(grep -m1 'tests passed' "$work/ci.log")" ] || echo "check-fresh: no test summary in the log"
grep '^check-reproducible:' "$work/ci.log" || true

[ "$status" = 0 ] || { tail -n 40 "$work/ci.log"; exit "$status"; }

echo "check-fresh: installing the package into another minimal Debian 12"
clean="$work/clean"
make_root "$clean"
mount_system "$clean"
$sudo_ cp "$root"/src/build-reproducible-1/brindle_*.deb "$clean/tmp/"
# The display's packages come after the check of what the package pulled in, and bring no font.
in_root "$clean" DEBIAN_FRONTEND=noninteractive bash -c '
  set -e
  apt-get update -q
  apt-get install -y -q --no-install-recommends /tmp/brindle_*.deb
  dpkg-query -W -f="check-fresh: installed \${Package} \${Version}\n" brindle qt6-qpa-plugins fonts-liberation
  echo "check-fresh: $(QT_QPA_PLATFORM=offscreen Brindle --version)"
  apt-get install -y -q --no-install-recommends xvfb imagemagick
  Xvfb :1 -screen 0 1024x768x24 -nolisten tcp -noreset &
  display=$!
  sleep 2
  mkdir -m 700 /tmp/home
  for program in Brindle Quillet; do
    DISPLAY=:1 HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/home "$program" &
    sleep 5
    DISPLAY=:1 import -window root "/tmp/$program.png"
    kill $!
  done
  kill $display
' >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log"; exit 1; }
grep '^check-fresh:' "$work/install.log"
cp "$clean"/tmp/{Brindle,Quillet}.png build-fresh/
echo "check-fresh: pictures of the installed programs in build-fresh/Brindle.png and build-fresh/Quillet.png"
