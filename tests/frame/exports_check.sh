#!/usr/bin/env bash
# The shared library must export the API and nothing internal: every dynamic
# symbol it defines is one of the library's public names.
set -euo pipefail
lib=$1
bad=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TDBRVW]/ {print $3}' |
      grep -Ev '^(Ftp[A-Z][A-Za-z]*|QnfWin[A-Z][A-Za-z]*|DllGetVersion)$' || true)
if [[ -n "$bad" ]]; then
    echo "internal symbols exported:"
    echo "$bad"
    exit 1
fi
symbols=$(nm -D --defined-only "$lib")
grep ' T FtpInitializeA$' <<<"$symbols" >/dev/null
echo "exports ok: $(awk '$2 == "T"' <<<"$symbols" | wc -l) functions"
