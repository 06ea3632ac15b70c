#!/usr/bin/env bash
# The README's C example, built against an installed copy of the build, against a real
# vsftpd: it downloads the file it is told to, and on a refused login it prints the
# server's reply and fails. Exits 77 (skipped) when no server can run here, unless
# QNF_REQUIRE_REAL_SERVERS=1.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
server_dir=$(mktemp -d)
cleanup() {
    "$source/scripts/ftp-servers" stop "$server_dir" >/dev/null 2>&1 || true
    rm -rf "$work" "$server_dir"
}
trap cleanup EXIT

if [[ $EUID -ne 0 ]]; then
    echo "vsftpd needs root here" >&2
    [[ ${QNF_REQUIRE_REAL_SERVERS:-0} == 1 ]] && exit 1
    exit 77
fi

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'qnfcli32.pc' | head -1)")
awk '/^```c$/{f=1;next} /^```$/{f=0} f' "$source/README.md" >"$work/readme.c"
gcc -std=c11 -Wall -Wextra -Werror "$work/readme.c" -o "$work/readme" \
    $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs qnfcli32) -Wl,-rpath,"$prefix/lib"

"$source/scripts/ftp-servers" start vsftpd --owner $$ "$server_dir" >"$work/server.env"
value() { sed -n "s/^$1=//p" "$work/server.env"; }
root=$(value ROOT)
mkdir -p "$root/docs"
printf 'Hello from the README example.\n' >"$root/docs/readme.txt"
chown -R "$(value USER):" "$root"

mkdir "$work/run"
cd "$work/run"
"$work/readme" "$(value HOST)" "$(value PORT)" "$(value USER)" "$(value PASSWORD)" docs/readme.txt
cmp "$root/docs/readme.txt" readme.txt

status=0
"$work/readme" "$(value HOST)" "$(value PORT)" "$(value USER)" wrong-password docs/readme.txt \
    2>"$work/refused.err" || status=$?
if [[ $status -eq 0 ]] || ! grep -q "^server: 530 " "$work/refused.err"; then
    echo "a refused login: status $status, and" >&2
    cat "$work/refused.err" >&2
    exit 1
fi
echo "README example ok"
