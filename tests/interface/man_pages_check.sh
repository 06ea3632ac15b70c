#!/usr/bin/env bash
# Every function the library exports has a reference page, and every page
# formats without a warning.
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
    count=$((count + 1))
done
echo "pages ok: $count pages, every exported function has one"
