#!/usr/bin/env bash
# Makes the Debian package of the build with CPack, installs it with apt-get, runs the
# installed qnftp and builds and runs the README's example against the installed library,
# then removes the package again so that nothing later uses it instead of the build
# tree's. Exits 77 (skipped) without root or apt, unless QNF_REQUIRE_REAL_SERVERS=1.
set -euo pipefail
build=$1
source=$2

if [[ $EUID -ne 0 ]] || ! command -v apt-get >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "installing a package needs root, apt-get and dpkg-shlibdeps" >&2
    [[ ${QNF_REQUIRE_REAL_SERVERS:-0} == 1 ]] && exit 1
    exit 77
fi

work=$(mktemp -d)
# One install at a time on this machine, whichever checkout runs it.
exec 9>/tmp/qnfcli32-package-check.lock
flock 9
remove_package() {
    dpkg -P qnfcli32 >/dev/null 2>&1 || true
}
trap 'remove_package; rm -rf "$work"' EXIT
# A package left by a run that was killed would hide a broken install.
remove_package

(cd "$work" && cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >/dev/null)
debs=("$work"/qnfcli32_*.deb)
[[ -f ${debs[0]} ]] || { echo "cpack made no package" >&2; exit 1; }
(cd "$work" && apt-get install -y -qq -o DPkg::Lock::Timeout=300 ./"$(basename "${debs[0]}")" \
    >/dev/null)

env -u LD_LIBRARY_PATH /usr/bin/qnftp --version | grep -q "^qnftp [0-9]"
[[ -f /usr/share/man/man1/qnftp.1 ]]
awk '/^```c$/{f=1;next} /^```$/{f=0} f' "$source/README.md" >"$work/readme.c"
# The system's own paths only: what a user of the package has.
env -u PKG_CONFIG_PATH gcc -std=c11 -Wall -Wextra -Werror "$work/readme.c" -o "$work/readme" \
    $(env -u PKG_CONFIG_PATH pkg-config --cflags --libs qnfcli32)
ldd "$work/readme" | grep -Eq "libqnfcli32.so.3 => (/usr)?/lib/"
if env -u LD_LIBRARY_PATH "$work/readme" 127.0.0.1 1 2>"$work/readme.err"; then
    echo "the README example succeeded against a closed port" >&2
    exit 1
fi
grep -qi "connect" "$work/readme.err"

remove_package
if [[ -e /usr/lib/libqnfcli32.so.3 || -e /usr/bin/qnftp ]]; then
    echo "removing the package left its files" >&2
    exit 1
fi
echo "package ok"
