#!/usr/bin/env bash
# Starts the local web service for ./run.sh: its own data folder, a demo account, and a varnix.ini beside the
# program that points the client at it and trusts its generated certificate.
#   start-service.sh <program folder> <run folder>
# Writes the service's process id to <run folder>/service.pid.
set -euo pipefail
BIN=$(cd "$1" && pwd)
RUN=$(mkdir -p "$2" && cd "$2" && pwd)
DATA="$RUN/service-data"
PORT="${VARNIX_SERVICE_PORT:-0}" # 0: a free port, which the service reports
DEMO_USER="${VARNIX_DEMO_USER:-demo}"
DEMO_PASSWORD="${VARNIX_DEMO_PASSWORD:-demo1234}"

mkdir -p "$DATA"
"$BIN/varnix-service" --data "$DATA" user add --name "$DEMO_USER" --password "$DEMO_PASSWORD" \
    --nickname "演示用户" --exists-ok yes > "$RUN/demo-user.txt"

LOG="$RUN/service.log"
: > "$LOG" # there before the loop below reads it, however late the service's shell opens it
"$BIN/varnix-service" --data "$DATA" --port "$PORT" > "$LOG" 2>&1 &
echo $! > "$RUN/service.pid"

BASE=""
for _ in $(seq 1 100); do
    BASE=$(sed -n 's/.*listening on \(https:[^ ]*\).*/\1/p' "$LOG" | head -n1)
    [ -n "$BASE" ] && break
    if ! kill -0 "$(cat "$RUN/service.pid")" 2>/dev/null; then
        echo "The web service did not start:" >&2
        cat "$LOG" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$BASE" ]; then
    echo "The web service did not report its address:" >&2
    cat "$LOG" >&2
    exit 1
fi

cat > "$BIN/varnix.ini" <<INI
[deployment]
serviceBase=$BASE
webSite=${BASE%varnix/}
caFile=$DATA/tls/cert.pem
INI

echo "Web service: $BASE (data in $DATA, log in $LOG)"
echo "Demo account: user \"$DEMO_USER\", password \"$DEMO_PASSWORD\" ($(cat "$RUN/demo-user.txt" | tr '\n' ' '))"
