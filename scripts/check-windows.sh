#!/usr/bin/env bash
# Proves the component layer against a real Windows COM runtime (Wine's), for 64- and 32-bit:
# installs MinGW-w64, Wine (both bitnesses) and a virtual X server when missing, cross-builds the
# Qt-free layer, the sample component (with the system's box), and clients and a component written
# against the system's headers; then, in a fresh Wine prefix, for each bitness:
#   - registers the sample with the system's regsvr32 (its own DllRegisterServer) and checks the
#     keys, and copies them where Wine's runtime looks for classes (HKLM\Software\Classes);
#   - in a single- and a multi-threaded apartment: the ProgID, CoCreateInstance, early- and
#     late-bound ShowMessage (BOX_CALLS each; every call opens a box, which the client closes),
#     a script host's call with a variable by reference, and numbers shown as the system writes them;
#   - the other direction: this layer as the client of a component built against the system's
#     headers, CALLS early- and late-bound calls, freeing what the component allocated;
#   - unregisters (DllUnregisterServer) and checks the keys are gone.
# Prints a summary and removes the prefix, the build and the X server however it ends. Needs root
# (or sudo) for the packages; not part of .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
CALLS=${CALLS:-10000}
BOX_CALLS=${BOX_CALLS:-50}

sudo_=
[ "$(id -u)" = 0 ] || sudo_=sudo
missing() { for p in "$@"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"; done; }
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_ dpkg --add-architecture i386 # Wine's 32-bit half
  $sudo_ apt-get update -q
fi
need=$(missing cmake ninja-build g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine wine64 wine32:i386 xvfb xauth)
if [ -n "$need" ]; then
  $sudo_ apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -q --no-install-recommends $need
fi

work=$(mktemp -d /tmp/check-windows.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xserver=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

results=()
failed=0
step() { # NAME COMMAND...: runs it, keeps its output, notes the outcome
  local name=$1 log
  shift
  log=$work/step-${#results[@]}.log
  if "$@" >"$log" 2>&1; then
    results+=("ok    $name")
  else
    results+=("FAIL  $name")
    failed=$((failed + 1))
  fi
  tr -d '\r' <"$log" | grep -vE '^[0-9a-f]{4}:(fixme|err)|^X connection' || true
}

for triplet in x86_64-w64-mingw32 i686-w64-mingw32; do
  step "build $triplet" bash -c "cmake -S '$source_dir' -B '$work/build-$triplet' -G Ninja -Wno-dev -DCOMPONENTS_ONLY=ON \
      -DMINGW_TRIPLET=$triplet -DCMAKE_TOOLCHAIN_FILE='$source_dir/cmake/mingw-w64.cmake' -DCMAKE_BUILD_TYPE=Release \
      && cmake --build '$work/build-$triplet' --parallel '${JOBS:-4}'"
done

# A virtual display for the boxes, and a prefix whose crashes end the program at once instead of
# waiting in a debugger.
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xserver=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "check-windows: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
wineboot -i >/dev/null 2>&1
for view in 64 32; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'cmd /c exit' /f \
    /reg:$view >/dev/null 2>&1
done

clsid='{7D785DF5-07C0-11D0-896C-444553540000}'
progid=Corvale.MessageComponent
# Copies the per-user class keys DllRegisterServer wrote to the machine's, in one registry view:
# Wine's runtime reads classes from there only.
copy_to_machine() { # VIEW
  local key file
  for key in "CLSID\\$clsid" "$progid"; do
    file=$work/export.reg
    wine reg export "HKCU\\Software\\Classes\\$key" "$file" /y /reg:"$1" >/dev/null || return 1
    iconv -f UTF-16 -t UTF-8 "$file" | sed 's/^\xEF\xBB\xBF//; s/HKEY_CURRENT_USER\\Software\\Classes/HKEY_LOCAL_MACHINE\\Software\\Classes/' \
      >"$file.machine" && wine reg import "$file.machine" /reg:"$1" >/dev/null || return 1
  done
}
remove_from_machine() { # VIEW
  wine reg delete "HKLM\\Software\\Classes\\CLSID\\$clsid" /f /reg:"$1" >/dev/null 2>&1
  wine reg delete "HKLM\\Software\\Classes\\$progid" /f /reg:"$1" >/dev/null 2>&1
  return 0
}
keys_are() { # VIEW present|absent
  local found=present
  wine reg query "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel /reg:"$1" 2>/dev/null \
    | grep -q Both || found=absent
  wine reg query "HKCU\\Software\\Classes\\$progid\\CLSID" /reg:"$1" 2>/dev/null | grep -qi "$clsid" || found=absent
  [ "$found" = "$2" ]
}

for triplet in x86_64-w64-mingw32 i686-w64-mingw32; do
  view=64 bits=64-bit
  [ "$triplet" = i686-w64-mingw32 ] && view=32 bits=32-bit
  bin=$work/build-$triplet/bin
  [ -f "$bin/system_client.exe" ] || continue
  library=$(winepath -w "$bin/MessageComponent.dll")
  step "$bits regsvr32 MessageComponent.dll (DllRegisterServer)" wine regsvr32 /s "$library"
  step "$bits registered keys with the ProgID" keys_are "$view" present
  step "$bits class copied where Wine looks" copy_to_machine "$view"
  for model in sta mta; do
    step "$bits $model: sample by ProgID, early and late bound ($BOX_CALLS each), by-ref variable, numbers" \
      wine "$bin/system_client.exe" "$model" "$BOX_CALLS"
  done
  step "$bits our layer calling a system-header component ($CALLS early and late bound)" \
    wine "$bin/layer_client.exe" "$(winepath -w "$bin/system_component.dll")" "$CALLS"
  step "$bits regsvr32 /u (DllUnregisterServer)" wine regsvr32 /s /u "$library"
  step "$bits keys removed" keys_are "$view" absent
  remove_from_machine "$view"
done

echo
echo "check-windows summary ($(wine --version 2>/dev/null)):"
printf '  %s\n' "${results[@]}"
echo "check-windows: ${#results[@]} steps, $failed failed"
[ "$failed" = 0 ]
