#!/usr/bin/env bash
# Builds everything and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ pkg-config googletest libgtest-dev libvterm-dev tmux locales
  g++-mingw-w64-x86-64 wine wine64)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "The tests need these Debian packages: ${missing[*]}" >&2
    echo "Install them (sudo apt-get install ${missing[*]}) or run this script as root." >&2
    exit 1
  fi
fi

# Wine takes its code pages from the locale: a Russian one gives ANSI 1251 and OEM 866.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  if [[ $(id -u) -eq 0 ]]; then
    localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
  else
    echo "The Windows tests need the ru_RU.UTF-8 locale: sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8" >&2
    exit 1
  fi
fi

for preset in dev asan windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
