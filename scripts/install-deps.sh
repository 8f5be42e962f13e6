#!/usr/bin/env bash
# Installs the Debian packages phonesel needs, without their recommendations, skipping those already
# present: with no argument all of them, else the groups named (build, tests, checks, fuzz, bench).
# apt's progress shows on one line of the terminal; its messages stay out of sight unless it fails.
# The scripts that build source this file, install the groups they use and build with the same
# one-line progress.
set -euo pipefail

# The packages by what needs them (the README lists the same groups).
build_packages=(cmake ninja-build g++ pkg-config libncurses-dev) # compiler, build tool, terminfo
test_packages=(
  libgtest-dev libvterm-dev e2fsprogs # unit tests, screen read-back, chattr for read-only files
  groff man-db                        # the manual page: rendering it and its warnings
  dpkg-dev file lintian               # the Debian package: dependency scan, policy check
  chromium librsvg2-bin               # the browser engine and librsvg that draw the README's pictures
  fonts-dejavu-core libpng-dev        # the pictures' monospace font, reading the drawings back
  xfsprogs btrfs-progs dosfstools fusefat # the list on xfs, btrfs and FAT through FUSE
  mosh screen                         # the menu over mosh and through GNU screen
)
check_packages=(clang-tidy clang-format git) # static analysis, formatting, the list of files
fuzz_packages=(clang libclang-rt-14-dev)     # the compiler with the fuzzer and its run-time
bench_packages=(dialog whiptail strace valgrind) # the peer menu programs, the system-call and instruction counts
package_groups=(build tests checks fuzz bench)
# How long installing takes on a minimal system with a fast connection.
build_time="half a minute"
all_time="a few minutes"

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
columns="$(tput cols 2>/dev/null || echo 80)"

# Shows TEXT in place of the previous progress line (carriage return, erase to end of line), cut to
# the terminal's width; "" clears it. Only on a terminal.
progress() {
  if [ -t 1 ]; then printf '\r\033[K%.*s' "$((columns - 1))" "$1"; fi
}

# Clears the progress line, shows the command output in file OUTPUT and MESSAGE, and ends with failure.
fail() { # MESSAGE OUTPUT
  progress ""
  cat "$2" >&2
  echo "${0##*/}: $1" >&2
  exit 1
}

# Shows apt's status lines, read from standard input, as "download 40%: ..." or "install 40%: ...".
show_apt_status() {
  local kind _ percent text
  while IFS=: read -r kind _ percent text; do
    case $kind in
      dlstatus) progress "  download ${percent%.*}%: $text" ;;
      pmstatus) progress "  install ${percent%.*}%: $text" ;;
    esac
  done
}

# Installs PACKAGES with apt-get, its messages added to the log and its status on the progress line.
apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 \
    -o APT::Status-Fd=3 "$@" 3>&1 >>"$log" 2>&1 </dev/null |
    show_apt_status
}

# Succeeds when PACKAGE is installed.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Of the PACKAGES still missing after a failed install, the ones apt's error lines name, or else all.
not_installed() {
  local missing=() p named
  for p; do installed "$p" || missing+=("$p"); done
  named="$(grep -E '^(E|dpkg):' "$log" | tr -s " '\"():," '\n' |
    grep -Fx -f <(printf '%s\n' "${missing[@]}") | sort -u | xargs)" || true
  echo "${named:-${missing[*]}}"
}

# The packages of the groups named (build, tests, checks, fuzz, bench), one a line.
packages_of() { # GROUPS...
  local group
  for group; do
    case $group in
      build) printf '%s\n' "${build_packages[@]}" ;;
      tests) printf '%s\n' "${test_packages[@]}" ;;
      checks) printf '%s\n' "${check_packages[@]}" ;;
      fuzz) printf '%s\n' "${fuzz_packages[@]}" ;;
      bench) printf '%s\n' "${bench_packages[@]}" ;;
      *) echo "${0##*/}: no package group '$group' (groups: ${package_groups[*]})" >&2 && return 2 ;;
    esac
  done
}

# Installs those packages of the GROUPS that are missing, with apt-get, after updating its package
# lists. Only root can: anyone else is told what to install.
install_groups() { # GROUPS...
  local list packages time=$all_time
  list="$(packages_of "$@")"
  mapfile -t packages <<<"$list"
  [ "$*" != build ] || time=$build_time
  install_packages "$time" "${packages[@]}"
}

# Installs those of PACKAGES that are missing, with apt-get, after updating its package lists; TIME
# says how long it takes on a fresh system.
install_packages() { # TIME PACKAGES...
  local time=$1 missing=() p start=$SECONDS plural=s
  for p in "${@:2}"; do installed "$p" || missing+=("$p"); done
  [ "${#missing[@]}" -gt 0 ] || return 0
  [ "${#missing[@]}" -gt 1 ] || plural=""
  if [ "$(id -u)" != 0 ]; then
    echo "${0##*/}: ${#missing[@]} Debian package$plural missing; as root, install them with:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  log="$(mktemp -t phonesel-apt-XXXXXX)"
  progress "  updating the package lists"
  apt-get update >"$log" 2>&1 </dev/null || fail "could not update the package lists (apt's full output: $log)" <(tail -n 15 "$log")
  # What apt will install: the packages missing and those they need, as its dry run counts them.
  local total
  total="$(apt-get -s install --no-install-recommends "${missing[@]}" 2>>"$log" </dev/null | grep -c '^Inst ')" || true
  [ "$total" -gt 0 ] || total=${#missing[@]}
  progress ""
  local needed=""
  [ "$total" -le "${#missing[@]}" ] || needed=" and $((total - ${#missing[@]})) they need"
  echo "Installing ${#missing[@]} Debian package$plural$needed (about $time on a fresh system): ${missing[*]}"
  if ! apt_install "${missing[@]}"; then
    fail "could not install $(not_installed "${missing[@]}") (apt's full output: $log)" <(tail -n 15 "$log")
  fi
  progress ""
  plural=s
  [ "$total" -gt 1 ] || plural=""
  echo "Installed $total package$plural in $((SECONDS - start)) s."
  rm -f "$log"
}

# Configures the build folder DIR with CMake OPTIONS, out of sight.
cmake_configure() { # DIR OPTIONS...
  log="$(mktemp -t phonesel-build-XXXXXX)"
  [ -f "$1/build.ninja" ] || progress "  configuring the build"
  cmake -S "$repo" -B "$1" -G Ninja "${@:2}" >"$log" 2>&1 </dev/null || fail "configuring $1 failed" "$log"
  progress ""
  rm -f "$log"
}

# Shows the build tool's "[n/m] ..." lines, read from standard input, in place; logs every line.
show_build_status() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line == \[*/*\]* ]]; then progress "  $line"; fi
  done
}

# Builds WHAT in the build folder DIR with cmake --build OPTIONS; says so only if anything was built.
cmake_build() { # WHAT DIR OPTIONS...
  local start=$SECONDS status='^\[[0-9]*/[0-9]*\] '
  log="$(mktemp -t phonesel-build-XXXXXX)"
  if ! NINJA_STATUS='[%f/%t] ' cmake --build "${@:2}" 2>&1 </dev/null | show_build_status; then
    fail "building $1 failed" <(grep -v "$status" "$log")
  fi
  progress ""
  if grep -q "$status" "$log"; then echo "Built $1 in $((SECONDS - start)) s."; fi
  rm -f "$log"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ $# -eq 0 ]; then set -- "${package_groups[@]}"; fi
  install_groups "$@"
fi
