#!/bin/sh
# Starts the updater Varnixup from the folder this script lies in, detached, so that the program which asked for
# the update can end at once and its files can be replaced.
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd) || exit 1
cd "$here" || exit 1
nohup "$here/Varnixup" </dev/null >/dev/null 2>&1 &
exit 0
