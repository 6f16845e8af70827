#!/bin/sh
# Ends the file watcher that Varnix started: by the process id in its pid file in the per-user runtime folder,
# never by name. Run with /bin/sh and no arguments (the update start runs it before the updater replaces files).
# The runtime folder follows the program's rule: VARNIX_RUNTIME_DIR, else $XDG_RUNTIME_DIR/varnix, else
# <temp>/varnix-<uid>. Exit code 0 when no watcher runs any more.
set -u

if [ -n "${VARNIX_RUNTIME_DIR:-}" ]; then
    dir=$VARNIX_RUNTIME_DIR
elif [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    dir=$XDG_RUNTIME_DIR/varnix
else
    tmp=${TMPDIR:-/tmp}
    dir=${tmp%/}/varnix-$(id -u)
fi
pidfile=$dir/watchFile.pid

[ -f "$pidfile" ] || exit 0
pid=$(head -n 1 "$pidfile" | tr -cd '0-9')
[ -n "$pid" ] || exit 0

# A process id can be taken by another program after the watcher died: only the watcher itself is ended.
if [ -e "/proc/$pid/exe" ]; then
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    case "$exe" in
        */watchFile | */watchFile" (deleted)") ;;
        *) exit 0 ;;
    esac
elif ! kill -0 "$pid" 2>/dev/null; then
    exit 0
fi

kill -TERM "$pid" 2>/dev/null || exit 0
# Wait a little for it to go, so a following update does not replace a program still running.
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
kill -0 "$pid" 2>/dev/null && exit 1
exit 0
