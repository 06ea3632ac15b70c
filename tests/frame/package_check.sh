#!/usr/bin/env bash
# Installs the Debian packages that package_build_check.sh made in DEBS_DIR with apt-get,
# uses what a user of each package has (qnftp, the README's example through pkg-config,
# find_package, the Python module, the man pages and their examples, the trace component),
# then purges them so that nothing later uses them instead of the build tree's. Exits 77
# (skipped) without root or the packages, unless QNF_REQUIRE_REAL_SERVERS=1.
set -euo pipefail
source=$1
debs_dir=$2
PACKAGES=(libqnfcli32-3 libqnfcli32-dev qnftp python3-qnfcli32)

if [[ $EUID -ne 0 ]] || ! command -v apt-get >/dev/null || ! ls "$debs_dir"/*.deb >/dev/null 2>&1; then
    echo "installing the packages needs root, apt-get and the packages in $debs_dir" >&2
    [[ ${QNF_REQUIRE_REAL_SERVERS:-0} == 1 ]] && exit 1
    exit 77
fi

work=$(mktemp -d)
# One install at a time on this machine, whichever checkout runs it.
exec 9>/tmp/qnfcli32-package-check.lock
flock 9
remove_packages() {
    # qnfcli32: the single package that earlier builds made.
    dpkg -P "${PACKAGES[@]}" qnfcli32 >/dev/null 2>&1 || true
}
trap 'remove_packages; rm -rf "$work"' EXIT
# Packages left by a run that was killed would hide a broken install.
remove_packages

version=$(sed -n 's/^project(qnfcli32 VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
debs=()
for p in "${PACKAGES[@]}"; do
    debs+=("$(ls "$debs_dir"/${p}_"$version"_*.deb)")
done
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${debs[@]}" >/dev/null

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch
[[ -f $libdir/libqnfcli32.so.3 && -f $libdir/libqnfnethook.so.1 ]]
[[ $(dpkg -S "$libdir/libqnfcli32.so.3") == "libqnfcli32-3:"* ]]
[[ $(dpkg -S "$libdir/libqnfcli32.so") == "libqnfcli32-dev:"* ]]
[[ $(dpkg -S /usr/bin/qnftp) == "qnftp: /usr/bin/qnftp" ]]
for p in "${PACKAGES[@]}"; do
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "/usr/share/doc/$p/copyright"
done
# Each package's dependencies as dpkg-shlibdeps found them.
dpkg-query -W -f='${Depends}\n' qnftp | grep -q "libqnfcli32-3 (>= $version)"
dpkg-query -W -f='${Depends}\n' libqnfcli32-3 | grep -q 'libssl3'

env -u LD_LIBRARY_PATH /usr/bin/qnftp --version | grep -q "^qnftp [0-9]"
[[ $(man -w qnftp) == /usr/share/man/man1/qnftp.1.gz ]]
[[ $(man -w 3 FtpConnect) == /usr/share/man/man3/FtpConnect.3.gz ]]
MANWIDTH=80 man 3 FtpGetFileA 2>/dev/null | grep -q '^SYNOPSIS'
# The trace component installed beside the library is what tracing loads.
env -u LD_LIBRARY_PATH /usr/bin/qnftp --trace "$work/trace.log" ls ftp://127.0.0.1:1/ \
    >/dev/null 2>&1 || true
grep -qi "connect" "$work/trace.log"

# The system's own paths only: what a user of the package has.
awk '/^```c$/{f=1;next} /^```$/{f=0} f' "$source/README.md" >"$work/readme.c"
env -u PKG_CONFIG_PATH gcc -std=c11 -Wall -Wextra -Werror "$work/readme.c" -o "$work/readme" \
    $(env -u PKG_CONFIG_PATH pkg-config --cflags --libs qnfcli32)
ldd "$work/readme" | grep -Eq "libqnfcli32.so.3 => (/usr)?/lib/$multiarch/libqnfcli32.so.3"
if env -u LD_LIBRARY_PATH "$work/readme" 127.0.0.1 1 2>"$work/readme.err"; then
    echo "the README example succeeded against a closed port" >&2
    exit 1
fi
grep -qi "connect" "$work/readme.err"

# The reference pages' examples, as installed, against the installed header and library.
mkdir "$work/man3"
dpkg -L libqnfcli32-dev | grep '^/usr/share/man/man3/.*\.3\.gz$' | xargs cp -t "$work/man3"
env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH "$source/tests/interface/man_examples_check.sh" \
    "$work/man3" gcc $(env -u PKG_CONFIG_PATH pkg-config --cflags --libs qnfcli32)

mkdir "$work/cm"
cp "$work/readme.c" "$work/cm/app.c"
cat >"$work/cm/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(app C)
find_package(qnfcli32 REQUIRED)
add_executable(app app.c)
target_link_libraries(app PRIVATE qnfcli32::qnfcli32)
CM
env -u CMAKE_PREFIX_PATH cmake -S "$work/cm" -B "$work/cm/build" >/dev/null
cmake --build "$work/cm/build" >/dev/null

(cd "$work" && env -u PYTHONPATH -u QNFCLI32_LIBRARY /usr/bin/python3 -c '
import qnfcli32._library as l
lib = l.library()
print(lib._name)' >"$work/python.out")
grep -q "$libdir/libqnfcli32.so.3\|^libqnfcli32.so.3$" "$work/python.out"

remove_packages
for f in "$libdir/libqnfcli32.so.3" /usr/bin/qnftp /usr/include/qnfcli32.h \
    /usr/lib/python3/dist-packages/qnfcli32; do
    if [[ -e $f ]]; then
        echo "purging the packages left $f" >&2
        exit 1
    fi
done
echo "packages ok: ${PACKAGES[*]}"
