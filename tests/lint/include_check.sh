#!/usr/bin/env bash
# Holds the code to the table of links in docs/style.md: a file in src/FOLDER/ (or src/NAME.cpp,
# row NAME) includes headers of its own folder and of the folders its row names, and nothing
# else of ours; every edge the table names is used; each library links exactly the folders of
# its row, PUBLIC where one of its headers includes the folder and PRIVATE otherwise. A test
# in tests/FOLDER/ includes what FOLDER may, besides the tests' own helpers.
# Usage: include_check.sh LINKS_FILE, from the project root. LINKS_FILE has one line per
# target and linked library: "TARGET public|private LIBRARY", as the build sees them.
set -euo pipefail
shopt -s nullglob
links_file=$1
table_file=docs/style.md

failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

# The words in backquotes in a table cell.
quoted_words() {
  # shellcheck disable=SC2016 # the backquotes are the markdown's, not the shell's
  grep -o '`[^`]*`' <<<"$1" | tr -d '`' || true
}

# Each row of the table: allowed[FOLDER]=" DEPENDENCY ... ".
declare -A allowed=()
rows=$(awk '/^\| *Folder *\| *Includes and links *\|/ { inside = 1; next }
            inside && !/^\|/ { exit }
            inside && !/^\|[-: |]*$/ { print }' "$table_file")
while IFS='|' read -r _ folder_cell dependencies_cell _; do
  folder=$(quoted_words "$folder_cell" | head -n 1)
  [ -n "$folder" ] || continue
  allowed[$folder]=" $(quoted_words "$dependencies_cell" | tr '\n' ' ')"
done <<<"$rows"
if [ ${#allowed[@]} -eq 0 ]; then
  echo "$table_file has no table of links (| Folder | Includes and links | ...)" >&2
  exit 1
fi

for folder in "${!allowed[@]}"; do
  [ -d "src/$folder" ] || [ -f "src/$folder.cpp" ] ||
    fail "$table_file: row $folder names neither src/$folder/ nor src/$folder.cpp"
  for dependency in ${allowed[$folder]}; do
    [ -n "${allowed[$dependency]+set}" ] || fail "$table_file: $folder names $dependency, which has no row"
  done
done
for path in src/*/ src/*.cpp; do
  folder=$(basename "$path" .cpp)
  [ -n "${allowed[$folder]+set}" ] || fail "$table_file: src/$folder has no row in the table of links"
done

# The folder of every quoted "folder/..." include in a file, one a line.
included_folders() {
  sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"/]+)\/[^"]*".*/\1/p' "$1"
}

# used[FOLDER DEPENDENCY] is set once src/FOLDER includes DEPENDENCY; public[...] once a
# header does.
declare -A used=() public=()
while IFS= read -r file; do
  folder=${file#src/}
  folder=${folder%%/*}
  folder=${folder%.cpp}
  [ -n "${allowed[$folder]+set}" ] || continue
  while IFS= read -r included; do
    [ "$included" != "$folder" ] || continue
    if [[ "${allowed[$folder]}" != *" $included "* ]]; then
      fail "$file includes $included/, which the row of $folder in $table_file does not name"
      continue
    fi
    used["$folder $included"]=1
    [[ "$file" != *.hpp ]] || public["$folder $included"]=1
  done < <(included_folders "$file")
done < <(find src -name '*.cpp' -o -name '*.hpp' | sort)

for folder in "${!allowed[@]}"; do
  for dependency in ${allowed[$folder]}; do
    [ -n "${used["$folder $dependency"]+set}" ] ||
      fail "$table_file lets $folder include $dependency, but nothing in src/$folder does"
  done
done

# A test in tests/FOLDER/ sees what src/FOLDER sees; a path that names a file in tests/ is
# one of the tests' own helpers.
while IFS= read -r file; do
  folder=${file#tests/}
  folder=${folder%%/*}
  [ -n "${allowed[$folder]+set}" ] || continue
  while IFS= read -r include; do
    included=${include%%/*}
    if [ "$included" != "$folder" ] && [ ! -e "tests/$include" ] &&
      [[ "${allowed[$folder]}" != *" $included "* ]]; then
      fail "$file includes $included/, which the row of $folder in $table_file does not name"
    fi
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+\/[^"]*)".*/\1/p' "$file")
done < <(find tests -name '*.cpp' -o -name '*.hpp' | sort)

# The links, target by target: wrenix_FOLDER for a folder, NAME for src/NAME.cpp.
declare -A linked=()
while read -r target visibility library; do
  folder=${target#wrenix_}
  dependency=${library#wrenix_}
  if [ -n "${allowed[$folder]+set}" ] && [ "$library" != "$dependency" ] &&
    [ -n "${allowed[$dependency]+set}" ]; then
    linked["$folder $dependency"]=$visibility
  fi
done <"$links_file"

for folder in "${!allowed[@]}"; do
  for dependency in ${allowed[$folder]}; do
    visibility=${linked["$folder $dependency"]:-}
    wanted="private (no header of $folder includes it)"
    [ -z "${public["$folder $dependency"]+set}" ] || wanted="public (a header of $folder includes it)"
    if [ -z "$visibility" ]; then
      fail "$folder includes $dependency/ but does not link it"
    elif [ "$visibility" != "${wanted%% *}" ]; then
      fail "$folder links $dependency $visibility; it should be $wanted"
    fi
  done
done
for edge in "${!linked[@]}"; do
  read -r folder dependency <<<"$edge"
  [[ "${allowed[$folder]}" == *" $dependency "* ]] ||
    fail "$folder links $dependency, which its row in $table_file does not name"
done

[ "$failures" -eq 0 ] || exit 1
