#!/usr/bin/env bash
# Builds an optimised tree the way a packager does (the compiler's defaults, warnings not
# errors, the umask of whoever builds), installs it with `cmake --install` and as the Debian
# package into scratch folders, checks that both give a working wrenix, its manual page and
# its licence, and that lintian finds nothing wrong with the package.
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

version=$(sed -n 's/^project(wrenix VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")

# A group-writable umask must not reach the package's folders.
umask 0002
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

# The page is compressed with neither the name nor the time of the file it came from, so
# that two builds give the same bytes: gzip's flag byte and four time bytes are all zero.
check_manual() {
  local page=$1
  [ -f "$page" ] || fail "no manual page at $page"
  gzip -t "$page" || fail "$page is not gzip-compressed"
  [ "$(od -An -tx1 -j3 -N5 "$page" | tr -d ' ')" = 0000000000 ] ||
    fail "$page records a file name or time stamp"
  local text
  text=$(gzip -dc "$page")
  grep -q '^\.SH DIAGNOSTICS' <<<"$text" || fail "$page has no DIAGNOSTICS"
  # Rendered as man shows it in an 80-column terminal: groff warns of a table or a line too
  # wide, and the footer names the version.
  local warnings
  warnings=$(groff -ww -man -t -Tutf8 -rLL=80n -P-cbou <<<"$text" 2>&1 >"$work/page.txt")
  [ -z "$warnings" ] || fail "groff warns about $page at 80 columns: $warnings"
  tail -n 1 "$work/page.txt" | grep -q "^wrenix $version " ||
    fail "the footer of $page does not name version $version: $(tail -n 1 "$work/page.txt")"
}

check_licence() {
  local copyright=$1
  [ -f "$copyright" ] || fail "no copyright file at $copyright"
  grep -q '^License: Expat$' "$copyright" || fail "$copyright names no licence"
  grep -q '^ Permission is hereby granted' "$copyright" || fail "$copyright lacks the licence text"
}

# cmake --install
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
check_usage "$work/prefix/bin/wrenix"
check_manual "$work/prefix/share/man/man1/wrenix.1.gz"
check_licence "$work/prefix/share/doc/wrenix/copyright"

# The Debian package
(cd "$work/build" && cpack >/dev/null)
deb=$(ls "$work"/build/wrenix_*_amd64.deb)
[ "$(basename "$deb")" = "wrenix_${version}_amd64.deb" ] || fail "unexpected package name $deb"
dpkg-deb -I "$deb" | grep -E '^ Depends:.*libutf8proc' >/dev/null ||
  fail "the package does not depend on utf8proc: $(dpkg-deb -I "$deb" | grep Depends)"
dpkg-deb -I "$deb" | grep -E '^ Depends:.*libxxhash' >/dev/null ||
  fail "the package does not depend on xxhash: $(dpkg-deb -I "$deb" | grep Depends)"
dpkg -x "$deb" "$work/root"
check_usage "$work/root/usr/bin/wrenix"
check_manual "$work/root/usr/share/man/man1/wrenix.1.gz"
check_licence "$work/root/usr/share/doc/wrenix/copyright"
gzip -dc "$work/root/usr/share/doc/wrenix/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's latest entry is $changelog_version, the project is $version"
# Errors and warnings fail; notes for information only do not.
status=0
report=$(lintian --no-cfg --fail-on error,warning "$deb" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "lintian objects to $(basename "$deb"): $report"
echo "package and install checks passed"
