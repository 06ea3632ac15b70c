#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the bindings add:
# the description found through pkg-config and find_package, the reference
# pages, the C++ header (with the README's C++ example), the Python package
# where the system python3 looks for that prefix, and a pip install of the
# package from the source tree without network.
set -euo pipefail
build=$1
source=$2
python=${3:-python3}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
pcdir=$(dirname "$(find "$prefix" -name qnfcli32.pc | head -1)")
export PKG_CONFIG_PATH=$pcdir

description=$(pkg-config --variable=interface qnfcli32)
"$python" -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["functions"]' "$description"

mkdir -p "$prefix/cm"
cat > "$prefix/cm/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(app C)
find_package(qnfcli32 REQUIRED)
file(WRITE ${CMAKE_BINARY_DIR}/where ${qnfcli32_INTERFACE_DESCRIPTION})
CM
cmake -S "$prefix/cm" -B "$prefix/cm/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
[[ $(realpath "$(cat "$prefix/cm/build/where")") == $(realpath "$description") ]]

test -f "$prefix/share/man/man3/FtpConnect.3"
test -f "$prefix/share/man/man3/FtpConnectA.3"
test -f "$prefix/share/doc/qnfcli32/python.md"
test -f "$prefix/share/doc/qnfcli32/cpp.md"
test -f "$prefix/share/doc/qnfcli32/examples/event_download.c"

# The README's C++ example builds as it stands, strictly, in C++17.
awk '/^```cpp$/{f=1;next} /^```$/{f=0} f' "$source/README.md" > "$prefix/readme.cpp"
test -s "$prefix/readme.cpp"
g++ -std=c++17 -Wall -Wextra -Werror -pedantic "$prefix/readme.cpp" -o "$prefix/readme-cpp" \
    $(pkg-config --cflags --libs qnfcli32)

# Installed for the prefix as the system python3 expects: its sys.path holds the
# directory with /usr/local in place of the scratch prefix.
package=$(find "$prefix" -path '*/qnfcli32/_api.py' | head -1)
site=$(dirname "$(dirname "$package")")
relative=${site#"$prefix"/}
"$python" -c 'import sys; assert sys.argv[1] in sys.path, sys.path' "/usr/local/$relative"
# The package finds the library of its own prefix, before the system's search.
library=$(find "$prefix" -name libqnfcli32.so.3 | head -1)
(unset QNFCLI32_LIBRARY; PYTHONPATH=$site "$python" -c '
import os, sys, qnfcli32
assert qnfcli32.library().FtpGetErrorStringA(qnfcli32.api.ERROR_FTP_TIMEOUT, None, 0) == 0
maps = open("/proc/self/maps").read()
assert os.path.realpath(sys.argv[1]) in maps, "not the prefix library"
print("python package", qnfcli32.__version__, "from", qnfcli32.__file__)' "$library")
# A library that cannot be loaded is reported with the variable that names it.
if out=$(PYTHONPATH=$site QNFCLI32_LIBRARY=$prefix/none.so "$python" -c '
import qnfcli32; qnfcli32.library()' 2>&1); then
    echo "a missing library loaded"; exit 1
fi
grep -q 'QNFCLI32_LIBRARY' <<<"$out" || { echo "load failure without the variable: $out"; exit 1; }
test -f "$site/qnfcli32/py.typed"

# pip, offline, from a copy of the source tree, in a Python without the wheel package.
mkdir "$prefix/src"
cp -r "$source/include" "$source/tools" "$source/python" "$prefix/src/"
"$python" -m venv "$prefix/venv"
! "$prefix/venv/bin/python" -c 'import wheel' 2>/dev/null
"$prefix/venv/bin/pip" install -q --no-index --no-build-isolation "$prefix/src/python"
(cd "$prefix" && QNFCLI32_LIBRARY=$prefix/lib/libqnfcli32.so.3 "$prefix/venv/bin/python" -c '
import qnfcli32
assert "venv" in qnfcli32.__file__, qnfcli32.__file__
assert qnfcli32.api.FUNCTIONS["FtpConnectA"]')
echo "bindings install ok"
