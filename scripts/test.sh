#!/usr/bin/env bash
# Builds everything and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once with clang and libc++,
# and the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/debian-packages.sh
need_packages test

# Wine takes its code pages from the locale: a Russian one gives ANSI 1251 and
# OEM 866, English 1252 and 437, Polish 1250 and 852. The CJK ones draw
# Cyrillic letters two cells wide.
locales=("ru_RU UTF-8 ru_RU.utf8" "en_US UTF-8 en_US.utf8" "pl_PL UTF-8 pl_PL.utf8"
  "ja_JP EUC-JP ja_JP.eucjp" "zh_CN GB18030 zh_CN.gb18030")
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

# Build steps and test results one short line each, to fit 80 columns: ctest
# pads every result to its longest test name, and repeats a case's name. A
# result comes first; a name too long loses its middle.
fit() {
  awk '
    function shorten(line) {
      return length(line) <= 80 ? line : substr(line, 1, 38) "..." substr(line, length(line) - 38)
    }
    match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) {
      count = $1
      rest = substr($0, RLENGTH + 1)
      sub(/  +# GetParam\(\) = [^ ]+/, "", rest)
      name = rest
      sub(/ .*/, "", name)
      result = rest
      sub(/^[^ ]+ \.* */, "", result)
      gsub(/ +/, " ", result)
      sub(/ sec$/, " s", result)
      print shorten(count " " result " " name)
      fflush()
      next
    }
    /^ +Start +[0-9]+: / { next }
    /^g?make(\[[0-9]+\])?: / { print shorten($0); fflush(); next }
    /^\[ *[0-9]+%\]/ || /^\t *[0-9]+ - / {
      sub(/^\t */, "  ")
      sub(/  +# GetParam\(\) = [^ ]+/, "")
      print shorten($0)
      fflush()
      next
    }
    { print; fflush() }
  '
}

declare -A what=(
  [dev]="GCC, optimised"
  [asan]="AddressSanitizer and UndefinedBehaviorSanitizer"
  [clang]="clang with libc++"
  [windows]="cross-built with mingw-w64, run under wine"
)
# The sources as clang-format lays them out, before anything is built.
echo "== clang-format: checking the layout of the sources"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

for preset in dev asan clang windows; do
  echo "== $preset (${what[$preset]}): building build/$preset"
  # Warnings as errors: the tree builds clean with every compiler here.
  cmake --preset "$preset" -DRAIN_WERROR=ON >/dev/null
  cmake --build --preset "$preset" | fit
  echo "== $preset (${what[$preset]}): testing"
  ctest --preset "$preset" | fit
done
