#!/usr/bin/env bash
# Benchmark: builds zeb and unzeb in Release and measures start-up, throughput, growth,
# unzeb's reading of large banks and peak memory, each as a ratio against a baseline
# run in the same session, and the programs' sizes.
# Usage: bash bench/run.sh [runs] [before]
#   runs: start-up repetitions, default 101
#   before: a commit; its zeb and unzeb are built too (from "git archive") and run in
#           the same rounds, so that before and after come from one run
# Everything it makes lies in bench/out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$here/out
runs=${1:-101}
before=${2:-}
big_runs=5
mkdir -p "$out"

build() {  # source directory, build directory
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DZEB_TESTS=OFF >/dev/null
  cmake --build "$2" --target zeb unzeb -j4 >/dev/null
}
build "$root" "$out/build"
zeb=$out/build/zeb
unzeb=$out/build/unzeb
if [ -n "$before" ]; then
  rm -rf "$out/before-src"
  mkdir -p "$out/before-src"
  git -C "$root" archive "$before" | tar -x -C "$out/before-src"
  build "$out/before-src" "$out/before-build"
  bzeb=$out/before-build/zeb
  bunzeb=$out/before-build/unzeb
fi
# Static, so that its own resident set lies below that of what it measures.
cc -O2 -Wall -Wextra -static -o "$out/runner" "$here/runner.c"
cc -O2 -static -o "$out/empty" "$here/empty.c"  # static, as zeb is
# The floors: a memchr pass over a sysex file, a memchr line loop over a kit file, and
# the least a dump writer must do.
cc -O2 -Wall -Wextra -static -o "$out/memchr_pass" "$here/memchr_pass.c"
cc -O2 -Wall -Wextra -static -o "$out/memchr_lines" "$here/memchr_lines.c"
cc -O2 -Wall -Wextra -static -o "$out/writer" "$here/writer.c"
cc -O2 -Wall -Wextra -static -o "$out/list_floor" "$here/list_floor.c"  # -t's lines of a binary bank
# Debian's python3, whose mido reads sysex files.
python=/usr/bin/python3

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
# The banks: copies of the record-heavy kit's dump (84 keys used) for the 32 patches,
# repeated; and captures of the 32 dumps followed by other makers' messages.
for mb in 1 10 100; do
  [ -f bank$mb.syx ] || python3 "$here/gen_bank.py" records10.syx binary $mb bank$mb.syx
  [ -f bank$mb.hex ] || python3 "$here/gen_bank.py" records10.syx hex $mb bank$mb.hex
  [ -f capture$mb.syx ] || python3 "$here/gen_bank.py" records10.syx binary $mb capture$mb.syx captured
  [ -f capture$mb.hex ] || python3 "$here/gen_bank.py" records10.syx hex $mb capture$mb.hex captured
done
mkdir -p decoded  # the 32 kit files of each capture, replaced in every run

