#!/usr/bin/env bash
# Benchmark: VarnixCore against 7z, tar | zstd and zip on one generated corpus, all in one run.
#
# Builds the release engine, the driver and the corpus generator into build-bench, generates (or reuses) the
# corpus in the work folder, runs create, extract all, rename one entry, delete one file and insert one small file
# with every tool, measures wall time and peak memory with /usr/bin/time, verifies the extracted trees byte for
# byte, and writes a Markdown table with the ratios to bench/results/latest.md and into bench/README.md.
# Everything it creates stays in the work folder, apart from the build folder and the results.
set -eEuo pipefail
trap 'echo "run.sh: stopped by a failing command at line $LINENO" >&2' ERR

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$HERE")
COMMAND_LINE="bench/run.sh${*:+ $*}"

SIZE=300M
SEED=1
LIBS=0
WORK=${TMPDIR:-/tmp}/varnix-bench
BUILD=$REPO/build-bench
REPEAT=1
INSTALL=1
UPDATE_README=1
BUILD_IT=1
PASSWORD='Bench-Passw0rd!'
ENTRY_COUNTS="1000 20000 499999"
BASELINE=""
BASELINE_TEST=""
EDITS=1

usage() {
    cat <<EOF
usage: bench/run.sh [options]
  --size N       corpus size, e.g. 300M (default) or 1G
  --seed S       corpus seed (default 1)
  --libs N       add up to N bytes of this machine's shared libraries (/usr/lib) to the corpus (default 0)
  --work DIR     work folder for the corpus, archives and outputs (default \$TMPDIR/varnix-bench)
  --build DIR    build folder (default build-bench in the repository)
  --repeat R     runs per measurement; the table shows the best run (default 1)
  --no-install   do not install missing tools with apt-get
  --no-build     use the binaries already in the build folder
  --no-readme    do not copy the table into bench/README.md
  --entries "N..."  entry counts of the edit table (default "1000 20000 499999"; "none" leaves it out)
  --baseline LIB    another build of libVarnixCore.so (an older version) measured beside: create, extract all
                    and the edit table
  --baseline-test LIB  the test build of that older engine (tests/testengine/libVarnixCore.so of its build): it
                    makes the older engine's archives of the edit table with the cheap password hash, which its
                    shipped library ignores (default: LIB itself, for engines older than the test build)
  --no-edits     create and extract all only: leaves out the edits, the size check, the edit table and the
                 crafted archives (a run of a few minutes, most of it 7z -mx5)
EOF
}

while [ $# -gt 0 ]; do
    case "$1" in
    --size) SIZE=$2; shift 2 ;;
    --seed) SEED=$2; shift 2 ;;
    --libs) LIBS=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --repeat) REPEAT=$2; shift 2 ;;
    --no-install) INSTALL=0; shift ;;
    --no-readme) UPDATE_README=0; shift ;;
    --no-build) BUILD_IT=0; shift ;;
    --entries) ENTRY_COUNTS=${2//,/ }; shift 2 ;;
    --baseline) BASELINE=$2; shift 2 ;;
    --baseline-test) BASELINE_TEST=$2; shift 2 ;;
    --no-edits) EDITS=0; ENTRY_COUNTS=none; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
case "$REPEAT" in '' | *[!0-9]* | 0) echo "run.sh: --repeat needs a positive number" >&2; exit 2 ;; esac
[ "$ENTRY_COUNTS" != none ] || ENTRY_COUNTS=""
[ -z "$BASELINE" ] || [ -f "$BASELINE" ] || { echo "run.sh: no library $BASELINE" >&2; exit 2; }
[ -z "$BASELINE" ] || BASELINE=$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")
[ -z "$BASELINE_TEST" ] || [ -f "$BASELINE_TEST" ] || { echo "run.sh: no library $BASELINE_TEST" >&2; exit 2; }
[ -z "$BASELINE_TEST" ] || BASELINE_TEST=$(cd "$(dirname "$BASELINE_TEST")" && pwd)/$(basename "$BASELINE_TEST")

