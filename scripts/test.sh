#!/usr/bin/env bash
# Builds everything and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once with clang and libc++,
# and the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/debian-packages.sh
need_packages test

# Wine takes its code pages from the locale: a Russian one gives ANSI 1251 and
# OEM 866. The CJK ones draw Cyrillic letters two cells wide.
locales=("ru_RU UTF-8 ru_RU.utf8" "ja_JP EUC-JP ja_JP.eucjp" "zh_CN GB18030 zh_CN.gb18030")
for entry in "${locales[@]}"; do
  read -r language codeset name <<<"$entry"
  locale -a 2>/dev/null | grep -qix "$name" && continue
  if [[ $(id -u) -eq 0 ]]; then
    localedef -i "$language" -f "$codeset" "$language.$codeset"
  else
    echo "The tests need the $language.$codeset locale: sudo localedef -i $language -f $codeset $language.$codeset" >&2
    exit 1
  fi
done

for preset in dev asan clang windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
