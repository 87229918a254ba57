#!/usr/bin/env bash
# shellcheck disable=SC2317  # cleanup and stop run from the traps
# Differential run: the same generated inputs through two builds of zeb and unzeb, and
# everything they print, write and exit with compared byte for byte.
#
#   bash bench/differential/run.sh OLD_DIR NEW_DIR [N_KITS] [N_SYSEX]
#
# OLD_DIR and NEW_DIR each hold a built `zeb` and `unzeb`. Defaults: 10000 kit cases and
# 2000 sysex cases. SEED (default 1) picks the cases, JOBS the number of parallel workers,
# KEEP_FAILED=DIR keeps the cases that differ, MESSAGES=1 compares zeb's zeb_messages
# output too (written to msgs.jsonl in every zeb case that sets none). Exit status 0: identical; 1: a difference;
# 2: a usage or generation error.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 4 ]; then
    echo "usage: bash bench/differential/run.sh OLD_DIR NEW_DIR [N_KITS] [N_SYSEX]" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
kits=${3:-10000}
sysex=${4:-2000}
for d in "$old" "$new"; do
    for p in zeb unzeb; do
        [ -x "$d/$p" ] || { echo "run.sh: no program $p in $d" >&2; exit 2; }
    done
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zeb-differential.XXXXXX")
child=
cleanup() {
    # A read-only file or folder must not keep the removal from finishing.
    chmod -R u+rwX "$tmp" 2>/dev/null || true
    rm -rf "$tmp"
}
stop() {
    # The Python step ends its workers on TERM; wait for that before removing their files.
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    exit "$1"
}
trap cleanup EXIT
trap 'stop 130' INT
trap 'stop 143' TERM

# Runs a step in the background and waits for it, so that a signal reaches the traps at once.
step() {
    "$@" &
    child=$!
    local rc=0
    wait "$child" || rc=$?
    child=
    return "$rc"
}

start=$SECONDS
step python3 -B "$here/gen.py" --seed "${SEED:-1}" --kits "$kits" --sysex "$sysex" --zeb "$old/zeb" \
    "$tmp/cases" || { echo "run.sh: generating the cases failed" >&2; exit 2; }
echo "generated $kits kit and $sysex sysex cases in $((SECONDS - start)) s"
mkdir "$tmp/work"
status=0
step python3 -B "$here/compare.py" "$tmp/cases" "$old" "$new" "$tmp/work" || status=$?
echo "total $((SECONDS - start)) s"
exit "$status"
