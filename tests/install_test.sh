#!/usr/bin/env bash
# cmake --install into a fresh prefix installs exactly zeb and unzeb, their manual pages,
# the example kits with their side files and, once scripts/web.sh has built it, the page; the installed zeb converts every installed example
# kit into the same dump that the build's zeb makes from the sources, and the installed unzeb
# reads that dump back into a kit that converts to the same bytes.
# Usage: install_test.sh BUILD_DIR ZEB SOURCE_DIR (ZEB: the build's own zeb)
set -uo pipefail
build=$(realpath "$1")
zeb=$(realpath "$2")
src=$(realpath "$3")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
status=0
fail() { echo "FAIL: $*"; status=1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }

expected=$({ echo bin/zeb; echo bin/unzeb; echo share/man/man1/zeb.1; echo share/man/man1/unzeb.1
             (cd "$src/examples" && find . -type f | sed 's|^\./|share/zeb/examples/|')
             [ -f "$src/build/web/zeb.html" ] && echo share/zeb/zeb.html; } | sort)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] ||
    fail "installed files differ from the expected ones:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
for prog in zeb unzeb; do
    [ -x "$prefix/bin/$prog" ] || fail "bin/$prog is not executable"
    # Only a debug build installs its programs with their symbols.
    symbols=$(readelf -S "$prefix/bin/$prog" | grep -c '\.symtab')
    if [ "$build_type" = Debug ]; then
        [ "$symbols" -eq 1 ] || fail "the debug build installed bin/$prog without its symbols"
    else
        [ "$symbols" -eq 0 ] || fail "bin/$prog is installed with its symbols ($build_type build)"
    fi
    cmp -s "$src/$prog.1" "$prefix/share/man/man1/$prog.1" ||
        fail "the installed manual page is not $prog.1"
    found=$(MANPATH="$prefix/share/man" man -w $prog 2>&1)
    [ "$found" = "$prefix/share/man/man1/$prog.1" ] || fail "man -w $prog finds '$found'"
done

if [ -f "$src/build/web/zeb.html" ]; then
    cmp -s "$src/build/web/zeb.html" "$prefix/share/zeb/zeb.html" || fail "the installed page is not build/web/zeb.html"
fi

# Each kit is converted from another directory, its side files found through zeb_dir.
examples=$prefix/share/zeb/examples
mkdir "$tmp/work" "$tmp/ref"
kits=0
for kit in "$examples"/*.kit; do
    [ -e "$kit" ] || continue
    kits=$((kits + 1))
    name=$(basename "$kit" .kit)
    out=$(cd "$tmp/work" && env -i zeb_dir="$examples/" "$prefix/bin/zeb" kit "$kit" "$name.bin")
    code=$?
    [ $code -eq 0 ] || fail "installed zeb exits $code on $name.kit: $out"
    tail -n1 <<<"$out" | grep -qx "zeb 0.2: kit files to XD-5 sysex dumps." ||
        fail "no tagline after converting $name.kit: $out"
    (cd "$tmp/ref" && env -i zeb_dir="$src/examples/" "$zeb" kit "$src/examples/$name" "$name.bin" >/dev/null)
    [ "$(stat -c %s "$tmp/work/$name.bin" 2>/dev/null)" = 462 ] || fail "$name.bin is not 462 bytes"
    cmp -s "$tmp/work/$name.bin" "$tmp/ref/$name.bin" ||
        fail "the installed zeb's $name.bin differs from the build's"
    out=$(cd "$tmp/work" && env -i "$prefix/bin/unzeb" "$name.bin" "back-$name.kit" 2>&1) ||
        fail "installed unzeb fails on $name.bin: $out"
    (cd "$tmp/work" && env -i zeb_dir="$examples/" "$prefix/bin/zeb" kit "back-$name" "back-$name.bin" >/dev/null)
    cmp -s "$tmp/work/$name.bin" "$tmp/work/back-$name.bin" ||
        fail "the kit unzeb reads from $name.bin does not convert back to it"
done
[ $kits -gt 0 ] || fail "no example kit was installed"
[ $status -eq 0 ] && echo "installed into a fresh prefix; $kits example kit(s) converted and read back"
exit $status
