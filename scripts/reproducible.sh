#!/usr/bin/env bash
# Builds the release of HEAD twice with scripts/release.sh, from two clones in different
# directories, one after the other (so at different times), the second with another umask and
# time zone, and compares every file of the two dist/ byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse HEAD)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

one=$tmp/one/zeb
two=$tmp/two/somewhere/else/zeb
for clone in "$one" "$two"; do
    git clone -q --shared --no-checkout . "$clone"
    git -C "$clone" checkout -q --detach "$commit"
done
# Runs one release, its output shown only when it fails.
release() {  # clone
    bash "$1/scripts/release.sh" >"$1.log" 2>&1 || { cat "$1.log" >&2; echo "reproducible.sh: release.sh failed in $1" >&2; exit 1; }
}
echo "== release of $commit in $one, $(date -u +%T)"
release "$one"
echo "== release of $commit in $two, $(date -u +%T), umask 077, TZ=Asia/Kathmandu"
(umask 077 && TZ=Asia/Kathmandu release "$two")

names=$(cd "$one/dist" && ls -A)
[ "$names" = "$(cd "$two/dist" && ls -A)" ] ||
    { echo "FAIL: the two dist/ hold other files:"; diff <(echo "$names") <(cd "$two/dist" && ls -A); exit 1; }
status=0
for f in $names; do
    cmp -s "$one/dist/$f" "$two/dist/$f" || { echo "FAIL: $f differs between the two builds"; status=1; }
done
[ $status -eq 0 ] || exit 1
echo "the $(wc -w <<<"$names") files of dist/ are the same bytes in both builds:"
(cd "$one/dist" && for f in $names; do printf '%9d  %s  %s\n' "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)" "$f"; done)