# Fields of a runner line: median ms, fastest ms, peak resident set KB.
field() { echo "$1" | awk -v n="$2" '{print $n}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mbps() { awk -v f="$1" -v ms="$2" 'BEGIN {printf "%.0f", (f / 1e6) / (ms / 1e3)}'; }
size_of() { stat -c %s "$1"; }
# The goals of this work, printed together at the end: label, figure, its floor, the
# ratio, the most it may be.
goals=()
goal() {
  local met; met=$(awk -v r="$4" -v g="$5" 'BEGIN {print (r <= g) ? "met" : "not met"}')
  goals+=("$(printf "%-44s %s against %s: %sx; goal <= %sx: %s" "$1" "$2" "$3" "$4" "$5" "$met")")
}
row() {  # label, runner line[, baseline runner line, baseline name]
  if [ $# -gt 2 ]; then
    printf "  %-40s %9s ms  %7s KB  ratio to %s %s\n" "$1" "$(field "$2" 1)" "$(field "$2" 3)" "$4" \
      "$(ratio "$(field "$2" 1)" "$(field "$3" 1)")"
  else
    printf "  %-40s %9s ms  %7s KB\n" "$1" "$(field "$2" 1)" "$(field "$2" 3)"
  fi
}

echo
echo "machine: $(nproc) cores; $("$zeb" | tail -1)${before:+; before: $before}"

echo
echo "start-up: median of $runs runs, converting examples/disco.kit"
# A new output file each run, then replacing the existing one each run, each round
# with the minimal writer that does the same.
fresh_cmds=(./empty ::: ./writer new fresh.syx ::: "$zeb" kit "$root/examples/disco.kit" fresh.syx)
repl_cmds=(./empty ::: ./writer replace disco.syx ::: "$zeb" kit "$root/examples/disco.kit" disco.syx)
if [ -n "$before" ]; then
  fresh_cmds+=(::: "$bzeb" kit "$root/examples/disco.kit" fresh.syx)
  repl_cmds+=(::: "$bzeb" kit "$root/examples/disco.kit" disco.syx)
fi
mapfile -t fresh < <(./runner -f fresh.syx "$runs" "${fresh_cmds[@]}")
mapfile -t repl < <(./runner "$runs" "${repl_cmds[@]}")
row "empty C program" "${fresh[0]}"
row "minimal new-file writer" "${fresh[1]}" "${fresh[0]}" "empty"
row "zeb, new output file" "${fresh[2]}" "${fresh[1]}" "writer"
[ -z "$before" ] || row "before: zeb, new output file" "${fresh[3]}" "${fresh[1]}" "writer"
row "empty C program" "${repl[0]}"
row "minimal atomic writer" "${repl[1]}" "${repl[0]}" "empty"
row "zeb, replacing the output file" "${repl[2]}" "${repl[1]}" "writer"
[ -z "$before" ] || row "before: zeb, replacing the output file" "${repl[3]}" "${repl[1]}" "writer"

echo
echo "unzeb start-up: median of $runs runs, reading back disco.syx, the dump of examples/disco.kit"
un_cmds=(./empty ::: "$unzeb" -t disco.syx ::: "$unzeb" disco.syx - ::: "$unzeb" -f disco.syx disco-back.kit)
[ -z "$before" ] || un_cmds+=(::: "$bunzeb" -t disco.syx ::: "$bunzeb" disco.syx - ::: "$bunzeb" -f disco.syx disco-back.kit)
mapfile -t un < <(./runner "$runs" "${un_cmds[@]}")
mapfile -t un_fresh < <(./runner -f fresh.kit "$runs" ./empty ::: "$unzeb" disco.syx fresh.kit)
row "empty C program" "${un[0]}"
labels=("unzeb -t (check only)" "unzeb, kit to standard output" "unzeb -f, replacing the kit file")
for n in 0 1 2; do
  row "${labels[$n]}" "${un[$((n + 1))]}" "${un[0]}" "empty"
  [ -z "$before" ] || row "before: ${labels[$n]}" "${un[$((n + 4))]}" "${un[0]}" "empty"
done
row "unzeb, new kit file" "${un_fresh[1]}" "${un_fresh[0]}" "its round's empty"

echo
echo "throughput: median of $big_runs runs, against wc -l on the same file"
for kit in comments100 records100; do
  cmds=("$zeb" kit $kit.kit $kit.syx ::: wc -l $kit.kit ::: ./memchr_lines $kit.kit)
  [ -z "$before" ] || cmds+=(::: "$bzeb" kit $kit.kit $kit.syx)
  mapfile -t t < <(./runner "$big_runs" "${cmds[@]}")
  size=$(size_of $kit.kit)
  z=$(mbps "$size" "$(field "${t[0]}" 1)")
  w=$(mbps "$size" "$(field "${t[1]}" 1)")
  m=$(mbps "$size" "$(field "${t[2]}" 1)")
  printf "  %-12s zeb %6s MB/s (%s ms, %s KB)  wc -l %6s MB/s (%s KB)  zeb/wc %s\n" $kit "$z" \
    "$(field "${t[0]}" 1)" "$(field "${t[0]}" 3)" "$w" "$(field "${t[1]}" 3)" "$(ratio "$z" "$w")"
  printf "  %-12s memchr line loop %6s MB/s (%s ms)  loop/wc %s  zeb time / loop time %s\n" $kit "$m" \
    "$(field "${t[2]}" 1)" "$(ratio "$m" "$w")" "$(ratio "$(field "${t[0]}" 1)" "$(field "${t[2]}" 1)")"
  goal "zeb, $kit, time" "$(field "${t[0]}" 1) ms" "the memchr line loop's $(field "${t[2]}" 1) ms" \
    "$(ratio "$(field "${t[0]}" 1)" "$(field "${t[2]}" 1)")" "$([ $kit = records100 ] && echo 5 || echo 1.2)"
  if [ -n "$before" ]; then
    b=$(mbps "$size" "$(field "${t[3]}" 1)")
    printf "  %-12s before %6s MB/s (%s ms, %s KB)  before/wc %s  after/before %s\n" $kit "$b" \
      "$(field "${t[3]}" 1)" "$(field "${t[3]}" 3)" "$(ratio "$b" "$w")" "$(ratio "$z" "$b")"
  fi
done
echo "  targets: records100 >= 1.6x before; comments100 zeb/wc >= 0.7 and zeb within 1.2x the line loop's time"
# The record-heavy kit with its messages in a file, as "zeb kit big.kit > log" leaves them.
cmds=(sh -c "exec $zeb kit records100.kit records100.syx > z.out")
[ -z "$before" ] || cmds+=(::: sh -c "exec $bzeb kit records100.kit records100.syx > z.out")
mapfile -t t < <(./runner "$big_runs" "${cmds[@]}")
line="  records100, messages to a file: $(field "${t[0]}" 1) ms"
[ -z "$before" ] || line+="; before $(field "${t[1]}" 1) ms; after/before $(ratio "$(field "${t[1]}" 1)" "$(field "${t[0]}" 1)")x"
echo "$line"
rm -f z.out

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

echo
echo "unzeb on banks: median of 5 runs (3 at 100 MB; mido once at 100 MB), against a memchr pass and mido"
# The floor for -t reads binary banks only; it must write what -t writes, byte for byte,
# on both streams apart and on one file.
for mb in 1 10 100; do
  ./list_floor bank$mb.syx > f.out 2> f.err; "$unzeb" -t bank$mb.syx > t.out 2> t.err
  same=$(cmp -s f.out t.out && cmp -s f.err t.err && echo yes || echo NO)
  ./list_floor bank$mb.syx > f.out 2>&1; "$unzeb" -t bank$mb.syx > t.out 2>&1
  cmp -s f.out t.out || same=NO
  echo "  list_floor writes what unzeb -t writes of bank$mb.syx: $same"
done
rm -f f.out f.err t.out t.err
# -t on banks whose patches repeat, which it lists whole and warns of; decoding on
# captures of 32 dumps among other makers' messages, which it writes as 32 kit files.
for mb in 1 10 100; do
  for form in syx hex; do
    f=bank$mb.$form
    c=capture$mb.$form
    n=$([ $mb = 100 ] && echo 3 || echo 5)
    cmds=(./memchr_pass $f ::: "$unzeb" -t $f ::: "$unzeb" -f $c decoded/)
    [ -z "$before" ] || cmds+=(::: "$bunzeb" -t $f ::: "$bunzeb" -f $c decoded/)
    floor=0  # where the floor stands among the rounds' lines; 0: none, for hex
    if [ $form = syx ]; then
      floor=$([ -n "$before" ] && echo 5 || echo 3)
      cmds+=(::: ./list_floor $f)
    fi
    [ $mb = 100 ] || cmds+=(::: "$python" "$here/mido_read.py" $f)
    mapfile -t u < <(./runner $n "${cmds[@]}")
    [ $mb != 100 ] || u+=("$(./runner 1 "$python" "$here/mido_read.py" $f)")
    mido=${u[$((${#u[@]} - 1))]}
    size=$(size_of $f)
    show() {  # label, runner line
      printf "  %-9s %-20s %7s MB/s  %5s x memchr  %6s x mido  %8s KB\n" $f "$1" "$(mbps "$size" "$(field "$2" 1)")" \
        "$(ratio "$(field "$2" 1)" "$(field "${u[0]}" 1)")" "$(ratio "$(field "$mido" 1)" "$(field "$2" 1)")" \
        "$(field "$2" 3)"
    }
    show "memchr pass" "${u[0]}"
    show "mido" "$mido"
    show "unzeb -t" "${u[1]}"
    if [ $floor != 0 ]; then
      show "list floor" "${u[$floor]}"
      printf "  %-9s unzeb -t / list floor: %s\n" $f "$(ratio "$(field "${u[1]}" 1)" "$(field "${u[$floor]}" 1)")"
    fi
    if [ $mb = 100 ] && [ $form = syx ]; then
      goal "unzeb -t, $f, against the list floor" "$(field "${u[1]}" 1) ms" "$(field "${u[$floor]}" 1) ms" \
        "$(ratio "$(field "${u[1]}" 1)" "$(field "${u[$floor]}" 1)")" 1.4
      goal "unzeb -t, $f, against the memchr pass" "$(field "${u[1]}" 1) ms" "$(field "${u[0]}" 1) ms" \
        "$(ratio "$(field "${u[1]}" 1)" "$(field "${u[0]}" 1)")" 4
    fi
    show "unzeb -f, capture" "${u[2]}"
    if [ -n "$before" ]; then
      show "before: unzeb -t" "${u[3]}"
      show "before: -f, capture" "${u[4]}"
      printf "  %-9s after/before: -t %s, decoding %s\n" $f "$(ratio "$(field "${u[3]}" 1)" "$(field "${u[1]}" 1)")" \
        "$(ratio "$(field "${u[4]}" 1)" "$(field "${u[2]}" 1)")"
    fi
  done
done
echo "  (x memchr: time over the memchr pass's; x mido: mido's time over this one's)"

echo
echo "unzeb -t on bank100.syx, its messages and lines sent to files: median of 3 runs"
# Both streams on one file, then standard error on a file of its own, as a user's
# "unzeb -t bank.syx > list.txt" leaves it.
for to in "> t.out 2>&1" "> t.out 2> t.err"; do
  cmds=(sh -c "exec $unzeb -t bank100.syx $to" ::: sh -c "exec ./list_floor bank100.syx $to")
  [ -z "$before" ] || cmds+=(::: sh -c "exec $bunzeb -t bank100.syx $to")
  mapfile -t v < <(./runner 3 "${cmds[@]}")
  line="  unzeb -t bank100.syx $to: $(field "${v[0]}" 1) ms; list floor $(field "${v[1]}" 1) ms, ratio $(ratio "$(field "${v[0]}" 1)" "$(field "${v[1]}" 1)")"
  [ -z "$before" ] || line+="; before $(field "${v[2]}" 1) ms; after/before $(ratio "$(field "${v[2]}" 1)" "$(field "${v[0]}" 1)")x"
  echo "$line"
done
rm -f t.out t.err

echo
echo "sizes, stripped"
for prog in zeb unzeb; do
  strip -o "$prog.stripped" "$out/build/$prog"
  line="  $prog $(size_of "$prog.stripped") bytes"
  if [ -n "$before" ]; then
    strip -o "$prog.before.stripped" "$out/before-build/$prog"
    line+="; before $(size_of "$prog.before.stripped") bytes"
  fi
  echo "$line"
done

echo
echo "the page, in Chromium and in Firefox (bench/web.mjs; goals: the converted example drawn <= 1.3x the"
echo "editor-only page's, the memory view drawn in the conversion's frame, one storage write a batch)"
if command -v emcc >/dev/null && command -v node >/dev/null && bash "$root/scripts/web.sh" >/dev/null; then
  earlier=""
  if [ -n "$before" ]; then  # the earlier page, built with a copy of this tree's packages
    # A copy, not a link: the earlier tree's web.sh may run npm ci, which empties the
    # folder it is given, and this tree's packages must outlive the benchmark.
    rm -rf "$out/before-src/node_modules"
    cp -a "$root/node_modules" "$out/before-src/node_modules"
    touch "$out/before-src/node_modules/.package-lock.json"
    if bash "$out/before-src/scripts/web.sh" >/dev/null 2>&1; then earlier=$out/before-src/build/web/zeb.html; fi
  fi
  for browser in chromium firefox; do
    (cd "$root" && node bench/web.mjs 300 30 "$browser" $earlier) | sed 's/^/  /' || echo "  $browser: not measured"
  done
else
  echo "  not measured: the page needs Emscripten and Node.js (bash scripts/web.sh)"
fi

echo "goals"
for g in "${goals[@]}"; do
  echo "  $g"
done
