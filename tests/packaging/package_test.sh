#!/usr/bin/env bash
# Builds an optimised tree, installs it with `cmake --install` and as the Debian package
# into scratch folders, and checks that both give a working wrenix and manual page.
# Usage: package_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWRENIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null

# The installed binary prints the usage message and succeeds when given no file.
check_usage() {
  local binary=$1
  local status=0
  local message
  message=$("$binary" 2>&1 </dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "$binary exited with $status"
  [ "$message" = "Usage: $binary <file_path>" ] || fail "unexpected usage message: $message"
}

check_manual() {
  local page=$1
  [ -f "$page" ] || fail "no manual page at $page"
  local warnings
  warnings=$(groff -ww -man -t -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  grep -q '^\.SH DIAGNOSTICS' "$page" || fail "$page has no DIAGNOSTICS"
  ! grep -q '@VERSION@' "$page" || fail "$page still holds the version placeholder"
}

# cmake --install
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
check_usage "$work/prefix/bin/wrenix"
check_manual "$work/prefix/share/man/man1/wrenix.1"

# The Debian package
(cd "$work/build" && cpack >/dev/null)
deb=$(ls "$work"/build/wrenix_*_amd64.deb)
version=$(sed -n 's/^project(wrenix VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(basename "$deb")" = "wrenix_${version}_amd64.deb" ] || fail "unexpected package name $deb"
dpkg-deb -I "$deb" | grep -E '^ Depends:.*libutf8proc' >/dev/null ||
  fail "the package does not depend on utf8proc: $(dpkg-deb -I "$deb" | grep Depends)"
dpkg -x "$deb" "$work/root"
check_usage "$work/root/usr/bin/wrenix"
check_manual "$work/root/usr/share/man/man1/wrenix.1"
echo "package and install checks passed"
