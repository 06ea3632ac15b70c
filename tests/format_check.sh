#!/usr/bin/env bash
# The code stays formatted with the project's .clang-format.
set -euo pipefail
cd "$1"
find src include tests cli tools bench fuzz docs \( -name '*.cpp' -o -name '*.h' -o -name '*.inl' -o -name '*.c' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
echo "formatting ok"
