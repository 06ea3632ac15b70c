#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds a small C program
# against it twice: through pkg-config and through find_package. The installed
# qnftp must run from there without help.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

if [[ -x $build/cli/qnftp ]]; then
    env -u LD_LIBRARY_PATH "$prefix/bin/qnftp" --version | grep -q "^qnftp [0-9]"
    # A RUNPATH, which LD_LIBRARY_PATH overrides; an old RPATH would override it instead.
    dynamic=$(readelf -d "$prefix/bin/qnftp")
    grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib' <<<"$dynamic"
    if grep -q '(RPATH)' <<<"$dynamic"; then
        echo "qnftp carries an RPATH instead of a RUNPATH" >&2
        exit 1
    fi
fi

cat > "$prefix/app.c" <<'C'
#include <qnfcli32.h>
#include <stdio.h>
int main(void) {
    char text[64];
    if (!FtpInitialize(NULL, NULL)) return 1;
    FtpGetErrorString(ERROR_FTP_TIMEOUT, text, sizeof text);
    FtpUninitialize();
    puts(text);
    return 0;
}
C
libdir=$(dirname "$(find "$prefix" -name 'qnfcli32.pc' | head -1)")
PKG_CONFIG_PATH=$libdir gcc -std=c11 -Wall -Wextra -Werror "$prefix/app.c" -o "$prefix/app-pc" \
    $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs qnfcli32)
LD_LIBRARY_PATH=$prefix/lib "$prefix/app-pc" | grep -q "Operation timed out"

# The README's example builds as it stands, and with the rpath the README advises it
# runs from the prefix.
awk '/^```c$/{f=1;next} /^```$/{f=0} f' "$source/README.md" > "$prefix/readme.c"
PKG_CONFIG_PATH=$libdir gcc -std=c11 -Wall -Wextra -Werror "$prefix/readme.c" -o "$prefix/readme" \
    $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs qnfcli32) -Wl,-rpath,"$prefix/lib"
# Nothing listens on port 1: the example must say so and fail.
if env -u LD_LIBRARY_PATH "$prefix/readme" 127.0.0.1 1 2>"$prefix/readme.err"; then
    echo "the README example succeeded against a closed port" >&2
    exit 1
fi
grep -qi "connect" "$prefix/readme.err"

mkdir -p "$prefix/cm"
cat > "$prefix/cm/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(app C)
find_package(qnfcli32 REQUIRED)
add_executable(app ../app.c)
target_link_libraries(app PRIVATE qnfcli32::qnfcli32)
CM
cmake -S "$prefix/cm" -B "$prefix/cm/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/cm/build" >/dev/null
LD_LIBRARY_PATH=$prefix/lib "$prefix/cm/build/app" | grep -q "Operation timed out"
# The trace component is installed beside the library, which finds it there
# through a RUNPATH (an old-style RPATH would beat LD_LIBRARY_PATH).
lib=$(find "$prefix" -name 'libqnfcli32.so.*.*' | head -1)
test -e "$(dirname "$lib")/libqnfnethook.so.1"
dynamic=$(readelf -d "$lib")
grep -q 'RUNPATH.*\[\$ORIGIN\]' <<<"$dynamic"
if grep -q '(RPATH)' <<<"$dynamic"; then
    echo "the library carries an old-style RPATH"
    exit 1
fi
echo "install ok"
