#!/usr/bin/env bash
# Every function the library exports has a reference page, every page formats without a
# warning, every page has the sections a reference page has (an example among them), and
# the overview renders its headings and lists as such.
set -euo pipefail
pages=$1   # the directory holding man3/
lib=$2
missing=()
for name in $(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}'); do
    [[ -f $pages/man3/$name.3 ]] || missing+=("$name")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "no page for: ${missing[*]}"
    exit 1
fi
cd "$pages"
count=0
for page in man3/*.3; do
    grep -q '^\.so ' "$page" && continue
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
    if [[ -n $warnings ]]; then
        echo "$page: $warnings"
        exit 1
    fi
    case $page in
        man3/qnfcli32.3 | man3/qnfwin.3) sections=("NAME" "SYNOPSIS" "DESCRIPTION" "EXAMPLE") ;;
        *) sections=("NAME" "SYNOPSIS" "DESCRIPTION" "RETURN VALUE" "ERRORS" "EXAMPLE" "SEE ALSO") ;;
    esac
    for section in "${sections[@]}"; do
        if ! grep -qx "\.SH $section" "$page"; then
            echo "$page: no $section section"
            [[ $section == EXAMPLE ]] && echo "(its program is docs/man-examples/$(basename "$page" .3).c)"
            exit 1
        fi
    done
    # A NAME line is whole, never cut short.
    if sed -n '/^\.SH NAME/{n;p}' "$page" | grep -q '\.\.\.$'; then
        echo "$page: NAME line cut short"
        exit 1
    fi
    count=$((count + 1))
done
overview=$(MANWIDTH=80 man -E UTF-8 -l man3/qnfcli32.3 2>/dev/null)
if grep -qE -- '-{5,}|Not available yet|\\\(em' <<<"$overview"; then
    echo "qnfcli32(3): underlines, escapes or the empty availability section rendered as text"
    exit 1
fi
grep -q '^   General rules$' <<<"$overview" || { echo "qnfcli32(3): no General rules heading"; exit 1; }
echo "pages ok: $count pages, every exported function has one"
