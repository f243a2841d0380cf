#!/usr/bin/env bash
# Proves that the test command passes on a brand-new minimal Debian 12: makes one with mmdebstrap
# from this machine's Debian mirror, clones the current main (or the branch the first argument
# names) into it, runs `bash .ci/run` inside with JOBS passed on when set, prints the time it took
# on the clock and of the processor and, for each test run, the counts of passed, failed and
# skipped tests with the names of those skipped or failed, and removes it all however it ends,
# keeping the whole log as build-fresh/ci.log.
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

echo "check-fresh: making a minimal Debian 12 from $mirror"
$sudo_ mmdebstrap --variant=apt --include=ca-certificates,git bookworm "$root" "$mirror" >"$work/mmdebstrap.log" 2>&1 \
  || { tail -n 30 "$work/mmdebstrap.log"; exit 1; }

$sudo_ git clone -q --branch "$branch" "file://$repo" "$root/src"
# The chroot's / made a mount point (a bind mount of itself), as a real system's is: the dead-mount
# test makes the mounts of its own namespace private from / down, which needs one.
$sudo_ mount --bind "$root" "$root"
$sudo_ mount --make-private "$root"
mounted+=("$root")
for fs in proc sys dev; do
  $sudo_ mount --rbind "/$fs" "$root/$fs"
  $sudo_ mount --make-rslave "$root/$fs"
  mounted+=("$root/$fs")
done
$sudo_ cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

jobs=()
[ -z "${JOBS:-}" ] || jobs=("JOBS=$JOBS")
status=0
# The time on the clock and the processor time of everything it ran, to judge it against a
# smaller machine's.
TIMEFORMAT="check-fresh: .ci/run took %0R s, using %0U s of user and %0S s of system processor time"
time $sudo_ chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI=true "${jobs[@]}" \
  bash -c 'cd /src && bash .ci/run' >"$work/ci.log" 2>&1 || status=$?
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

[ "$status" = 0 ] || tail -n 40 "$work/ci.log"
exit "$status"
