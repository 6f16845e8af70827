#!/usr/bin/env bash
# Corpora of this machine's own files, of other kinds than the generated bench corpus, and their size table:
# VarnixCore against 7z -mx5 and tar | zstd -3 -T0 on each, on all cores and on two.
#
#   bench/corpora.sh make [names...]       builds the corpora (default: all) in <work>/corpora/<name>/corpus
#   bench/corpora.sh measure [names...]    the table: size, create and extract wall and CPU time, medians of --repeat
#
# The corpora (regular files only, copied, so no tool sees hard or symbolic links; path order; each capped):
#   headers  /usr/include, with the C++ headers of libcgal-dev and libeigen3-dev installed (about 330 MB)
#   libs     the shared libraries of /usr/lib/x86_64-linux-gnu (lib*.so*) of less than 64 MiB each, up to 400 MB
#   docs     /usr/share/doc, /usr/share/man, /usr/share/info and /usr/share/locale: text, its .gz files and message
#            catalogs, up to 400 MB
#   share    the rest of /usr/share (icons, fonts, data files, scripts, ...), up to 400 MB
# Which files they hold depends on the machine's packages: compare runs made on one machine.
set -eEuo pipefail
trap 'echo "corpora.sh: stopped by a failing command at line $LINENO" >&2' ERR

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$HERE")
WORK=${TMPDIR:-/tmp}/varnix-bench
BUILD=$REPO/build-bench
REPEAT=3
INSTALL=1
CORES="all 0,1"
PEERS="7z tz"
PASSWORD='Bench-Passw0rd!'
ALL="headers libs docs share"

usage() {
    cat <<USAGE
usage: bench/corpora.sh make|measure [options] [names...]   (names: $ALL; default all)
  --work DIR      work folder (default \$TMPDIR/varnix-bench); corpora in DIR/corpora
  --build DIR     build folder with bin/vnxbench and bin/libVarnixCore.so (default build-bench)
  --repeat R      runs per measurement; the table shows the median (default 3)
  --cores "SETS"  core sets: "all" and taskset lists (default "all 0,1")
  --peers "P"     peers measured beside VarnixCore: 7z (7z -mx5), tz (tar | zstd -3 -T0) (default "7z tz")
  --lib PATH      another libVarnixCore.so to measure instead of the build's
  --no-install    do not install the packages the corpora need
USAGE
}

[ $# -gt 0 ] || { usage >&2; exit 2; }
MODE=$1
shift
NAMES=()
LIB=""
while [ $# -gt 0 ]; do
    case "$1" in
    --work) WORK=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --repeat) REPEAT=$2; shift 2 ;;
    --cores) CORES=$2; shift 2 ;;
    --peers) PEERS=$2; shift 2 ;;
    --lib) LIB=$2; shift 2 ;;
    --no-install) INSTALL=0; shift ;;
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
