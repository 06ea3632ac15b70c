#!/usr/bin/env bash
# Every reference page's EXAMPLE, taken from the page as man renders it (what a reader
# copies), is a C program that compiles with -Wall -Wextra -Werror and links against the
# library. Those that name no host of the example.com domain need no server and no name
# look-up: they also run, in a scratch directory, and must succeed.
#
#   man_examples_check.sh MAN3_DIR CC [FLAGS...]   (FLAGS: include and link options)
set -euo pipefail
pages=$1
cc=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compiled=0
ran=0
for page in "$pages"/*.3 "$pages"/*.3.gz; do
    [[ -f $page ]] || continue
    # A link page (".so man3/...") is its target's.
    if [[ $page == *.gz ]]; then head=$(zcat "$page" | head -c 4); else head=$(head -c 4 "$page"); fi
    [[ $head == ".so " ]] && continue
    name=$(basename "${page%.gz}" .3)
    # Only this project's pages, when looking at a system's directory.
    if [[ $page == *.gz ]] && ! zcat "$page" | head -1 | grep -q '"qnfcli32 '; then continue; fi
    MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null |
        awk '/^EXAMPLE$/ {f = 1; next} f && /^[^ ]/ {exit} f' | sed 's/^       //' >"$work/$name.c"
    if [[ ! -s $work/$name.c ]]; then
        echo "$name(3): no EXAMPLE"
        exit 1
    fi
    if ! "$cc" -Wall -Wextra -Werror "$work/$name.c" -o "$work/$name" "$@" 2>"$work/$name.err"; then
        echo "$name(3): its example does not compile:"
        cat "$work/$name.err"
        exit 1
    fi
    compiled=$((compiled + 1))
    if ! grep -q 'example\.com' "$work/$name.c"; then
        mkdir "$work/run-$name"
        if ! (cd "$work/run-$name" && timeout 60 "$work/$name" >"$work/$name.out" 2>&1); then
            echo "$name(3): its example failed when run:"
            cat "$work/$name.out"
            exit 1
        fi
        ran=$((ran + 1))
    fi
done
if [[ $compiled -eq 0 ]]; then
    echo "no pages in $pages"
    exit 1
fi
echo "examples ok: $compiled compiled, $ran run"
