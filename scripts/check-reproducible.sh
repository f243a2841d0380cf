#!/usr/bin/env bash
# Builds the Debian package twice with scripts/package.sh, in two folders of different names, and
# compares the two: any byte that differs fails the script, naming the files inside that differ.
# Needs what package.sh needs; .ci/run ends with it.
set -euo pipefail
cd "$(dirname "$0")/.."
for run in 1 2; do
  PACKAGE_DIR=build-reproducible-$run bash scripts/package.sh >/dev/null
done
first=$(ls build-reproducible-1/brindle_*.deb) second=$(ls build-reproducible-2/brindle_*.deb)
if cmp -s "$first" "$second"; then
  echo "check-reproducible: the two builds made the same package ($(sha256sum <"$first" | cut -c1-16))"
  exit 0
fi
echo "check-reproducible: the two packages differ"
for deb in "$first" "$second"; do
  mkdir -p "${deb%/*}/unpacked" && dpkg-deb -R "$deb" "${deb%/*}/unpacked"
done
diff -r build-reproducible-1/unpacked build-reproducible-2/unpacked | head -n 20 || true
exit 1
