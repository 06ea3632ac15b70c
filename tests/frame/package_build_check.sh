#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree with dpkg-buildpackage into
# OUT_DIR and checks them with lintian: an error or a warning that
# debian/*.lintian-overrides does not explain fails. package_check.sh then installs them.
# Exits 77 (skipped) without the packaging tools, unless QNF_REQUIRE_REAL_SERVERS=1.
set -euo pipefail
source=$1
out=$2

rm -rf "$out"
for tool in dpkg-buildpackage dh lintian; do
    if ! command -v $tool >/dev/null; then
        echo "building the packages needs $tool: run scripts/install-deps" >&2
        [[ ${QNF_REQUIRE_REAL_SERVERS:-0} == 1 ]] && exit 1
        exit 77
    fi
done
mkdir -p "$out/src"
trap 'rm -rf "$out/src"' EXIT

# The files of the checkout as they stand, committed or not, without build trees.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source" ls-files -co --exclude-standard -z |
        (cd "$source" && xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$out/src"
else
    tar -C "$source" --exclude='./build*' --exclude=./obj-* -cf - . | tar -xf - -C "$out/src"
fi
version=$(sed -n 's/^project(qnfcli32 VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
changelog_version=$(cd "$out/src" && dpkg-parsechangelog -S Version)
if [[ $changelog_version != "$version" ]]; then
    echo "debian/changelog is at $changelog_version, the project at $version: add an entry" >&2
    exit 1
fi
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$(nproc)" \
    dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1); then
    tail -40 "$out/build.log" >&2
    exit 1
fi

# Every hint lintian prints is shown; an error or warning fails.
status=0
lintian --fail-on error,warning --tag-display-limit 0 "$out"/qnfcli32_*.changes \
    >"$out/lintian.out" 2>&1 || status=$?
grep -v 'running with root privileges' "$out/lintian.out" || true
if [[ $status -ne 0 ]]; then
    echo "lintian found errors or warnings (exit $status)" >&2
    exit 1
fi

echo "packages built: $(cd "$out" && echo *.deb)"
