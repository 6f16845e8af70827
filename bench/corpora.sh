#!/usr/bin/env bash
# Corpora of this machine's own files, of other kinds than the generated bench corpus, and their size table:
# VarnixCore against 7z -mx5 and tar | zstd -3 -T0 on each, on all cores and on two.
#
#   bench/corpora.sh make [names...]       builds the corpora (default: all) in <work>/corpora/<name>/corpus
#   bench/corpora.sh measure [names...]    the table: size, create and extract wall and CPU time, medians of --repeat,
#                                          written to bench/results/corpora-latest.md and into bench/README.md
#
# The corpora (regular files only, copied, so no tool sees hard or symbolic links; path order; each capped):
#   headers  /usr/include, with the C++ headers of libcgal-dev and libeigen3-dev installed (about 330 MB)
#   libs     the shared libraries of /usr/lib/x86_64-linux-gnu (lib*.so*) of less than 64 MiB each, up to 400 MB
#   docs     /usr/share/doc, /usr/share/man, /usr/share/info and /usr/share/locale: text, its .gz files and message
#            catalogs, up to 400 MB
#   share    the rest of /usr/share (icons, fonts, data files, scripts, ...), up to 400 MB
#   bench    the bench corpus of bench/run.sh --size 250M --libs 120M (gen_corpus, seed 1)
#   modules  Python and Perl modules (*.py, *.pm, *.pl) of /usr/lib/python3*, /usr/share/perl* and the Perl of
#            /usr/lib/x86_64-linux-gnu, with python3-azure installed (many small generated modules), up to 400 MB
# Which files they hold depends on the machine's packages: compare runs made on one machine.
set -eEuo pipefail
trap 'echo "corpora.sh: stopped by a failing command at line $LINENO" >&2' ERR

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$HERE")
WORK=${TMPDIR:-/tmp}/varnix-bench
BUILD=$REPO/build-bench
REPEAT=3
INSTALL=1
UPDATE_README=1
CORES="all 0,1"
PEERS="7z tz"
PASSWORD='Bench-Passw0rd!'
ALL="bench headers libs docs share modules"

usage() {
    cat <<USAGE
usage: bench/corpora.sh make|measure [options] [names...]   (names: $ALL; default all)
  --work DIR      work folder (default \$TMPDIR/varnix-bench); corpora in DIR/corpora
  --build DIR     build folder with bin/vnxbench and bin/libVarnixCore.so (default build-bench)
  --repeat R      runs per measurement; the table shows the median (default 3)
  --cores "SETS"  core sets: "all" and taskset lists (default "all 0,1")
  --peers "P"     peers measured beside VarnixCore: 7z (7z -mx5), tz (tar | zstd -3 -T0) (default "7z tz")
  --7z-repeat R   runs of 7z -mx5 per measurement (default: --repeat; one run of it takes minutes)
  --before LIB    an older libVarnixCore.so measured beside as "VarnixCore (before)"
  --lib PATH      another libVarnixCore.so to measure instead of the build's
  --no-install    do not install the packages the corpora need
  --no-readme     do not copy the table into bench/README.md
USAGE
}

[ $# -gt 0 ] || { usage >&2; exit 2; }
COMMAND_LINE="bench/corpora.sh $*"
MODE=$1
shift
NAMES=()
LIB=""
BEFORE=""
REPEAT_7Z=""
while [ $# -gt 0 ]; do
    case "$1" in
    --work) WORK=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --repeat) REPEAT=$2; shift 2 ;;
    --cores) CORES=$2; shift 2 ;;
    --peers) PEERS=$2; shift 2 ;;
    --lib) LIB=$2; shift 2 ;;
    --before) BEFORE=$2; shift 2 ;;
    --7z-repeat) REPEAT_7Z=$2; shift 2 ;;
    --no-install) INSTALL=0; shift ;;
    --no-readme) UPDATE_README=0; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) usage >&2; exit 2 ;;
    *) NAMES+=("$1"); shift ;;
    esac