log() { printf '[bench %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
die() { printf 'run.sh: %s\n' "$*" >&2; exit 1; }

# ---------------------------------------------------------------- peers
install_peers() {
    local missing=()
    command -v 7z >/dev/null || missing+=(p7zip-full)
    command -v zstd >/dev/null || missing+=(zstd)
    command -v zip >/dev/null || missing+=(zip)
    command -v unzip >/dev/null || missing+=(unzip)
    command -v tar >/dev/null || missing+=(tar)
    [ -x /usr/bin/time ] || missing+=(time)
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    [ "$INSTALL" = 1 ] || die "missing tools (packages: ${missing[*]}); run without --no-install or install them"
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || die "packages ${missing[*]} are missing and there is no sudo"
        sudo=(sudo)
    fi
    log "installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# ---------------------------------------------------------------- build
build() {
    if [ ! -f "$BUILD/CMakeCache.txt" ]; then
        log "configuring a release build in $BUILD"
        local gen=()
        command -v ninja >/dev/null && gen=(-G Ninja)
        mkdir -p "$BUILD"
        cmake -S "$REPO" -B "$BUILD" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DVARNIX_BUILD_TESTS=OFF \
            >"$BUILD/bench-configure.log" 2>&1 || { cat "$BUILD/bench-configure.log" >&2; die "configure failed"; }
    fi
    log "building VarnixCore, its test build, vnxbench, vnxcraft and gen_corpus"
    cmake --build "$BUILD" --target VarnixCore VarnixCoreTest vnxbench vnxcraft gen_corpus >"$BUILD/bench-build.log" 2>&1 ||
        { tail -40 "$BUILD/bench-build.log" >&2; die "build failed"; }
}

# ---------------------------------------------------------------- corpus
# Prints the folder holding corpus/ for a size and seed, generating it unless a complete one from the same
# generator source is there already.
corpus() {
    local size=$1 seed=$2 libs=${3:-0}
    local dir="$WORK/corpus-$size-seed$seed"
    [ "$libs" = 0 ] || dir="$dir-libs$libs"
    local stamp
    stamp=$(md5sum <"$HERE/gen_corpus.cpp" | cut -d' ' -f1)
    if [ -f "$dir/.complete" ] && [ "$(cat "$dir/.complete")" = "$stamp" ]; then
        log "reusing corpus $dir"
    else
        log "generating corpus $size (seed $seed) in $dir"
        rm -rf "$dir"
        mkdir -p "$dir"
        "$BIN/gen_corpus" "$dir/corpus" --size "$size" --seed "$seed" --libs "$libs" >&2
        echo "$stamp" >"$dir/.complete"
    fi
    echo "$dir"
}

# ---------------------------------------------------------------- measuring
# Bytes of an archive; for a VarnixCore archive with volumes, all of them.
archive_bytes() {
    local path=$1
    [ -e "$path" ] || { echo "-"; return; }
    local total
    total=$(stat -c %s "$path")
    case "$path" in
    *.vnx)
        local stem=${path%.vnx} v
        for v in "$stem".[0-9][0-9][0-9].vnx; do
            [ -e "$v" ] && total=$((total + $(stat -c %s "$v")))
        done
        ;;
    esac
    echo "$total"
}

# measure <operation> <tool> <archive-or-"-"> <command...>
# Runs the command REPEAT times (calling the function named in $PREP before each run, untimed) and appends one
# row to the results: the best (smallest) wall seconds of /usr/bin/time, the archive's size afterwards, the
# largest peak RSS, a status, the CPU seconds (user + system) of the best run and its wall time in milliseconds
# from the shell's nanosecond clock (for the short operations, where %e's hundredths are too coarse).
# The best run is the one least disturbed by other work on the machine.
# A VarnixCore export that the library lacks (driver exit code 3) is recorded as missing, not as a failure;
# EXPECT_ERROR=N accepts the engine's error number N as the expected outcome.
measure() {
    local op=$1 tool=$2 archive=$3
    shift 3
    local reps=${REPS:-$REPEAT} i peak=0 status=ok wall rss user sys code t0 t1 ms
    local best="" bestCpu="" bestMs=""
    for ((i = 0; i < reps; i++)); do
        [ -z "${PREP:-}" ] || "$PREP"
        code=0
        t0=$(date +%s%N)
        /usr/bin/time -f "%e %M %U %S" -o "$RUN/time.txt" "$@" >"$RUN/logs/last.out" 2>"$RUN/logs/last.err" ||
            code=$?
        t1=$(date +%s%N)
        cat "$RUN/logs/last.out" "$RUN/logs/last.err" >>"$RUN/logs/$(echo "$op-$tool" | tr -c 'A-Za-z0-9._-' '_').log"
        if [ $code -ne 0 ] && ! { [ -n "${EXPECT_ERROR:-}" ] && grep -qx "error $EXPECT_ERROR" "$RUN/logs/last.out"; }; then
            if [ "$tool" = VarnixCore ] && [ $code -eq 3 ]; then
                status="export missing"
            else
                local err
                err=$(grep -o 'error [0-9]*' "$RUN/logs/last.out" | sed -n 1p || true)
                status="FAILED (exit $code${err:+, $err})"
            fi
            log "$op / $tool: $status: $(tail -2 "$RUN/logs/last.err" | tr '\n' ' ')"
            printf '%s\t%s\t-\t-\t-\t%s\t-\t-\n' "$op" "$tool" "$status" >>"$RESULTS"
            return 1
        fi
        read -r wall rss user sys < <(tail -1 "$RUN/time.txt")
        ms=$(((t1 - t0) / 1000000))
        if [ -z "$bestMs" ] || [ "$ms" -lt "$bestMs" ]; then
            best=$wall bestMs=$ms bestCpu=$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')
        fi
        [ "$rss" -gt "$peak" ] && peak=$rss
    done
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$op" "$tool" "$best" "$(archive_bytes "$archive")" "$peak" "$status" \
        "$bestCpu" "$bestMs" >>"$RESULTS"
    log "$op / $tool: ${best}s (cpu ${bestCpu}s), peak $((peak / 1024)) MiB"
}

# Sets the status of the last row, e.g. after checking the result of an edit.
set_status() {
    awk -F'\t' -v OFS='\t' -v s="$1" -v last="$(wc -l <"$RESULTS")" 'NR == last { $6 = s } { print }' \
        "$RESULTS" >"$RESULTS.tmp"
    mv "$RESULTS.tmp" "$RESULTS"
}

not_applicable() {
    printf '%s\t%s\t-\t-\t-\t%s\t-\t-\n' "$1" "$2" "$3" >>"$RESULTS"
}

# ---------------------------------------------------------------- main
install_peers
[ "$BUILD_IT" = 0 ] || build
BIN=$BUILD/bin
VNX=$BIN/vnxbench
export VNXBENCH_LIB=$BIN/libVarnixCore.so
# The engine's test build: only it honours VARNIX_TEST_FAST_KDF, for the archives of the size check.
TEST_LIB=$BUILD/tests/testengine/libVarnixCore.so
for f in "$VNX" "$BIN/gen_corpus" "$BIN/vnxcraft" "$VNXBENCH_LIB" "$TEST_LIB"; do
    [ -f "$f" ] || die "$f is missing; build first"
done

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
LARGE=$(corpus "$SIZE" "$SEED" "$LIBS")
SMALL=$(corpus 1M "$SEED")

RUN=$WORK/run
rm -rf "$RUN"
mkdir -p "$RUN/arc" "$RUN/out" "$RUN/edit" "$RUN/logs" "$RUN/insert" "$RUN/tmp"
export TMPDIR=$RUN/tmp # 7z and zip put their temporary files here
export LC_ALL=C.UTF-8
RESULTS=$RUN/results.tsv
printf 'operation\ttool\twall\tbytes\tpeak_kib\tstatus\tcpu\twall_ms\n' >"$RESULTS"
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

CORPUS_FILES=$(find "$LARGE/corpus" -type f | wc -l)
CORPUS_DIRS=$(find "$LARGE/corpus" -type d | wc -l)
CORPUS_BYTES=$(find "$LARGE/corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')

# The entries edited, chosen by rule so that every seed has them.
RENAME_PATH="corpus/My Documents/Project Plan v2.txt"
RENAME_NEW="Project Plan v3.txt"
DELETE_LARGE=$(cd "$LARGE" && find corpus/var/log -type f -printf '%s\t%p\n' | LC_ALL=C sort -t$'\t' -k1,1nr -k2 |
    sed -n 1p | cut -f2)
DELETE_SMALL=$(cd "$LARGE" && find corpus/node_modules -type f -name '*.json' | LC_ALL=C sort | sed -n 1p)
if [ -z "$DELETE_LARGE" ] || [ -z "$DELETE_SMALL" ]; then
    die "corpus lacks the files to delete"
fi
cp "$LARGE/corpus/My Documents/Meeting Notes (final).md" "$RUN/insert/new-note.md"
INSERT_FILE=$RUN/insert/new-note.md

log "warming the page cache with the corpus"
tar -C "$LARGE" -cf - corpus | cat >/dev/null

A_VNX=$RUN/arc/corpus.vnx
A_7Z1=$RUN/arc/corpus-mx1.7z
A_7Z5=$RUN/arc/corpus-mx5.7z
A_TZ=$RUN/arc/corpus.tar.zst
A_ZIP=$RUN/arc/corpus.zip
T_VNX=VarnixCore
T_7Z1="7z -mx1"
T_7Z5="7z -mx5"
T_TZ="tar | zstd -3"
T_ZIP="zip -6"

# ---- create
rm_vnx() { rm -f "$A_VNX" "${A_VNX%.vnx}".[0-9][0-9][0-9].vnx; }
rm_7z1() { rm -f "$A_7Z1"; }
rm_7z5() { rm -f "$A_7Z5"; }
rm_tz() { rm -f "$A_TZ"; }
rm_zip() { rm -f "$A_ZIP"; }
PREP=rm_vnx measure create "$T_VNX" "$A_VNX" "$VNX" create "$A_VNX" "$PASSWORD" 0 "$LARGE/corpus" || true
# The --baseline engine beside it, as one more peer: "VarnixCore (before)".
A_VNXB=$RUN/arc/corpus-before.vnx
T_VNXB="VarnixCore (before)"
rm_vnxb() { rm -f "$A_VNXB" "${A_VNXB%.vnx}".[0-9][0-9][0-9].vnx; }
if [ -n "$BASELINE" ]; then
    PREP=rm_vnxb measure create "$T_VNXB" "$A_VNXB" env VNXBENCH_LIB="$BASELINE" "$VNX" create "$A_VNXB" "$PASSWORD" 0 \
        "$LARGE/corpus" || true
fi
PREP=rm_7z1 measure create "$T_7Z1" "$A_7Z1" \
    bash -c 'cd "$1" && exec 7z a -bd -bso0 -bsp0 -mx1 -p"$2" -mhe=on "$3" corpus </dev/null' _ "$LARGE" "$PASSWORD" "$A_7Z1"
PREP=rm_7z5 measure create "$T_7Z5" "$A_7Z5" \
    bash -c 'cd "$1" && exec 7z a -bd -bso0 -bsp0 -mx5 -p"$2" -mhe=on "$3" corpus </dev/null' _ "$LARGE" "$PASSWORD" "$A_7Z5"
PREP=rm_tz measure create "$T_TZ" "$A_TZ" \
    bash -c 'set -o pipefail; tar -C "$1" -cf - corpus | zstd -3 -T0 -q -f -o "$2"' _ "$LARGE" "$A_TZ"
PREP=rm_zip measure create "$T_ZIP" "$A_ZIP" \
    bash -c 'cd "$1" && exec zip -6 -r -q "$2" corpus' _ "$LARGE" "$A_ZIP"

# ---- extract all, each verified against the corpus
OUT=$RUN/out/x
clear_out() { rm -rf "$OUT"; mkdir -p "$OUT"; }
verify_out() {
    if diff -r "$LARGE/corpus" "$OUT/corpus" >"$RUN/logs/diff.txt" 2>&1; then
        set_status "verified"
    else
        set_status "MISMATCH ($(wc -l <"$RUN/logs/diff.txt") differences)"
        log "extraction differs from the corpus: $(head -3 "$RUN/logs/diff.txt" | tr '\n' ' ')"
    fi
    rm -rf "$OUT"
}
if [ -f "$A_VNX" ]; then
    PREP=clear_out measure "extract all" "$T_VNX" - "$VNX" extract "$A_VNX" "$PASSWORD" "$OUT" && verify_out
else
    not_applicable "extract all" "$T_VNX" "no archive (create failed)"
fi
if [ -n "$BASELINE" ] && [ -f "$A_VNXB" ]; then
    PREP=clear_out measure "extract all" "$T_VNXB" - env VNXBENCH_LIB="$BASELINE" "$VNX" extract "$A_VNXB" "$PASSWORD" \
        "$OUT" && verify_out
fi
PREP=clear_out measure "extract all" "$T_7Z1" - \
    bash -c 'exec 7z x -bd -bso0 -bsp0 -p"$1" -o"$2" "$3" </dev/null' _ "$PASSWORD" "$OUT" "$A_7Z1" && verify_out
PREP=clear_out measure "extract all" "$T_7Z5" - \
    bash -c 'exec 7z x -bd -bso0 -bsp0 -p"$1" -o"$2" "$3" </dev/null' _ "$PASSWORD" "$OUT" "$A_7Z5" && verify_out
PREP=clear_out measure "extract all" "$T_TZ" - \
    bash -c 'set -o pipefail; zstd -d -q -c "$1" | tar -x -C "$2"' _ "$A_TZ" "$OUT" && verify_out
PREP=clear_out measure "extract all" "$T_ZIP" - unzip -q "$A_ZIP" -d "$OUT" && verify_out

if [ "$EDITS" = 1 ]; then # up to the crafted archives' end
# ---- edits: each tool works on a fresh copy of its archive, made before every run and not timed
E_VNX=$RUN/edit/corpus.vnx
E_7Z1=$RUN/edit/corpus-mx1.7z
E_7Z5=$RUN/edit/corpus-mx5.7z
E_ZIP=$RUN/edit/corpus.zip
# The copy is flushed to disk before the timed run: otherwise a tool that syncs its result (as the engine does
# before it commits) would also pay for writing out the copy's dirty pages.
fresh_copy() { rm -f "$2"; cp "$1" "$2"; sync "$2"; }
copy_vnx() { fresh_copy "$A_VNX" "$E_VNX"; }
copy_7z1() { fresh_copy "$A_7Z1" "$E_7Z1"; }
copy_7z5() { fresh_copy "$A_7Z5" "$E_7Z5"; }
copy_zip() { fresh_copy "$A_ZIP" "$E_ZIP"; }

vnx_id() { "$VNX" id "$1" "$PASSWORD" "$2" 2>/dev/null; }

# Runs one VarnixCore edit and checks its effect with the catalog: $1 operation, $2 the path that must exist
# afterwards (or "!path" that must be gone), then the driver's arguments.
vnx_edit() {
    local op=$1 check=$2
    shift 2
    if [ ! -f "$A_VNX" ]; then
        not_applicable "$op" "$T_VNX" "no archive (create failed)"
        return
    fi
    PREP=copy_vnx measure "$op" "$T_VNX" "$E_VNX" "$VNX" "$@" || return 0
    if [ "${check#!}" != "$check" ]; then
        if vnx_id "$E_VNX" "${check#!}" >/dev/null; then set_status "NOT DELETED"; else set_status "verified"; fi
    else
        if vnx_id "$E_VNX" "$check" >/dev/null; then set_status "verified"; else set_status "MISSING AFTERWARDS"; fi
    fi
}

seven_edit() { # $1 operation, $2 tool label, $3 prep, $4 archive, rest: 7z command and arguments
    local op=$1 tool=$2 prep=$3 arc=$4
    shift 4
    PREP=$prep measure "$op" "$tool" "$arc" \
        bash -c 'cmd=$1 pw=$2 arc=$3; shift 3; exec 7z "$cmd" -bd -bso0 -bsp0 -p"$pw" -mhe=on "$arc" "$@" </dev/null' \
        _ "$@" || true
}

# Prints the id of an entry of the large archive, or records why the VarnixCore row cannot run.
vnx_target() { # $1 operation, $2 path inside the archive
    local id code=0
    [ -f "$A_VNX" ] || { not_applicable "$1" "$T_VNX" "no archive (create failed)"; return 1; }
    id=$("$VNX" id "$A_VNX" "$PASSWORD" "$2" 2>"$RUN/logs/id.err") || code=$?
    case $code in
    0) echo "$id" ;;
    3) not_applicable "$1" "$T_VNX" "export missing (catalog listing)"; return 1 ;;
    *) not_applicable "$1" "$T_VNX" "entry not found in the catalog ($(tr '\n' ' ' <"$RUN/logs/id.err"))"; return 1 ;;
    esac
}

