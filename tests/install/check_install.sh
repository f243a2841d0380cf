#!/usr/bin/env bash
# check_install.sh CHECK BUILD SOURCE BINDIR LIBDIR DATADIR: installs the build folder BUILD into
# a temporary prefix (BINDIR, LIBDIR and DATADIR are the install folders relative to it, LIBDIR
# the sample component's) and checks what a user gets. CHECK is one of
#   layout    every file in its place (installed with umask 000, and still writable by no one
#             but the owner), the desktop entries and the AppStream data valid, the icons at
#             their sizes, no folder of SOURCE or BUILD named in any installed file, every
#             library found, Brindle's window opening from its installed module while Brindle
#             itself links Qt Core alone, and the installed registration naming the installed
#             component
#   version   the installed Brindle's --version; exits 77 (skipped) while Brindle ignores or
#             rejects the option
#   package   the Debian package made by CPack: its name, section, maintainer, description, the
#             library dependencies found for it and the packages debian/control names beside them
set -euo pipefail
check=$1 build=$2 source=$3 bindir=$4 libdir=$5 datadir=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$(realpath "$work")/prefix
home=$work/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Runs an installed program with a private home and settings folder, headless.
run_installed() {
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
      QT_QPA_PLATFORM=offscreen "$@"
}

ids=(io.github.brindle.Brindle io.github.brindle.Quillet)

check_files() {
  local files=("$bindir/Brindle" "$libdir/BrindleWindow.so" "$bindir/Quillet" "$libdir/RegisterMessageComponent"
               "$libdir/MessageComponent.so" "$datadir/brindle/Brindle.html"
               "$datadir/metainfo/io.github.brindle.Brindle.metainfo.xml"
               "$datadir/mime/packages/io.github.brindle.Brindle-search.xml"
               "$datadir/doc/brindle/copyright" "$datadir/doc/brindle/changelog.gz")
  local page
  for page in Brindle Quillet RegisterMessageComponent; do
    files+=("$datadir/man/man1/$page.1.gz")
  done
  for id in "${ids[@]}"; do
    files+=("$datadir/applications/$id.desktop" "$datadir/icons/hicolor/scalable/apps/$id.svg")
  done
  for f in "${files[@]}"; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
  done
  for f in "$bindir"/{Brindle,Quillet} "$libdir/RegisterMessageComponent"; do
    [ -x "$prefix/$f" ] || fail "$f is not executable"
  done
  # The lower-case names link to the programs and their pages; the tool of the sample is no command.
  for program in Brindle Quillet; do
    local name=${program,,}
    [ "$(readlink "$prefix/$bindir/$name")" = "$program" ] || fail "$bindir/$name does not link to $program"
    [ "$(readlink "$prefix/$datadir/man/man1/$name.1.gz")" = "$program.1.gz" ] \
      || fail "$name.1.gz does not link to $program.1.gz"
  done
  [ ! -e "$prefix/$bindir/RegisterMessageComponent" ] || fail "RegisterMessageComponent is installed in $bindir"
  local open
  open=$(find "$prefix" -perm /022 ! -type l -printf '%M %P\n')
  [ -z "$open" ] || fail "installed with umask 000, these are writable by others: $open"
  local page
  for page in "$prefix/$datadir"/man/man1/*.1.gz; do
    local said
    said=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1) || fail "groff cannot read ${page##*/}"
    [ -z "$said" ] || fail "groff warns on ${page##*/}: $said"
  done
  for id in "${ids[@]}"; do
    for size in 16 32 48 64 128 256; do
      local png="$datadir/icons/hicolor/${size}x${size}/apps/$id.png"
      file -b "$prefix/$png" 2>/dev/null | grep -q "^PNG image data, $size x $size," \
        || fail "$png is no PNG of $size x $size pixels"
    done
  done
}