done
[ ${#NAMES[@]} -gt 0 ] || read -r -a NAMES <<<"$ALL"
mkdir -p "$WORK/corpora"
WORK=$(cd "$WORK" && pwd)

log() { printf '[corpora %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
die() { printf 'corpora.sh: %s\n' "$*" >&2; exit 1; }

install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    [ "$INSTALL" = 1 ] || die "missing packages ${missing[*]}; run without --no-install or install them"
    local sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    log "installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# copy_files <dest> <cap bytes> <find arguments...>: copies the regular files that find lists, in path order, each
# that still fits under the cap, keeping their paths below /.
copy_files() {
    local dest=$1 cap=$2
    shift 2
    mkdir -p "$dest"
    find "$@" -type f -printf '%s\t%p\n' 2>/dev/null | LC_ALL=C sort -t$'\t' -k2 |
        awk -F'\t' -v cap="$cap" 's + $1 <= cap { s += $1; print substr($2, 2) }' >"$dest.list"
    tar -C / --hard-dereference -cf - --files-from "$dest.list" | tar -C "$dest" -xf -
    rm -f "$dest.list"
}

make_corpus() {
    local name=$1 dir=$WORK/corpora/$1
    rm -rf "$dir"
    mkdir -p "$dir"
    log "making corpus $name"
    case $name in
    headers)
        install_packages libcgal-dev libeigen3-dev
        copy_files "$dir/corpus" 400000000 /usr/include
        ;;
    libs)
        copy_files "$dir/corpus" 400000000 /usr/lib/x86_64-linux-gnu -name 'lib*.so*' -size -64M
        ;;
    docs)
        copy_files "$dir/corpus" 400000000 /usr/share/doc /usr/share/man /usr/share/info /usr/share/locale
        ;;
    share)
        copy_files "$dir/corpus" 400000000 /usr/share -not -path '/usr/share/doc/*' -not -path '/usr/share/man/*' \
            -not -path '/usr/share/info/*' -not -path '/usr/share/locale/*'
        ;;
    bench)
        [ -x "$BUILD/bin/gen_corpus" ] || die "$BUILD/bin/gen_corpus is missing; build the target gen_corpus first"
        "$BUILD/bin/gen_corpus" "$dir/corpus" --size 250M --seed 1 --libs 120M >&2
        ;;
    modules)
        install_packages python3-azure
        copy_files "$dir/corpus" 400000000 /usr/lib/python3 /usr/lib/python3.11 /usr/share/perl /usr/share/perl5 \
            /usr/lib/x86_64-linux-gnu/perl /usr/lib/x86_64-linux-gnu/perl5 /usr/lib/x86_64-linux-gnu/perl-base \
            \( -name '*.py' -o -name '*.pm' -o -name '*.pl' \)
        ;;
    *) die "no corpus named $name" ;;
    esac
    printf '%s\t%s\t%s\n' "$(find "$dir/corpus" -type f | wc -l)" \
        "$(find "$dir/corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')" "$(date -u +%F)" >"$dir/.complete"
    log "corpus $name: $(cut -f1 "$dir/.complete") files, $(cut -f2 "$dir/.complete") bytes"
}

if [ "$MODE" = make ]; then
    for n in "${NAMES[@]}"; do make_corpus "$n"; done
    exit 0
fi
[ "$MODE" = measure ] || { usage >&2; exit 2; }

# ---------------------------------------------------------------- measuring
VNX=$BUILD/bin/vnxbench
[ -n "$LIB" ] || LIB=$BUILD/bin/libVarnixCore.so
[ -f "$VNX" ] && [ -f "$LIB" ] || die "$VNX or $LIB is missing; build the targets vnxbench and VarnixCore first"
LIB=$(cd "$(dirname "$LIB")" && pwd)/$(basename "$LIB")
[ -z "$BEFORE" ] || BEFORE=$(cd "$(dirname "$BEFORE")" && pwd)/$(basename "$BEFORE")
[ -n "$REPEAT_7Z" ] || REPEAT_7Z=$REPEAT
command -v 7z >/dev/null && command -v zstd >/dev/null && [ -x /usr/bin/time ] ||
    die "7z, zstd and /usr/bin/time are needed (packages p7zip-full, zstd, time)"
RUN=$WORK/corpora-run
rm -rf "$RUN"
mkdir -p "$RUN/arc" "$RUN/logs" "$RUN/tmp"
export TMPDIR=$RUN/tmp LC_ALL=C.UTF-8
ROWS=$RUN/rows.tsv # corpus, cores, tool, operation, run, wall s, cpu s, bytes
: >"$ROWS"
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

# timed <corpus> <cores> <tool> <operation> <run> <archive or -> <command...>: one run, appended to rows.tsv.
timed() {
    local corpus=$1 cores=$2 tool=$3 op=$4 run=$5 archive=$6 t0 t1 user sys pin=()
    shift 6
    [ "$cores" = all ] || pin=(taskset -c "$cores")
    t0=$(date +%s%N)
    "${pin[@]}" /usr/bin/time -f "%U %S" -o "$RUN/time.txt" "$@" >"$RUN/logs/last.out" 2>&1 ||
        { tail -3 "$RUN/logs/last.out" >&2; die "$tool $op on $corpus failed"; }
    t1=$(date +%s%N)
    read -r user sys <"$RUN/time.txt"
    local bytes=-
    [ "$archive" = - ] || bytes=$(stat -c %s "$archive")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$corpus" "$cores" "$tool" "$op" "$run" \
        "$(awk -v n=$((t1 - t0)) 'BEGIN {printf "%.3f", n / 1e9}')" "$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.2f", u + s}')" \
        "$bytes" >>"$ROWS"
}