# rename one entry
if RN_ID=$(vnx_target "rename one entry" "$RENAME_PATH"); then
    vnx_edit "rename one entry" "$(dirname "$RENAME_PATH")/$RENAME_NEW" rename "$E_VNX" "$PASSWORD" "$RN_ID" "$RENAME_NEW"
fi
seven_edit "rename one entry" "$T_7Z1" copy_7z1 "$E_7Z1" rn "$PASSWORD" "$E_7Z1" "$RENAME_PATH" \
    "$(dirname "$RENAME_PATH")/$RENAME_NEW"
seven_edit "rename one entry" "$T_7Z5" copy_7z5 "$E_7Z5" rn "$PASSWORD" "$E_7Z5" "$RENAME_PATH" \
    "$(dirname "$RENAME_PATH")/$RENAME_NEW"
not_applicable "rename one entry" "$T_TZ" "n/a (no rename)"
not_applicable "rename one entry" "$T_ZIP" "n/a (no rename)"

# delete one file: a large one (chunks of its own but the first and last) and a small one (inside a chunk of many files)
for which in large small; do
    if [ $which = large ]; then path=$DELETE_LARGE; else path=$DELETE_SMALL; fi
    op="delete one $which file"
    if DEL_ID=$(vnx_target "$op" "$path"); then
        vnx_edit "$op" "!$path" delete "$E_VNX" "$PASSWORD" "$DEL_ID"
    fi
    seven_edit "$op" "$T_7Z1" copy_7z1 "$E_7Z1" d "$PASSWORD" "$E_7Z1" "$path"
    seven_edit "$op" "$T_7Z5" copy_7z5 "$E_7Z5" d "$PASSWORD" "$E_7Z5" "$path"
    not_applicable "$op" "$T_TZ" "n/a (no delete in a compressed tar)"
    PREP=copy_zip measure "$op" "$T_ZIP" "$E_ZIP" zip -q -d "$E_ZIP" "$path" || true
