#!/usr/bin/env bash
# Every reference page's EXAMPLE, taken from the page as man renders it (what a reader
# copies), is a C program that compiles with -Wall -Wextra -Werror and links against the
# library. Those that name no host of the example.com domain need no server and no name
# look-up: they also run, in a scratch directory, and must succeed.
#
#   man_examples_check.sh MAN3_DIR CC [FLAGS...]   (FLAGS: include and link options)
set -euo pipefail

# One page, in the scratch directory $work: prints "compiled" or "ran", or what failed.
if [[ $1 == --page ]]; then
    page=$2 work=$3 cc=$4
    shift 4
    name=$(basename "${page%.gz}" .3)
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
    if grep -q 'example\.com' "$work/$name.c"; then
        echo compiled
        exit 0
    fi
    mkdir "$work/run-$name"
    if ! (cd "$work/run-$name" && timeout 60 "$work/$name" >"$work/$name.out" 2>&1); then
        echo "$name(3): its example failed when run:"
        cat "$work/$name.out"
        exit 1
    fi
    echo ran
    exit 0
fi

pages=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for page in "$pages"/*.3 "$pages"/*.3.gz; do
    [[ -f $page ]] || continue
    # A link page (".so man3/...") is its target's; a system's directory has others' pages.
    if [[ $page == *.gz ]]; then head=$(zcat "$page" | head -1); else head=$(head -1 "$page"); fi
    [[ $head == ".so "* || $head != *'"qnfcli32 '* ]] && continue
    printf '%s\0' "$page"
done >"$work/pages"
if [[ ! -s $work/pages ]]; then
    echo "no pages in $pages"
    exit 1
fi
status=0
xargs -0 -P "$(nproc)" -I{} "$0" --page {} "$work" "${@:2}" <"$work/pages" >"$work/results" ||
    status=$?
if [[ $status -ne 0 ]]; then
    grep -vx 'compiled\|ran' "$work/results"
    exit 1
fi
echo "examples ok: $(grep -cx 'compiled\|ran' "$work/results") compiled," \
    "$(grep -cx ran "$work/results") run"
