#!/usr/bin/env bash
# The manual page, as `cmake --install` puts it beside the program: there,
# and shown by man without a warning.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
page=$prefix/share/man/man6/rain.6.gz
[[ -x $prefix/bin/rain ]] || { echo "no bin/rain under the prefix" >&2; exit 1; }
[[ -f $page ]] || { echo "no share/man/man6/rain.6.gz under the prefix" >&2; exit 1; }
warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[[ -z $warnings ]] || { echo "groff: $warnings" >&2; exit 1; }
shown=$(MANWIDTH=80 man -l "$page" 2>"$prefix/errors")
[[ ! -s $prefix/errors ]] || { cat "$prefix/errors" >&2; exit 1; }
grep -q '^RAIN(6) ' <<<"$shown" && grep -q 'EXIT STATUS' <<<"$shown" || {
  echo "man -l shows no page:" >&2
  echo "$shown" >&2
  exit 1
}
# As the README says: with the prefix's bin on PATH, man finds the page by itself.
found=$(PATH=$prefix/bin:$PATH MANPATH= man -w rain 2>/dev/null || true)
[[ $found == "$page" ]] || { echo "man -w rain with $prefix/bin on PATH: '$found'" >&2; exit 1; }
echo "rain(6) installed and shown: $(wc -l <<<"$shown") lines"
