#!/usr/bin/env bash
# Builds everything and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once with clang and libc++,
# and the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# The presets to build and test, all of them unless told (PRESETS="dev asan").
presets=(${PRESETS:-dev asan clang windows})

source scripts/debian-packages.sh
# Wine takes its code pages from the locale: a Russian one gives ANSI 1251 and
# OEM 866, English 1252 and 437, Polish 1250 and 852. The CJK ones draw
# Cyrillic letters two cells wide.
locales=("ru_RU UTF-8 ru_RU.utf8" "en_US UTF-8 en_US.utf8" "pl_PL UTF-8 pl_PL.utf8"
  "ja_JP EUC-JP ja_JP.eucjp" "zh_CN GB18030 zh_CN.gb18030")
missing_locales=()
for entry in "${locales[@]}"; do
  read -r language codeset name <<<"$entry"
  locale -a 2>/dev/null | grep -qix "$name" || missing_locales+=("$language $codeset")
done
# Not root: everything missing is named at once, with one command for it all.
if [[ $(id -u) -ne 0 ]]; then
  missing_packages=($(missing_packages test))
  if ((${#missing_packages[@]} + ${#missing_locales[@]} > 0)); then
    fix=()
    ((${#missing_packages[@]} == 0)) || fix+=("apt-get update" "apt-get install ${missing_packages[*]}")
    ((${#missing_packages[@]} == 0)) || echo "The tests need these Debian packages: ${missing_packages[*]}" >&2
    for entry in "${missing_locales[@]}"; do
      read -r language codeset <<<"$entry"
      echo "The tests need the $language.$codeset locale." >&2
      fix+=("localedef -i $language -f $codeset $language.$codeset")
    done
    (IFS=';'; echo "Make them all, then run this again: sudo sh -c '${fix[*]}'" | sed 's/;/ \&\& /g') >&2
    echo "Or run this as root, which makes them itself." >&2
    exit 1
  fi
fi
need_packages test
for entry in "${missing_locales[@]}"; do
  read -r language codeset <<<"$entry"
  localedef -i "$language" -f "$codeset" "$language.$codeset"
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
# The sources as clang-format lays them out, before anything is built: those
# git keeps, or in a tree without git (a release tarball) every one of them.
echo "== clang-format: checking the layout of the sources"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.hpp'
else
  find src tests bench -name '*.cpp' -print0 -o -name '*.hpp' -print0
fi | xargs -0 clang-format --dry-run --Werror

# Every preset is tested even when one fails; the last line sums them all up.
summary=() passed=0 failed=0
for preset in "${presets[@]}"; do
  echo "== $preset (${what[$preset]}): building build/$preset"
  # Warnings as errors: the tree builds clean with every compiler here.
  cmake --preset "$preset" -DRAIN_WERROR=ON >/dev/null
  cmake --build --preset "$preset" | fit
  echo "== $preset (${what[$preset]}): testing"
  log=$(mktemp)
  ctest --preset "$preset" | tee "$log" | fit || true
  # "100% tests passed, 0 tests failed out of 136"
  read -r failures total < <(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$log")
  rm -f "$log"
  if [[ -z ${total-} ]]; then
    failures=1 total=0
    echo "== $preset: ctest ran no tests" >&2
  fi
  summary+=("$preset $((total - failures))/$total")
  passed=$((passed + total - failures)) failed=$((failed + failures))
  unset total
done
echo "== $(IFS=,; echo "${summary[*]}" | sed 's/,/, /g'): $passed passed, $failed failed"
((failed == 0))
