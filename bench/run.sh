#!/usr/bin/env bash
# Benchmark: builds zeb and unzeb in Release and measures start-up, throughput, growth
# and peak memory, each as a ratio against a baseline run in the same session.
# Usage: bash bench/run.sh [runs]   (runs: start-up repetitions, default 101)
# Everything it makes lies in bench/out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$here/out
runs=${1:-101}
big_runs=5
mkdir -p "$out"

cmake -S "$root" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DZEB_TESTS=OFF >/dev/null
cmake --build "$out/build" --target zeb unzeb -j2 >/dev/null
zeb=$out/build/zeb
unzeb=$out/build/unzeb
# Static, so that its own resident set lies below that of what it measures.
cc -O2 -Wall -Wextra -static -o "$out/runner" "$here/runner.c"
cc -O2 -o "$out/empty" "$here/empty.c"  # dynamically linked, the ordinary way

for mb in 10 30 100; do
  [ -f "$out/records$mb.kit" ] || python3 "$here/gen_kit.py" records $mb "$out/records$mb.kit"
done
[ -f "$out/comments100.kit" ] || python3 "$here/gen_kit.py" comments 100 "$out/comments100.kit"

export zeb_dir=$root/examples/
cd "$out"
# Every kit must convert: the runner stops at a run whose status is not 0.
"$zeb" kit "$root/examples/disco.kit" disco.syx | grep 'keys assigned' >/dev/null
for kit in records10 records30 records100 comments100; do
  "$zeb" kit $kit.kit $kit.syx | grep 'keys assigned' | sed "s/^/$kit: /"
done

# Fields of a runner line: median ms, fastest ms, peak resident set KB.
field() { echo "$1" | awk -v n="$2" '{print $n}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mbps() { awk -v f="$1" -v ms="$2" 'BEGIN {printf "%.0f", (f / 1e6) / (ms / 1e3)}'; }
size_of() { stat -c %s "$1"; }

echo
echo "machine: $(nproc) cores; $("$zeb" | tail -1)"

echo
echo "start-up: median of $runs runs, converting examples/disco.kit"
# A new output file each run, then replacing the existing one each run.
mapfile -t fresh < <(./runner -f fresh.syx "$runs" ./empty ::: "$zeb" kit "$root/examples/disco.kit" fresh.syx)
mapfile -t repl < <(./runner "$runs" ./empty ::: "$zeb" kit "$root/examples/disco.kit" disco.syx)
printf "  %-34s %8s ms  %6s KB\n" "empty C program" "$(field "${fresh[0]}" 1)" "$(field "${fresh[0]}" 3)"
printf "  %-34s %8s ms  %6s KB  ratio %s (target <= 1.2)\n" "zeb, new output file" \
  "$(field "${fresh[1]}" 1)" "$(field "${fresh[1]}" 3)" "$(ratio "$(field "${fresh[1]}" 1)" "$(field "${fresh[0]}" 1)")"
printf "  %-34s %8s ms  %6s KB  ratio %s (empty: %s ms)\n" "zeb, replacing the output file" \
  "$(field "${repl[1]}" 1)" "$(field "${repl[1]}" 3)" "$(ratio "$(field "${repl[1]}" 1)" "$(field "${repl[0]}" 1)")" \
  "$(field "${repl[0]}" 1)"

echo
echo "unzeb start-up: median of $runs runs, reading back disco.syx, the dump of examples/disco.kit"
# Round robin with zeb's conversion of the same kit, each replacing its output file.
mapfile -t un < <(./runner "$runs" ./empty ::: "$zeb" kit "$root/examples/disco.kit" disco.syx \
  ::: "$unzeb" -t disco.syx ::: "$unzeb" disco.syx - ::: "$unzeb" -f disco.syx disco-back.kit)
mapfile -t un_fresh < <(./runner -f fresh.kit "$runs" ./empty ::: "$unzeb" disco.syx fresh.kit)
un_row() {
  printf "  %-34s %8s ms  %6s KB  ratio %s\n" "$1" "$(field "$2" 1)" "$(field "$2" 3)" \
    "$(ratio "$(field "$2" 1)" "$(field "$3" 1)")"
}
printf "  %-34s %8s ms  %6s KB\n" "empty C program" "$(field "${un[0]}" 1)" "$(field "${un[0]}" 3)"
un_row "zeb, replacing the output file" "${un[1]}" "${un[0]}"
un_row "unzeb -t (check only)" "${un[2]}" "${un[0]}"
un_row "unzeb, kit to standard output" "${un[3]}" "${un[0]}"
un_row "unzeb -f, replacing the kit file" "${un[4]}" "${un[0]}"
printf "  %-34s %8s ms  %6s KB  ratio %s (empty: %s ms)\n" "unzeb, new kit file" \
  "$(field "${un_fresh[1]}" 1)" "$(field "${un_fresh[1]}" 3)" \
  "$(ratio "$(field "${un_fresh[1]}" 1)" "$(field "${un_fresh[0]}" 1)")" "$(field "${un_fresh[0]}" 1)"

echo
echo "throughput: median of $big_runs runs, against wc -l on the same file"
for kit in comments100 records100; do
  mapfile -t t < <(./runner "$big_runs" "$zeb" kit $kit.kit $kit.syx ::: wc -l $kit.kit)
  size=$(size_of $kit.kit)
  z=$(mbps "$size" "$(field "${t[0]}" 1)")
  w=$(mbps "$size" "$(field "${t[1]}" 1)")
  printf "  %-12s zeb %6s MB/s (%s ms, %s KB)  wc -l %6s MB/s (%s KB)  zeb/wc %s\n" $kit "$z" \
    "$(field "${t[0]}" 1)" "$(field "${t[0]}" 3)" "$w" "$(field "${t[1]}" 3)" "$(ratio "$z" "$w")"
done
echo "  targets: records100 >= 100 MB/s; comments100 zeb/wc >= 0.25"

echo
echo "growth: record-heavy kits, median of $big_runs runs (MB = 10^6 bytes)"
mapfile -t g < <(./runner "$big_runs" "$zeb" kit records10.kit r.syx ::: "$zeb" kit records30.kit r.syx \
  ::: "$zeb" kit records100.kit r.syx)
sizes=(10 30 100)
per=()
for n in 0 1 2; do
  kit=records${sizes[$n]}
  ms=$(field "${g[$n]}" 1)
  p=$(awk -v f="$(size_of $kit.kit)" -v ms="$ms" 'BEGIN {printf "%.3f", ms / (f / 1e6)}')
  per+=("$p")
  printf "  %-12s %9s ms  %7s ms/MB  %6s KB\n" $kit "$ms" "$p" "$(field "${g[$n]}" 3)"
done
awk -v a="${per[0]}" -v b="${per[1]}" -v c="${per[2]}" 'BEGIN {
  lo = a; hi = a; if (b < lo) lo = b; if (c < lo) lo = c; if (b > hi) hi = b; if (c > hi) hi = c
  printf "  spread of ms/MB: %.1f%% (target <= 10%%)\n", (hi / lo - 1) * 100 }'
