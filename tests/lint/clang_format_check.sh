#!/usr/bin/env bash
# Fails when a C++ file in the tree is not laid out as .clang-format says.
set -euo pipefail
clang_format=$1
git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 "$clang_format" --dry-run --Werror
