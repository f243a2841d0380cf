#!/usr/bin/env bash
# Cross-builds the Qt-free component layer with the sample and the test component for one Windows
# target (MinGW-w64) and checks each library's export table: exactly the plain entry point names,
# none decorated (DllGetClassObject@12) and none of the runtime's. Also checks that each needs
# only the system's own libraries, so it loads on a machine without MinGW.
# Usage: check_windows_exports.sh TRIPLET SOURCE_DIR BUILD_DIR [CMAKE]
set -euo pipefail
triplet=$1 source=$2 build=$3 cmake=${4:-cmake}

"$cmake" -S "$source" -B "$build" -G Ninja -Wno-dev -DCOMPONENTS_ONLY=ON -DMINGW_TRIPLET="$triplet" \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$build" --parallel 2 --target message_component test_component

status=0
check() { # LIBRARY EXPECTED-EXPORTS...
  local library=$build/bin/$1
  shift
  local dump exports imports
  dump=$("$triplet-objdump" -p "$library")
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
  if [ "$exports" != "$(printf '%s\n' "$@")" ]; then
    echo "FAIL $triplet $(basename "$library") exports:"; echo "${exports:-(none)}"; echo "expected:"; printf '%s\n' "$@"
    status=1
  else
    echo "ok   $triplet $(basename "$library") exports: $*"
  fi
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
  if grep -qvxE 'kernel32\.dll|user32\.dll|advapi32\.dll|oleaut32\.dll|msvcrt\.dll' <<<"$imports"; then
    echo "FAIL $triplet $(basename "$library") needs a library beside the system's:"; echo "$imports"
    status=1
  fi
}
check MessageComponent.dll DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer
check test_component.dll DllCanUnloadNow DllGetClassObject
exit $status
