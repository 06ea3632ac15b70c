#!/usr/bin/env bash
# Transfers over several connections beside lftp, on demand (needs root, vsftpd and lftp):
#
#   bench/parallel_compare.sh BUILD_DIR [RUNS [PARTS]]   (PARTS: digits of those to run)
#
# Starts vsftpd plain and with explicit TLS, makes a 1 GiB sparse file and 1000 files of
# 1 KiB on each, and runs, interleaved, RUNS times each (default 5), printing medians:
#   1. 1 GiB over TLS: one stream, 4 segments, lftp pget -n 4
#   2. the same, plain
#   3. 1000 x 1 KiB over TLS: one session, 4 sessions, lftp mirror --parallel=4
#   4. through bench's delay_relay on 127.0.0.2 (10 ms each way): 1000 x 1 KiB plain with
#      8 sessions beside lftp mirror --parallel=8 (plain and TLS; one session of the library
#      would take over a minute), and 256 MiB with one
#      stream and 4 segments, each relayed connection window-bound at 256 KiB in flight.
# Whole processes are timed (connect and login included). What the clients write goes to
# QNF_BENCH_OUT (default /dev/shm, memory, so that the local disk does not set the pace; /tmp
# shows a disk file system's write path).
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
parts=${3:-1234}  # which of the four to run
here=$(cd "$(dirname "$0")/.." && pwd)
servers=$here/scripts/ftp-servers
bench=$build/bench/parallel_bench
relay=$build/bench/delay_relay
work=$(mktemp -d /tmp/qnf-parallel-compare.XXXXXX)
chmod 755 "$work"  # the servers' user must reach the trees inside
out=$(mktemp -d "${QNF_BENCH_OUT:-/dev/shm}/qnf-parallel-out.XXXXXX")
plain=$work/plain
tls=$work/tls
relay_pid=""
cleanup() {
    [[ -n $relay_pid ]] && kill "$relay_pid" 2>/dev/null || true
    "$servers" stop "$plain" >/dev/null 2>&1 || true
    "$servers" stop "$tls" >/dev/null 2>&1 || true
    rm -rf "$work" "$out"
}
trap cleanup EXIT

"$servers" start vsftpd "$plain" >/dev/null
"$servers" start vsftpd --tls explicit "$tls" >/dev/null
value() { sed -n "s/^$2=//p" "$1/server.env"; }
for dir in "$plain" "$tls"; do
    root=$(value "$dir" ROOT)
    owner=$(stat -c %U "$root")
    truncate -s 1G "$root/big.bin"
    truncate -s 256M "$root/mid.bin"
    mkdir -p "$root/many"
    for i in $(seq -f %04g 0 999); do head -c 1024 /dev/urandom >"$root/many/f$i"; done
    chown -R "$owner" "$root/big.bin" "$root/mid.bin" "$root/many"
done
user=$(value "$plain" USER)
password=$(value "$plain" PASSWORD)
ca=$(value "$tls" CA_FILE)
export SSL_CERT_FILE=$ca

# Seconds of one run of a command (its output discarded).
timed() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/last.err" || {
        echo "failed: $* ($(head -c 300 "$work/last.err"))" >&2
        echo 999
        return
    }
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

lftp_cmd() {  # HOST PORT TLS(0|1) COMMANDS
    local settings="set net:max-retries 1; set xfer:clobber on; set cmd:fail-exit yes; set ftp:prefer-epsv yes; set ssl:check-hostname no;"
    if [[ $3 == 1 ]]; then
        settings+=" set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file $ca;"
    else
        settings+=" set ftp:ssl-allow false;"
    fi
    lftp -c "$settings open -u $user,$password ftp://$1:$2; $4"
}