done

# insert one small file at the root
vnx_edit "insert one small file" "$(basename "$INSERT_FILE")" insert "$E_VNX" "$PASSWORD" 0 "$INSERT_FILE"
PREP=copy_7z1 measure "insert one small file" "$T_7Z1" "$E_7Z1" \
    bash -c 'cd "$1" && exec 7z a -bd -bso0 -bsp0 -mx1 -p"$2" -mhe=on "$3" "$4" </dev/null' \
    _ "$RUN/insert" "$PASSWORD" "$E_7Z1" "$(basename "$INSERT_FILE")" || true
PREP=copy_7z5 measure "insert one small file" "$T_7Z5" "$E_7Z5" \
    bash -c 'cd "$1" && exec 7z a -bd -bso0 -bsp0 -mx5 -p"$2" -mhe=on "$3" "$4" </dev/null' \
    _ "$RUN/insert" "$PASSWORD" "$E_7Z5" "$(basename "$INSERT_FILE")" || true
not_applicable "insert one small file" "$T_TZ" "n/a (no insert in a compressed tar)"
PREP=copy_zip measure "insert one small file" "$T_ZIP" "$E_ZIP" \
    bash -c 'cd "$1" && exec zip -q -6 "$2" "$3"' _ "$RUN/insert" "$E_ZIP" "$(basename "$INSERT_FILE")" || true

