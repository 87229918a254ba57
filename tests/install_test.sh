#!/usr/bin/env bash
# cmake --install into a fresh prefix installs exactly zeb and unzeb, their manual pages, the
# README and the schemas, the example kits with their side files and, when the build was
# configured with ZEB_PAGE, that page; the README's pictures; every installed file the manual pages
# and the README name is there; the programs keep their symbols unless installed with --strip; the
# installed zeb converts every installed example kit into the same dump that the build's zeb
# makes from the sources, and the installed unzeb reads that dump back into a kit that converts
# to the same bytes. The configure step says whether a page will be installed.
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

page=$(sed -n 's/^ZEB_PAGE:[A-Z]*=//p' "$build/CMakeCache.txt")
expected=$({ echo bin/zeb; echo bin/unzeb; echo share/man/man1/zeb.1; echo share/man/man1/unzeb.1
             for doc in README.md zeb-messages.schema.json unzeb-json.schema.json web/zeb-page.png web/zeb-memory.png web/zeb-panels.png; do
                 echo share/doc/zeb/$doc
             done
             (cd "$src/examples" && find . -type f | sed 's|^\./|share/zeb/examples/|')
             [ -n "$page" ] && echo share/zeb/zeb.html; } | sort)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] ||
    fail "installed files differ from the expected ones:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
# The install keeps the programs as the build made them, symbols and debugging information
# too where the build has them; "cmake --install --strip" (as the release installs) strips them.
cmake --install "$build" --prefix "$tmp/stripped" --strip >"$tmp/install-strip.log" 2>&1 ||
    { cat "$tmp/install-strip.log"; echo "FAIL: cmake --install --strip"; exit 1; }
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
for prog in zeb unzeb; do
    [ -x "$prefix/bin/$prog" ] || fail "bin/$prog is not executable"
    sections=$(readelf -S "$prefix/bin/$prog")
    grep -q '\.symtab' <<<"$sections" || fail "bin/$prog is installed without its symbols"
    if [ "$build_type" = RelWithDebInfo ] || [ "$build_type" = Debug ]; then
        grep -q '\.debug_info' <<<"$sections" || fail "bin/$prog is installed without its debugging information"
    fi
    [ -z "$(readelf -S "$tmp/stripped/bin/$prog" | grep -E '\.symtab|\.debug_')" ] ||
        fail "cmake --install --strip leaves symbols in bin/$prog"
    cmp -s "$src/$prog.1" "$prefix/share/man/man1/$prog.1" ||
        fail "the installed manual page is not $prog.1"
    found=$(MANPATH="$prefix/share/man" man -w $prog 2>&1)
    [ "$found" = "$prefix/share/man/man1/$prog.1" ] || fail "man -w $prog finds '$found'"
    # The page is named whether this build installs it or not: the package does.
    named=$(MANWIDTH=1000 man -l "$prefix/share/man/man1/$prog.1" 2>/dev/null |
            grep -o 'prefix/share/[^ ,:()]*' | sed 's/\.$//' | sort -u)
    grep -qx prefix/share/doc/zeb/README.md <<<"$named" || fail "$prog.1 does not name the installed README"
    for path in $named; do
        [ -e "$prefix/${path#prefix/}" ] || fail "$prog.1 names $path, which is not installed"
    done
done
for doc in README.md zeb-messages.schema.json unzeb-json.schema.json web/zeb-page.png web/zeb-memory.png web/zeb-panels.png; do
    cmp -s "$src/$doc" "$prefix/share/doc/zeb/$doc" || fail "the installed share/doc/zeb/$doc is not $doc"
done
# Every relative link and picture of the installed README leads to an installed file.
links=$(grep -oE '\]\([^)#[:space:]][^)[:space:]]*\)' "$prefix/share/doc/zeb/README.md" |
        sed 's/^](//; s/)$//; s/#.*//' | grep -vE '^[a-z][a-z0-9+.-]*:' | sort -u)
[ -n "$links" ] || fail "the installed README has no relative link: the link test reads none"
for link in $links; do
    [ -f "$prefix/share/doc/zeb/$link" ] || fail "the installed README links to $link, which is not installed"
done
if [ -n "$page" ]; then
    cmp -s "$page" "$prefix/share/zeb/zeb.html" || fail "the installed page is not ZEB_PAGE ($page)"
fi

# Configured alone, a build says whether it will install a page, and refuses one that is missing.
echo '<!doctype html>' >"$tmp/page.html"
while IFS='|' read -r given want_status want; do
    out=$(cmake -S "$src" -B "$tmp/configure" -DZEB_TESTS=OFF "-DZEB_PAGE=$given" 2>&1)
    got_status=$?
    out=$(tr -s ' \n' ' ' <<<"$out")  # CMake wraps an error's text
    [ $got_status -eq "$want_status" ] || fail "ZEB_PAGE='$given': configure exits $got_status"
    grep -qF -- "$want" <<<"$out" || fail "ZEB_PAGE='$given': configure does not say '$want':"$'\n'"$out"
done <<EOF
|0|-- No page will be installed: set ZEB_PAGE to a built zeb.html to install one
$tmp/page.html|0|-- The page $tmp/page.html will be installed as share/zeb/zeb.html
$tmp/missing.html|1|ZEB_PAGE=$tmp/missing.html: no such file; build the page first (bash scripts/web.sh).
EOF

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