ours_get() {  # HOST PORT TLS CONNECTIONS REMOTE
    QNF_BENCH_TLS=$3 "$bench" get "$1" "$2" "$user" "$password" "$5" "$out/out.bin" "$4"
}
ours_mget() {  # HOST PORT TLS CONNECTIONS
    mkdir "$out/many"
    QNF_BENCH_TLS=$3 "$bench" mget "$1" "$2" "$user" "$password" many "$out/many" "$4"
}
lftp_pget() {  # HOST PORT TLS N REMOTE
    lftp_cmd "$1" "$2" "$3" "pget -n $4 $5 -o $out/out.bin"
}
lftp_mirror() {  # HOST PORT TLS N
    lftp_cmd "$1" "$2" "$3" "mirror --parallel=$4 many $out/many"
}

# Runs each labelled command RUNS times, interleaved, and prints the medians.
compare() {
    local title=$1
    shift
    local -a labels=() commands=()
    while [[ $# -gt 0 ]]; do
        labels+=("$1")
        commands+=("$2")
        shift 2
    done
    local -a files=()
    for i in "${!labels[@]}"; do files+=("$work/times.$i"); : >"${files[$i]}"; done
    for ((r = 0; r < runs; r++)); do
        for i in "${!labels[@]}"; do
            # The last run's output goes before the clock starts: removing a file of 1 GiB
            # takes tens of milliseconds on ext4.
            rm -rf "${out:?}/out.bin" "$out/many"
            timed bash -c "${commands[$i]}" >>"${files[$i]}"
        done
    done
    echo "== $title (median of $runs, seconds)"
    for i in "${!labels[@]}"; do
        printf '  %-34s %s\n' "${labels[$i]}" "$(median <"${files[$i]}")"
    done
}

export -f ours_get ours_mget lftp_pget lftp_mirror lftp_cmd
export bench work out user password ca
pp=$(value "$plain" PORT)
tp=$(value "$tls" PORT)

[[ $parts == *1* ]] && compare "1 GiB over explicit TLS" \
    "library, one stream" "ours_get 127.0.0.1 $tp 1 1 big.bin" \
    "library, 4 segments" "ours_get 127.0.0.1 $tp 1 4 big.bin" \
    "lftp pget -n 4" "lftp_pget 127.0.0.1 $tp 1 4 big.bin"
[[ $parts == *2* ]] && compare "1 GiB plain" \
    "library, one stream" "ours_get 127.0.0.1 $pp 0 1 big.bin" \
    "library, 4 segments" "ours_get 127.0.0.1 $pp 0 4 big.bin" \
    "lftp pget -n 4" "lftp_pget 127.0.0.1 $pp 0 4 big.bin"
[[ $parts == *3* ]] && compare "1000 x 1 KiB over explicit TLS" \
    "library, one session" "ours_mget 127.0.0.1 $tp 1 1" \
    "library, 4 sessions" "ours_mget 127.0.0.1 $tp 1 4" \
    "lftp mirror --parallel=4" "lftp_mirror 127.0.0.1 $tp 1 4"

[[ $parts == *4* ]] || exit 0
# The long link: both servers behind the relay, on the same ports of 127.0.0.2.
ports="$pp,$(value "$plain" PASV_MIN)-$(value "$plain" PASV_MAX),$tp,$(value "$tls" PASV_MIN)-$(value "$tls" PASV_MAX)"
"$relay" --listen 127.0.0.2 --server 127.0.0.1 --ports "$ports" --delay-ms 10 \
    --window 262144 --seconds 3600 >/dev/null &
relay_pid=$!
sleep 0.5
compare "relay, 20 ms round trip: 1000 x 1 KiB" \
    "library plain, 8 sessions" "ours_mget 127.0.0.2 $pp 0 8" \
    "lftp mirror --parallel=8 plain" "lftp_mirror 127.0.0.2 $pp 0 8" \
    "lftp mirror --parallel=8 TLS" "lftp_mirror 127.0.0.2 $tp 1 8"
compare "relay, 20 ms round trip, 256 KiB window: 256 MiB plain" \
    "library, one stream" "ours_get 127.0.0.2 $pp 0 1 mid.bin" \
    "library, 4 segments" "ours_get 127.0.0.2 $pp 0 4 mid.bin"