# ---- does the cost of rename and insert depend on the archive's size? A ~1 MiB archive against the large one,
# and against a "bulk" archive of nearly the same bytes in a few dozen entries (the large files of the corpus),
# which tells whether a cost follows the bytes or the number of entries.
# All three are made for this check by the engine's test build with VARNIX_TEST_FAST_KDF=1 (its cheap password
# hash), so the password hash, the same for every size, does not drown the difference ("key derivation aside"); the
# shipped library then edits and lists them with the parameters stored in them. The calls
# are short and other work on the machine weighs heavily: each operation runs at least seven times, alternating
# the archives so all see the same disturbance, and the best run of each counts (millisecond clock). The shipped
# key derivation's own cost is shown beside: a listing refused for a wrong password, shipped hash against cheap.
SCALE=$RUN/scale.tsv
printf 'archive\toperation\twall\n' >"$SCALE"
S_VNX=$RUN/arc/small.vnx # shipped key derivation, small corpus
declare -A SC_ARC SC_EDIT SC_ID
SC_ARC=([small]=$RUN/arc/small-fast.vnx [bulk]=$RUN/arc/bulk-fast.vnx [large]=$RUN/arc/large-fast.vnx
    [small-real]=$S_VNX)
SC_EDIT=([small]=$RUN/edit/small-fast.vnx [bulk]=$RUN/edit/bulk-fast.vnx [large]=$RUN/edit/large-fast.vnx)
SCALE_REPS=$((REPEAT > 7 ? REPEAT : 7))

# scale_once <archive key> <operation>: one timed call (edits on a fresh copy); prints milliseconds.
scale_once() {
    local arc=${SC_ARC[$1]} edit=${SC_EDIT[$1]:-} id=${SC_ID[$1]:-} cmd code=0 expect=0 t0 t1
    case $2 in
    refused) cmd=("$VNX" list "$arc" "not-the-password" 0) expect=3 ;;
    open) cmd=("$VNX" list "$arc" "$PASSWORD" 0) ;;
    rename) fresh_copy "$arc" "$edit"; cmd=("$VNX" rename "$edit" "$PASSWORD" "$id" "$RENAME_NEW") ;;
    insert) fresh_copy "$arc" "$edit"; cmd=("$VNX" insert "$edit" "$PASSWORD" 0 "$INSERT_FILE") ;;
    esac
    t0=$(date +%s%N)
    "${cmd[@]}" >"$RUN/logs/scale.out" 2>>"$RUN/logs/scale.err" || code=$?
    t1=$(date +%s%N)
    if { [ $expect -eq 0 ] && [ $code -ne 0 ]; } ||
        { [ $expect -ne 0 ] && ! grep -qx "error $expect" "$RUN/logs/scale.out"; }; then
        log "scale: $2 on the $1 archive failed (exit $code, $(tr '\n' ' ' <"$RUN/logs/scale.out"))"
        return 1
    fi
    echo $(((t1 - t0) / 1000000))
}

# scale_set <operation> <archive keys...>: best times of each, the archives alternating, into scale.tsv.
scale_set() {
    local op=$1 i k ms
    shift
    local -A best=()
    for ((i = 0; i < SCALE_REPS; i++)); do
        for k in "$@"; do
            ms=$(scale_once "$k" "$op") || return 0
            [ -n "${best[$k]:-}" ] && [ "${best[$k]}" -le "$ms" ] || best[$k]=$ms
        done
    done
    for k in "$@"; do
        awk -v k="$k" -v o="$op" -v ms="${best[$k]}" 'BEGIN {printf "%s\t%s\t%.3f\n", k, o, ms / 1000}' >>"$SCALE"
    done
    log "scale: $op: $(for k in "$@"; do printf '%s %s ms  ' "$k" "${best[$k]}"; done)"
}

if [ -f "$A_VNX" ]; then
    log "creating the archives of the size check"
    # The bulk corpus: hard links to the corpus's folders of large files, plus the folder holding the entry that
    # is renamed, under the same root name.
    BULK=$RUN/bulk
    mkdir -p "$BULK/corpus"
    for d in var media secure vm backups opt exports "My Documents"; do
        [ -d "$LARGE/corpus/$d" ] && cp -al "$LARGE/corpus/$d" "$BULK/corpus/"
    done
    rm -f "${SC_ARC[@]}"
    fast_create() { VNXBENCH_LIB=$TEST_LIB VARNIX_TEST_FAST_KDF=1 "$VNX" create "$1" "$PASSWORD" 0 "$2" >/dev/null; }
    if "$VNX" create "$S_VNX" "$PASSWORD" 0 "$SMALL/corpus" >/dev/null &&
        fast_create "${SC_ARC[small]}" "$SMALL/corpus" && fast_create "${SC_ARC[bulk]}" "$BULK/corpus" &&
        fast_create "${SC_ARC[large]}" "$LARGE/corpus"; then
        declare -A SC_SRC=([small]=$SMALL [bulk]=$BULK [large]=$LARGE)
        for k in small bulk large; do
            SC_ID[$k]=$(vnx_id "${SC_ARC[$k]}" "$RENAME_PATH" || true)
            printf '%s\tentries\t%s\n%s\tbytes\t%s\n' "$k" "$(find "${SC_SRC[$k]}/corpus" | wc -l)" \
                "$k" "$(archive_bytes "${SC_ARC[$k]}")" >>"$SCALE"
        done
        scale_set refused small-real small
        for sop in open rename insert; do
            scale_set $sop small bulk large
        done
    else
        log "scale: could not create the archives of the size check"
    fi
