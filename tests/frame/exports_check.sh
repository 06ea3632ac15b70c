#!/usr/bin/env bash
# The shared library (or the Windows DLL, read with objdump -p) exports
# exactly the functions its headers declare: every
# dynamic symbol it defines is declared there, and every declared function is
# defined, except those the manual lists under "Not available yet", which must
# not be exported either (a function that gets built leaves the list).
set -euo pipefail
lib=$1
include=$2

if [[ $lib == *.dll ]]; then
    # A Windows DLL: the names of its export table.
    exported=$("${OBJDUMP:-x86_64-w64-mingw32-objdump}" -p "$lib" |
               sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
               awk '/^\t\[/ {print $NF}' | sort -u)
else
    exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TDBRVW]/ {print $3}' | sort -u)
fi
# A declaration starts its line with the export macro; the name is the last
# word before the opening parenthesis.
declared=$(grep -hE '^(QNFAPI|QNFWIN_API) ' "$include/qnfcli32.h" "$include/qnfwin.h" |
           sed -E 's/^([^(]*[^A-Za-z0-9_(])?([A-Za-z_][A-Za-z0-9_]*)\(.*/\2/' | sort -u)
not_built=$(awk '/^ \* Not available yet$/ {on = 1; next}
                 on && /\*\// {exit}
                 on && $1 == "*" && $2 == "-" {print $3}' "$include/qnfcli32.h" | sort -u)

status=0
report() {
    if [[ -n "$2" ]]; then
        echo "$1:"
        sed 's/^/  /' <<<"$2"
        status=1
    fi
}
report "exported but not declared" "$(comm -23 <(echo "$exported") <(echo "$declared"))"
report "listed as not available yet but not declared" \
    "$(comm -23 <(echo "$not_built") <(echo "$declared"))"
report "listed as not available yet but exported" \
    "$(comm -12 <(echo "$not_built") <(echo "$exported"))"
report "declared but not exported" \
    "$(comm -23 <(echo "$declared") <(echo "$exported") | comm -23 - <(echo "$not_built"))"
[[ $status -eq 0 ]] || exit 1
# An empty list is no line, though a here-string gives it one.
count() { grep -c . <<<"$1" || true; }
echo "exports ok: $(count "$exported") functions, $(count "$not_built") not available yet"
