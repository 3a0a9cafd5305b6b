#!/usr/bin/env bash
# Runs the .clang-tidy checks over every source and test file of the build.
# Usage: clang_tidy_check.sh RUN_CLANG_TIDY BUILD_DIR
set -uo pipefail
run_clang_tidy=$1
build_dir=$2
output=$("$run_clang_tidy" -quiet -p "$build_dir" -j "$(nproc)" "$PWD/(src|tests|bench|fuzz)/" 2>&1)
status=$?
# Keep the findings, drop clang-tidy's per-file tallies.
printf '%s\n' "$output" |
  grep -v -E 'warnings? (and [0-9]+ errors? )?generated|^Suppressed [0-9]+ warnings|^Use -header-filter'
# clang-tidy reports a .clang-tidy it cannot read and then runs without it, with success.
if grep -q -E '\.clang-tidy:[0-9]+:[0-9]+: error' <<<"$output"; then
  status=1
fi
exit $status