fi
# ---- edits against the number of entries: trees of ENTRY_COUNTS entries (gen_corpus --tree: folders of 99 small
# text files), each archived by every engine measured (the --baseline library, "before", and this build, "after")
# with the cheap test password hash, so that key derivation, the same for all, is set aside; the edits run with the
# shipped library. Rename one entry,
# insert one small file and delete one small file, each on a fresh synced copy; all of them alternate, engines and
# sizes, at least three times, and the median counts. "wrote" is what the edit handed to write calls (vnxbench's
# VNXBENCH_IO: /proc/self/io wchar, copies between files included), "growth" what it added to the archive's bytes.
# Then 100 renames of different entries one after the other on one copy: the mean per rename, which includes the
# times the engine writes its whole catalog; and 1,000 renames of one folder on one copy: how much the archive grew
# from the first to the last.
ENTRIES=$RUN/entries.tsv
printf 'engine\tentries\toperation\twall\tgrowth\tpeak_kib\twrote\n' >"$ENTRIES"
entries_tree() { # <count>: prints the folder holding tree/, generating it unless it is there already
    local dir=$WORK/tree-$1 stamp
    stamp=$(md5sum <"$HERE/gen_corpus.cpp" | cut -d' ' -f1)
    if [ -f "$dir/.complete" ] && [ "$(cat "$dir/.complete")" = "$stamp" ]; then
        log "reusing tree $dir"
    else
        log "generating a tree of $1 entries in $dir"
        rm -rf "$dir"
        mkdir -p "$dir"
        "$BIN/gen_corpus" "$dir" --tree "$1" >&2
        echo "$stamp" >"$dir/.complete"
    fi
    echo "$dir"
}
# entries_once <engine> <count> <operation>: one timed call on a fresh copy; appends a row to entries.tsv.
entries_once() {
    local e=$1 n=$2 op=$3 arc=$RUN/entries/$1-$2.vnx edit=$RUN/entries/edit.vnx cmd code=0 t0 t1 b0 rss
    fresh_copy "$arc" "$edit"
    case $op in
    rename) cmd=(rename "$edit" "$PASSWORD" "${EN_ID[$e-$n-rename]}" "renamed.txt") ;;
    insert) cmd=(insert "$edit" "$PASSWORD" 0 "$INSERT_FILE") ;;
    delete) cmd=(delete "$edit" "$PASSWORD" "${EN_ID[$e-$n-delete]}") ;;
    esac
    b0=$(archive_bytes "$edit")
    rm -f "$RUN/io.txt"
    t0=$(date +%s%N)
    VNXBENCH_IO=$RUN/io.txt VNXBENCH_LIB=${EN_LIB[$e]} /usr/bin/time -f "%M" -o "$RUN/time.txt" "$VNX" "${cmd[@]}" \
        >"$RUN/logs/entries.out" 2>>"$RUN/logs/entries.err" || code=$?
    t1=$(date +%s%N)
    if [ $code -ne 0 ]; then
        log "entries: $op on $n entries with the $e engine failed ($(tr '\n' ' ' <"$RUN/logs/entries.out"))"
        return 1
    fi
    rss=$(tail -1 "$RUN/time.txt")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$e" "$n" "$op" "$(awk -v ms=$(((t1 - t0) / 1000000)) 'BEGIN {printf "%.3f", ms / 1000}')" \
        "$(($(archive_bytes "$edit") - b0))" "$rss" "$(awk '$1 == "wchar" {print $2}' "$RUN/io.txt")" >>"$ENTRIES"
}
if [ -n "$ENTRY_COUNTS" ]; then
    mkdir -p "$RUN/entries"
    # The archives are created with the cheap password hash: by the test build of this engine (the shipped one
    # ignores the switch), by the older engine's test build (--baseline-test) or, for an engine made before the test
    # build existed, by the older engine itself, which honours it.
    declare -A EN_LIB=([after]=$VNXBENCH_LIB) EN_MAKE=([after]=$TEST_LIB) EN_ID=()
    EN_ENGINES=(after)
    [ -z "$BASELINE" ] || {
        EN_LIB[before]=$BASELINE
        EN_MAKE[before]=${BASELINE_TEST:-$BASELINE}
        EN_ENGINES=(before after)
    }
    for n in $ENTRY_COUNTS; do
        TREE=$(entries_tree "$n")
        for e in "${EN_ENGINES[@]}"; do
            arc=$RUN/entries/$e-$n.vnx
            rm -f "$arc"
            log "entries: archiving $n entries with the $e engine"
            VNXBENCH_LIB=${EN_MAKE[$e]} VARNIX_TEST_FAST_KDF=1 "$VNX" create "$arc" "$PASSWORD" 0 "$TREE/tree" >/dev/null ||
                die "could not archive the tree of $n entries"
            sync "$arc"
            EN_ID[$e-$n-rename]=$(VNXBENCH_LIB=${EN_LIB[$e]} vnx_id "$arc" "tree/d00000/file-00000-01.txt")
            EN_ID[$e-$n-delete]=$(VNXBENCH_LIB=${EN_LIB[$e]} vnx_id "$arc" "tree/d00001/file-00001-05.txt")
        done
    done
    for ((i = 0; i < (REPEAT > 3 ? REPEAT : 3); i++)); do
        for n in $ENTRY_COUNTS; do
            for e in "${EN_ENGINES[@]}"; do
                for op in rename insert delete; do
                    entries_once "$e" "$n" "$op" || true
                done
            done
        done
    done
    for n in $ENTRY_COUNTS; do
        for e in "${EN_ENGINES[@]}"; do
            edit=$RUN/entries/edit.vnx
            fresh_copy "$RUN/entries/$e-$n.vnx" "$edit"
            ids=()
            for ((d = 0; d < 100; d++)); do
                folder=$((d % ((n - 1) / 100 > 0 ? (n - 1) / 100 : 1)))
                p=$(printf 'tree/d%05d/file-%05d-%02d.txt' "$folder" "$folder" $((d / 10 + 2)))
                id=$(VNXBENCH_LIB=${EN_LIB[$e]} vnx_id "$edit" "$p") || break
                ids+=("$id")
            done
            ok=$([ ${#ids[@]} -eq 100 ] && echo 1 || echo 0)
            b0=$(archive_bytes "$edit")
            rm -f "$RUN/io.txt"
            t0=$(date +%s%N)
            for ((d = 0; d < ${#ids[@]} && ok; d++)); do
                VNXBENCH_IO=$RUN/io.txt VNXBENCH_LIB=${EN_LIB[$e]} "$VNX" rename "$edit" "$PASSWORD" "${ids[$d]}" \
                    "renamed-$d.txt" >>"$RUN/logs/entries.out" 2>>"$RUN/logs/entries.err" || ok=0
            done
            t1=$(date +%s%N)
            if [ "$ok" = 1 ]; then
                printf '%s\t%s\trenames in a row\t%s\t%s\t-\t%s\n' "$e" "$n" \
                    "$(awk -v a=$((t1 - t0)) 'BEGIN {printf "%.3f", a / 1e11}')" \
                    "$((($(archive_bytes "$edit") - b0) / 100))" \
                    "$(awk '$1 == "wchar" {s += $2} END {printf "%d", s / 100}' "$RUN/io.txt")" >>"$ENTRIES"
            else
                log "entries: the renames in a row on $n entries with the $e engine failed"
            fi
            # One folder renamed 1,000 times: what the archive grew by from the first rename to the last.
            fresh_copy "$RUN/entries/$e-$n.vnx" "$edit"
            id=$(VNXBENCH_LIB=${EN_LIB[$e]} vnx_id "$edit" "tree/d00000") || continue
            ok=1
            for ((d = 0; d < 1000 && ok; d++)); do
                VNXBENCH_LIB=${EN_LIB[$e]} "$VNX" rename "$edit" "$PASSWORD" "$id" "folder-$((d % 2))" \
                    >>"$RUN/logs/entries.out" 2>>"$RUN/logs/entries.err" || ok=0
                [ "$d" != 0 ] || b0=$(archive_bytes "$edit")
            done
            if [ "$ok" = 1 ]; then
                printf '%s\t%s\tone folder renamed 1,000 times\t-\t%s\t-\t-\n' "$e" "$n" \
                    "$(($(archive_bytes "$edit") - b0))" >>"$ENTRIES"
            else
                log "entries: the renames of one folder on $n entries with the $e engine failed"
            fi
        done
    done
    log "entries: done"
fi

# ---- crafted archives: the engine's peak memory and time on legal archives at the edge of its limits (and others
# beyond them, which must be refused), each operation once. craft.tsv: archive, operation, wall, peak KiB,
# expected answer, answer.
CRAFT=$RUN/craft.tsv
printf 'archive\toperation\twall\tpeak_kib\texpected\tresult\n' >"$CRAFT"
mkdir -p "$RUN/craft"
# Every extraction gets a folder of its own, removed only after the report: removing hundreds of thousands of files
# or a chain of 20,000 folders takes minutes on some file systems.
CRAFT_OUTS=0
# craft_op <archive label> <operation label> <expected error number, 0 = success> <vnxbench arguments...>
craft_op() {
    local label=$1 op=$2 expect=$3 code=0 wall rss user sys result
    shift 3
    /usr/bin/time -f "%e %M %U %S" -o "$RUN/time.txt" "$VNX" "$@" >"$RUN/logs/craft.out" 2>>"$RUN/logs/craft.err" ||
        code=$?
    read -r wall rss user sys < <(tail -1 "$RUN/time.txt")
    result=$(grep -o 'error [0-9]*' "$RUN/logs/craft.out" | sed -n 1p || true)
    [ $code -ne 0 ] || result="success"
    [ -n "$result" ] || result="exit $code"
    local want="success"
    [ "$expect" = 0 ] || want="error $expect"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$op" "$wall" "$rss" "$want" "$result" >>"$CRAFT"
    log "crafted $label / $op: ${wall}s, peak $((rss / 1024)) MiB, $result"
}
craft_make() { # <kind>: prints the archive's path, or nothing when it could not be made
    local arc=$RUN/craft/$1.vnx
    rm -f "$arc"
    if "$BIN/vnxcraft" "$1" "$arc" "$PASSWORD" >>"$RUN/logs/craft.err" 2>&1; then echo "$arc"; else
        log "vnxcraft $1 failed"
    fi
}
log "crafted archives"
if A=$(craft_make deep) && [ -n "$A" ]; then
    craft_op "deep: 20,000 nested folders" "list root" 0 list "$A" "$PASSWORD" 0
    craft_op "deep: 20,000 nested folders" "extract all" 0 extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
    craft_op "deep: 20,000 nested folders" "delete the chain" 0 delete "$A" "$PASSWORD" 2
fi
if A=$(craft_make wide) && [ -n "$A" ]; then
    L="wide: 500,000 files in one folder"
    craft_op "$L" "list the folder" 0 list "$A" "$PASSWORD" 0
    craft_op "$L" "extract all" 0 extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
    craft_op "$L" "rename one entry" 0 rename "$A" "$PASSWORD" 2 "renamed.txt"
    craft_op "$L" "insert one small file (one too many)" 12 insert "$A" "$PASSWORD" 0 "$INSERT_FILE"
    craft_op "$L" "delete one entry" 0 delete "$A" "$PASSWORD" 3
    craft_op "$L" "insert one small file" 0 insert "$A" "$PASSWORD" 0 "$INSERT_FILE"
fi
if A=$(craft_make names) && [ -n "$A" ]; then
    L="names: 200,000 names of 255 bytes (the largest catalog)"
    craft_op "$L" "list the folder" 0 list "$A" "$PASSWORD" 0
    craft_op "$L" "extract all" 0 extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
fi
if A=$(craft_make chunks) && [ -n "$A" ]; then
    craft_op "chunks: 16 chunks of 8 MiB (the largest)" "extract all" 0 \
        extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
fi
if A=$(craft_make overlap) && [ -n "$A" ]; then
    craft_op "overlap: one 8 MiB chunk read 128 times ($(archive_bytes "$A") bytes)" "extract all" 5 \
        extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
fi
if A=$(craft_make over) && [ -n "$A" ]; then
    craft_op "over: 500,001 entries" "list root" 12 list "$A" "$PASSWORD" 0
fi
if A=$(craft_make kdfcap) && [ -n "$A" ]; then
    craft_op "kdfcap: key derivation at the cap (8 passes over 128 MiB)" "list root" 0 list "$A" "$PASSWORD" 0
fi
if A=$(craft_make kdf) && [ -n "$A" ]; then
    craft_op "kdf: 16 passes over 512 MiB asked for" "list root" 5 list "$A" "$PASSWORD" 0
fi
if A=$(craft_make volumes) && [ -n "$A" ]; then
    L="volumes: 4,294,967,295 volumes, the catalog's first copy in the missing last one"
    craft_op "$L" "list root" 0 list "$A" "$PASSWORD" 0
    craft_op "$L" "extract all" 0 extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
fi
if A=$(craft_make lost) && [ -n "$A" ]; then
    craft_op "lost: 1,000,000 volumes, 50 chunks in missing volumes" "extract all" 4 \
        extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
fi
if A=$(craft_make holes) && [ -n "$A" ]; then
    craft_op "holes: 200,000 sparse files of 4 GiB" "extract all" 11 \
        extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
fi
if A=$(craft_make pieces) && [ -n "$A" ]; then
    craft_op "pieces: 20 files sharing 1,000,000 one-byte pieces" "extract all" 12 \
        extract "$A" "$PASSWORD" "$RUN/craft/out-$((++CRAFT_OUTS))"
fi
fi # edits, size check, edit table, crafted archives
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- report
CPU=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
MEM=$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
FS=$(df -T "$WORK" | awk 'NR == 2 {print $2}')
V_7Z=$(7z i 2>/dev/null | grep -m1 -o '7-Zip[^:]*' | sed 's/ *$//' || true)
V_ZSTD=$(zstd --version | grep -o 'v[0-9.]*' | sed -n 1p)
V_ZIP=$(zip -v | sed -n 's/^This is \(Zip [0-9.]*\).*/\1/p' | sed -n 1p)
V_TAR=$(tar --version | sed -n 1p)
COMMIT=$(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo unknown)

report() {
    echo "## Benchmark: VarnixCore against 7z, tar | zstd and zip"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $COMMIT"
    echo "- Machine: $(nproc) logical CPUs, ${CPU:-unknown CPU}, $MEM RAM, work folder on $FS; $(uname -sr)"
    echo "- Command: \`$COMMAND_LINE\` (best of $REPEAT run(s) per measurement; warm page cache)"
    echo "- Load average (1, 5, 15 min) before: $LOAD_BEFORE; after: $LOAD_AFTER (other work on the machine slows every tool)"
    echo "- Corpus: seed $SEED, $CORPUS_FILES files in $CORPUS_DIRS folders, $(awk -v b="$CORPUS_BYTES" 'BEGIN {printf "%.1f", b / 1e6}') MB"
    echo "- Tools: $V_7Z, zstd $V_ZSTD, $V_ZIP, $V_TAR; VarnixCore release build; password '$PASSWORD' where the tool encrypts (VarnixCore and 7z, 7z with -mhe=on)"
    echo
    awk -F'\t' -f "$HERE/report.awk" -v part=table "$RESULTS"
    echo
    awk -F'\t' -f "$HERE/report.awk" -v part=goals "$RESULTS"
    echo
    if [ "$EDITS" = 0 ]; then
        echo "Edits, the size check, the edit table and the crafted archives were left out (--no-edits)."
        return
    fi
    awk -F'\t' -f "$HERE/report.awk" -v part=scale "$SCALE"
    echo
    if [ -n "$ENTRY_COUNTS" ]; then
        awk -F'\t' -f "$HERE/report.awk" -v part=entries "$ENTRIES"
        echo
    fi
    awk -F'\t' -f "$HERE/report.awk" -v part=craft "$CRAFT"
}
mkdir -p "$HERE/results"
report >"$HERE/results/latest.md"
cat "$HERE/results/latest.md"

if [ "$UPDATE_README" = 1 ] && [ -f "$HERE/README.md" ] && grep -q '<!-- latest results begin -->' "$HERE/README.md"; then
    awk -v f="$HERE/results/latest.md" '
        /<!-- latest results begin -->/ { print; while ((getline l < f) > 0) print l; skip = 1; next }
        /<!-- latest results end -->/ { skip = 0 }
        !skip { print }' "$HERE/README.md" >"$RUN/README.md"
    cp "$RUN/README.md" "$HERE/README.md"
fi
if [ "$EDITS" = 1 ]; then
    log "removing the crafted archives' extractions"
    rm -rf "$RUN/craft"
fi
log "results in bench/results/latest.md; logs in $RUN/logs"
