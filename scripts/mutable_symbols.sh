#!/usr/bin/env bash
# Counts the file-scope mutable symbols (data and bss, local or exported) each
# floor's objects define, from a build's object libraries; with --s-exports it
# lists the exported data and functions still named with a file-static "s_".
#   scripts/mutable_symbols.sh [build-dir] [--s-exports]
# Function-local statics (_ZZ), guard variables (_ZGV) and what the compiler or
# a sanitizer adds are left out: they are no state a reader meets at file scope.
set -euo pipefail
build=${1:-build-rel}
objs() { find "$build/CMakeFiles" -path "*/kv_$1*.dir/*" -name '*.o'; }
if [[ ${2:-} == --s-exports ]]; then
  for f in runtime render mods debug ui launcher frontend; do objs "$f"; done | xargs nm -C --defined-only 2>/dev/null |
    awk '$2 ~ /^[BDTR]$/ { n = $3; sub(/^.*::/, "", n); if (n ~ /^s_/) print $3 }' | sort -u
  exit 0
fi
printf '%-10s %6s %8s %6s\n' floor static exported total
for f in runtime render frontend launcher debug ui mods; do
  objs "$f" | xargs -r nm --defined-only 2>/dev/null |
    awk -v floor="$f" '
      $2 ~ /^[bdBD]$/ && $3 !~ /^(_ZZ|_ZGV|\.|__asan|___asan|__odr_asan|__sancov|__ubsan|_ZTV|_ZTI|_ZTS|__unnamed)/ \
        { if ($2 ~ /[bd]/) s++; else e++ }
      END { printf "%-10s %6d %8d %6d\n", floor, s, e, s + e }'
done
