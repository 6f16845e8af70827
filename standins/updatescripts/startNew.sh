#!/bin/sh
# Starts Varnix from the folder this script lies in, detached, after the updater has installed a new version; the
# updater ends right after starting this script.
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd) || exit 1
cd "$here" || exit 1
nohup "$here/Varnix" </dev/null >/dev/null 2>&1 &
exit 0
