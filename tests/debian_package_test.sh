#!/usr/bin/env bash
# The Debian package that the README builds, of the release preset's build in
# the source tree SOURCE: its files under /usr, its metadata, and lintian's
# verdict.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

(cd "$source" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
cpack --config "$source/build/release/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/rain_*.deb)
dpkg-deb -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sort)
# lintian is told of a fortified program that needs no _chk function, and only then.
override=$'\n./usr/share/lintian/overrides/rain'
nm -D "$work/root/usr/games/rain" | grep -v __stack_chk_fail | grep -q '_chk@' && override=
expected=$'./usr/games/rain\n./usr/share/doc/rain/changelog.gz\n./usr/share/doc/rain/copyright'"$override"$'\n./usr/share/man/man6/rain.6.gz'
[[ $files == "$expected" ]] || fail $'files:\n'"$files"
[[ -x $work/root/usr/games/rain ]] || fail "usr/games/rain is not executable"
zcat "$work/root/usr/share/man/man6/rain.6.gz" | grep -q '^\.TH RAIN 6' || fail "no rain(6) in the page"

# Machine-readable, and the MIT licence in full, as Debian names it (Expat).
copyright=$work/root/usr/share/doc/rain/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "copyright names no Expat (MIT) licence"
grep -q 'Permission is hereby granted, free of charge' "$copyright" || fail "copyright lacks the licence's text"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == rain && $(field Section) == games ]] || fail "package $(field Package), section $(field Section)"
depends=$(field Depends)
for library in libc6 libtinfo6; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done

# Every tag lintian has, the informational and pedantic ones too: the package is built with
# Debian's hardening flags and stripped as Debian strips.
tags=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" 2>/dev/null | grep '^[EWIPXNO]:' || true)
[[ -z $tags ]] || fail $'lintian -I --pedantic:\n'"$tags"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, Depends: $depends; lintian -I --pedantic: no tags"
