#!/usr/bin/env bash
# check_source_lists.sh SOURCE: every source file of the tree (C++, C, Qt resource lists) is named
# in the CMakeLists.txt of its folder or of a folder above it, so a file added to the tree but
# not to a list is found here rather than by a link error, or never.
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r -d '' file; do
  name=$(basename "$file") folder=$(dirname "$file") found=
  while :; do
    if [ -f "$folder/CMakeLists.txt" ] && grep -qE "(^|[[:space:]/(])${name//./\\.}([[:space:])]|$)" "$folder/CMakeLists.txt"; then
      found=1
      break
    fi
    [ "$folder" = . ] && break
    folder=$(dirname "$folder")
  done
  [ -n "$found" ] || { echo "not in any CMakeLists.txt: ${file#./}"; missing=$((missing + 1)); }
done < <(find ./platform ./brindle ./quillet ./message_component ./desktop ./tests ./bench \
           -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.qrc' \) -print0)
[ "$missing" = 0 ] || exit 1
echo "every source file is in a list"
