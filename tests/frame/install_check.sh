#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds a small C program
# against it twice: through pkg-config and through find_package.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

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

# The README's example builds as it stands.
awk '/^```c$/{f=1;next} /^```$/{f=0} f' "$source/README.md" > "$prefix/readme.c"
PKG_CONFIG_PATH=$libdir gcc -std=c11 -Wall -Wextra -Werror "$prefix/readme.c" -o "$prefix/readme" \
    $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs qnfcli32)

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
