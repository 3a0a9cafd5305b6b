# Shared by the scripts in this folder: installs what a fresh Debian 12 machine lacks.

# The packages each kind of build needs.
build_packages=(cmake ninja-build g++ pkg-config libutf8proc-dev libxxhash-dev)
test_packages=("${build_packages[@]}" googletest libgtest-dev libvterm-dev fusefat dosfstools
  e2fsprogs dpkg-dev file groff-base lintian clang-format clang-tidy clang libclang-rt-14-dev
  python3-pyte python3-wcwidth)

# Installs the named Debian packages that are not installed yet, as root or through sudo.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}" >&2
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
}

project_root() {
  cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd
}
