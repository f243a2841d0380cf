#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program: Brindle (the default) or Quillet.
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-Brindle}"
bash scripts/build.sh
exec "build/bin/$program"