check_metadata() {
  for id in "${ids[@]}"; do
    local entry="$prefix/$datadir/applications/$id.desktop" said
    said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $id.desktop failed"
    [ -z "$said" ] || fail "desktop-file-validate $id.desktop: $said"
  done
  local brindle_entry="$prefix/$datadir/applications/io.github.brindle.Brindle.desktop"
  grep -qx 'Exec=Brindle %F' "$brindle_entry" || fail "Brindle's desktop entry does not pass the chosen folders"
  # Brindle is offered for folders by its action, never claimed as their handler: a desktop
  # without a file manager would open every folder in it. It opens its own saved searches.
  grep -qx 'MimeType=application/x-brindle-search;' "$brindle_entry" \
    || fail "Brindle's desktop entry claims other types than its saved searches': $(grep '^MimeType=' "$brindle_entry")"
  grep -qx 'Actions=find-files-here;' "$brindle_entry" || fail "Brindle's desktop entry lacks Find Files Here"
  grep -qF '<project_license>MIT-0</project_license>' "$prefix/$datadir/metainfo/io.github.brindle.Brindle.metainfo.xml" \
    || fail "the metainfo does not name the licence MIT-0"
  grep -qx 'License: MIT-0' "$prefix/$datadir/doc/brindle/copyright" || fail "the copyright does not name MIT-0"
  # The saved searches' type: its glob registered, and the entry opening it.
  local mime="$prefix/$datadir/mime/packages/io.github.brindle.Brindle-search.xml" mimedb
  xmllint --noout "$mime" || fail "the saved search type's XML is not well formed"
  grep -q '<glob pattern="\*\.brindle-search"/>' "$mime" || fail "the saved search type has no *.brindle-search glob"
  mimedb=$(mktemp -d)
  mkdir -p "$mimedb/packages" && cp "$mime" "$mimedb/packages/"
  update-mime-database "$mimedb" || fail "update-mime-database rejects the saved search type"
  grep -q '^application/x-brindle-search:\*\.brindle-search$' "$mimedb/globs" \
    || fail "the shared MIME database does not map *.brindle-search to application/x-brindle-search"
  rm -rf "$mimedb"
  appstreamcli validate --no-net "$prefix/$datadir/metainfo/io.github.brindle.Brindle.metainfo.xml" \
    || fail "appstreamcli validate rejects the metainfo"
}

check_self_contained() {
  local named
  named=$(grep -rlF -e "$source" -e "$build" "$prefix" || true)
  [ -z "$named" ] || fail "installed files name the build machine's folders: $named"
  while IFS= read -r -d '' f; do
    file -b "$f" | grep -q '^ELF' || continue
    local paths
    paths=$(readelf -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
    [ -z "$paths" ] || [[ $paths == '$ORIGIN'* ]] || fail "${f#"$prefix/"} searches libraries in $paths"
    ! ldd "$f" | grep 'not found' || fail "${f#"$prefix/"} misses libraries"
  done < <(find "$prefix" -type f -print0)
}

# Brindle answers its command line with Qt Core alone, and finds its window's module where it
# was installed: the window opens (and runs on until the timeout ends it).
check_window_module() {
  local needed
  needed=$(readelf -d "$prefix/$bindir/Brindle" | sed -n 's/.*(NEEDED).*\[\(libQt6[A-Za-z]*\).*/\1/p' | tr '\n' ' ')
  [ "$needed" = "libQt6Core " ] || fail "Brindle itself links these Qt libraries: $needed"
  local said status=0
  said=$(run_installed timeout 2 "$prefix/$bindir/Brindle" 2>&1) || status=$?
  [ "$status" = 124 ] || fail "the installed Brindle's window did not open: it exited $status and said: $said"
}

check_registration() {
  run_installed "$prefix/$libdir/RegisterMessageComponent" >/dev/null \
    || fail "the installed RegisterMessageComponent failed"
  local registry="$home/.config/registry/user.reg"
  grep -qF "@=\"$prefix/$libdir/MessageComponent.so\"" "$registry" 2>/dev/null \
    || fail "the registration does not name the installed component: $(cat "$registry" 2>/dev/null)"
}

# The installed Brindle answers --version with a line "Brindle VERSION" and ends. Running on
# instead (the option ignored) or an "Unknown option" answer mean a Brindle without the option.
check_version() {
  local said status=0
  said=$(run_installed timeout 10 "$prefix/$bindir/Brindle" --version 2>&1) || status=$?
  if [ "$status" = 0 ] && [[ $(head -n 1 <<<"$said") == "Brindle "* ]]; then
    return
  fi
  fail "Brindle --version exited $status and said: $said"
}

check_package() {
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
  local deb
  deb=$(ls "$work"/package/brindle_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { fail "no brindle_*.deb made"; return; }
  local field
  for field in Package Version Section Maintainer Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
  done
  [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the package's section is not utils"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  # What no linked library pulls in: the platform plugins, and the face the fixed layouts are
  # measured in (in another, labels are cut off).
  for library in libc6 libqt6core6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins fonts-liberation; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  [ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] || fail "the package does not recommend xdg-utils"
  local contents
  contents=$(dpkg-deb -c "$deb")
  grep -q '\./usr/bin/Brindle$' <<<"$contents" || fail "the package has no /usr/bin/Brindle"
  grep -q '\./usr/bin/brindle -> Brindle$' <<<"$contents" || fail "the package has no /usr/bin/brindle link"
}

if [ "$check" = package ]; then
  check_package
else
  (umask 000 && cmake --install "$build" --prefix "$prefix") >"$work/install.log" || { cat "$work/install.log"; exit 1; }
  case $check in
    layout) check_files; check_metadata; check_self_contained; check_window_module; check_registration ;;
    version) check_version ;;
    *) echo "unknown check $check"; exit 2 ;;
  esac
fi
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "install check $check: passed"