# create and extract with one tool; the first extraction is compared with the corpus byte for byte.
measure_tool() {
    local corpus=$1 cores=$2 tool=$3 reps=$4 dir=$WORK/corpora/$1 r out=$RUN/out
    local arc
    local lib=$LIB
    case $tool in
    VarnixCore) arc=$RUN/arc/c.vnx ;;
    before) arc=$RUN/arc/c.vnx lib=$BEFORE ;;
    7z) arc=$RUN/arc/c.7z ;;
    tz) arc=$RUN/arc/c.tar.zst ;;
    esac
    for ((r = 1; r <= reps; r++)); do
        rm -f "$arc"
        case $tool in
        VarnixCore | before) timed "$corpus" "$cores" "$tool" create $r "$arc" env VNXBENCH_LIB="$lib" "$VNX" create "$arc" "$PASSWORD" 0 "$dir/corpus" ;;
        7z) timed "$corpus" "$cores" "$tool" create $r "$arc" bash -c 'cd "$1" && exec 7z a -bd -bso0 -bsp0 -mx5 -p"$2" -mhe=on "$3" corpus </dev/null' _ "$dir" "$PASSWORD" "$arc" ;;
        tz) timed "$corpus" "$cores" "$tool" create $r "$arc" bash -c 'set -o pipefail; tar -C "$1" -cf - corpus | zstd -3 -T0 -q -f -o "$2"' _ "$dir" "$arc" ;;
        esac
        sync "$arc"
        rm -rf "$out"
        mkdir -p "$out"
        case $tool in
        VarnixCore | before) timed "$corpus" "$cores" "$tool" extract $r - env VNXBENCH_LIB="$lib" "$VNX" extract "$arc" "$PASSWORD" "$out" ;;
        7z) timed "$corpus" "$cores" "$tool" extract $r - bash -c 'exec 7z x -bd -bso0 -bsp0 -p"$1" -o"$2" "$3" </dev/null' _ "$PASSWORD" "$out" "$arc" ;;
        tz) timed "$corpus" "$cores" "$tool" extract $r - bash -c 'set -o pipefail; zstd -d -q -c "$1" | tar -x -C "$2"' _ "$arc" "$out" ;;
        esac
        if [ $r = 1 ] && ! diff -r "$dir/corpus" "$out/corpus" >"$RUN/logs/diff.txt" 2>&1; then
            die "$tool's extraction of $corpus differs from the corpus: $(head -3 "$RUN/logs/diff.txt" | tr '\n' ' ')"
        fi
        rm -rf "$out"
    done
    log "$corpus, cores $cores, $tool: done"
}

for n in "${NAMES[@]}"; do
    [ -f "$WORK/corpora/$n/.complete" ] || make_corpus "$n"
    log "warming the page cache with corpus $n"
    tar -C "$WORK/corpora/$n" -cf - corpus | cat >/dev/null
    for cores in $CORES; do
        measure_tool "$n" "$cores" VarnixCore "$REPEAT"
        [ -z "$BEFORE" ] || measure_tool "$n" "$cores" before "$REPEAT"
        for p in $PEERS; do
            measure_tool "$n" "$cores" "$p" "$([ "$p" = 7z ] && echo "$REPEAT_7Z" || echo "$REPEAT")"
        done
    done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- report
report() {
    echo "## VarnixCore against 7z -mx5 and tar | zstd -3 -T0 on corpora of this machine's files"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "- Machine: $(nproc) logical CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); $(uname -sr)"
    echo "- Command: \`$COMMAND_LINE\` (median of $REPEAT runs, of $REPEAT_7Z for 7z -mx5; warm page cache)"
    echo "- Load average (1, 5, 15 min) before: $LOAD_BEFORE; after: $LOAD_AFTER"
    echo "- Tools: $(7z i 2>/dev/null | grep -m1 -o '7-Zip[^:]*' | sed 's/ *$//'), zstd $(zstd --version | grep -o 'v[0-9.]*' | sed -n 1p); VarnixCore release build ($LIB)${BEFORE:+; before: $BEFORE}"
    echo "- Password 'Bench-Passw0rd!' for VarnixCore and 7z (with -mhe=on); tar | zstd does not encrypt"
    echo
    for n in "${NAMES[@]}"; do
        printf -- '- %s: %s files, %s MB\n' "$n" "$(cut -f1 "$WORK/corpora/$n/.complete")" \
            "$(awk -v b="$(cut -f2 "$WORK/corpora/$n/.complete")" 'BEGIN {printf "%.1f", b / 1e6}')"
    done
    echo
    echo "\"×\" columns: VarnixCore's figure divided by the peer's (size against 7z -mx5, times against tar | zstd)."
    echo
    awk -F'\t' -f "$HERE/corpora-report.awk" "$ROWS"
}
mkdir -p "$HERE/results"
report >"$HERE/results/corpora-latest.md"
cat "$HERE/results/corpora-latest.md"
if [ "$UPDATE_README" = 1 ] && grep -q '<!-- corpora results begin -->' "$HERE/README.md"; then
    awk -v f="$HERE/results/corpora-latest.md" '
        /<!-- corpora results begin -->/ { print; while ((getline l < f) > 0) print l; skip = 1; next }
        /<!-- corpora results end -->/ { skip = 0 }
        !skip { print }' "$HERE/README.md" >"$RUN/README.md"
    cp "$RUN/README.md" "$HERE/README.md"
fi
log "rows in $ROWS; table in bench/results/corpora-latest.md"
