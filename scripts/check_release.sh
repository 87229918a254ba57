#!/usr/bin/env bash
# Checks the release that scripts/release.sh left in dist/: its files and checksums; the
# tarball's programs convert the example to the bytes of the build's zeb (scripts/example.sh)
# and read the dump back; the Debian package's metadata satisfies dpkg-deb and lintian, and
# from a scratch root its programs, manual pages and README are where they belong and work;
# the page converts and saves the example in headless Chromium as the release's zeb does;
# the licence is in every archive, and the package's copyright file, machine-readable, names
# every component whose notice the page shows.
set -uo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8 MANWIDTH=80
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
ok() { echo "ok: $*"; }

# The reference: the example as the build's zeb converts it, into build/disco.bin.
bash scripts/example.sh || { echo "FAIL: scripts/example.sh"; exit 1; }
reference=$PWD/build/disco.bin
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
tarball=zeb-$version-linux-x86_64.tar.gz
deb=zeb_${version}_$(dpkg --print-architecture).deb
sources=zeb-$version-src.tar.gz

# dist/ holds the five files of this commit's release, their sums right.
got=$(cd dist 2>/dev/null && ls -A)
want=$(printf '%s\n' SHA256SUMS "$tarball" "$sources" zeb.html "$deb" | sort)
[ "$got" = "$want" ] || { echo "FAIL: dist/ holds"$'\n'"$got"$'\n'"not"$'\n'"$want"; exit 1; }
listed=$(sed 's/^[0-9a-f]\{64\}  //' dist/SHA256SUMS | sort)
[ "$listed" = "$(grep -vx SHA256SUMS <<<"$want")" ] || fail "SHA256SUMS lists"$'\n'"$listed"
(cd dist && sha256sum --strict -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
released=$(gzip -dc "dist/$sources" | git get-tar-commit-id)
[ "$released" = "$(git rev-parse HEAD)" ] || fail "dist/ is the release of $released, not of HEAD"
for f in "$tarball" "$deb" "$sources"; do
    grep -qF "\`$f\`" README.md || fail "the README's Download does not name $f"
done
mkdir "$tmp/src"
tar -xzf "dist/$sources" -C "$tmp/src"
src=$tmp/src/zeb-$version
grep -q '^MIT License$' "$src/LICENSE" 2>/dev/null || fail "the sources hold no MIT LICENSE"

# Converts the example that lies in $1 with the zeb of $2, then reads the dump back with the
# unzeb of $2 into a kit that converts to the same bytes; $3 names the programs' source.
converts_example() {  # examples_dir bin_dir what
    local work
    work=$(mktemp -d "$tmp/run.XXXX")
    local out
    out=$(cd "$work" && env -i zeb_dir="$1/" "$2/zeb" kit "$1/disco" disco.bin) ||
        { fail "$3: zeb kit disco: $out"; return; }
    tail -n1 <<<"$out" | grep -qx "zeb $version: kit files to XD-5 sysex dumps." ||
        fail "$3: zeb's tagline does not name version $version: $out"
    cmp "$work/disco.bin" "$reference" || { fail "$3: disco.bin differs from the build's"; return; }
    (cd "$work" && env -i "$2/unzeb" disco.bin back.kit >/dev/null &&
        env -i zeb_dir="$1/" "$2/zeb" kit back back.bin >/dev/null && cmp -s disco.bin back.bin) ||
        { fail "$3: unzeb's kit of disco.bin does not convert back to it"; return; }
    ok "$3 converts the example to the build's bytes and reads it back"
}

# Both programs are static and stripped.
static_and_stripped() {  # program
    local kind
    kind=$(file -b "$1")
    grep -q 'statically linked' <<<"$kind" && grep -q ', stripped' <<<"$kind" ||
        fail "$1 is not static and stripped: $kind"
}

# The package's copyright file is in the machine-readable format, gives zeb's licence as
# LICENSE words it, and has a paragraph for every package whose notice the page shows.
copyright_holds_the_notices() {  # copyright
    local first
    first=$(head -n1 "$1")
    [ "$first" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "the package's copyright file is not machine-readable: $first"
    awk '/^Files: \*$/ {f = 1} f && /^License:/ {print; exit}' "$1" | grep -qx 'License: Expat' ||
        fail "the package's copyright file gives zeb no Expat (MIT) licence"
    # The licence's words, as the copyright file indents them, after its title and copyright.
    local words
    words=$(tail -n +5 "$src/LICENSE" | sed 's/^$/./; s/^/ /')
    grep -qF -- "$(head -n1 <<<"$words")" "$1" && [ -z "$(comm -23 <(sort -u <<<"$words") <(sort -u "$1"))" ] ||
        fail "the package's copyright file lacks lines of LICENSE"
    # A package's notice is covered by a Files pattern matching its folder in node_modules;
    # the compiled-in code's (no version) by a paragraph whose comment names it.
    local patterns name version p found missing=""
    patterns=$(sed -n 's/^Files: //p' "$1" | tr ' ' '\n' | grep '^node_modules/')
    while IFS='"' read -r _ name _ version _; do
        [ "$name" = zeb ] && continue
        found=""
        if [ -n "$version" ]; then
            while IFS= read -r p; do
                # shellcheck disable=SC2053 # the pattern is the copyright file's glob
                [[ node_modules/$name/package.json == $p ]] && found=1
            done <<<"$patterns"
        else
            grep -qiE "^Comment: (the )?$name\b" "$1" && found=1
        fi
        [ -n "$found" ] || missing+=" '$name'"
    done < <(grep -o 'class="notice" data-name="[^"]*" data-version="[^"]*"' dist/zeb.html | sed 's/^class="notice" //')
    [ -z "$missing" ] && ok "the package's copyright file is machine-readable and covers every notice of the page" ||
        fail "the package's copyright file has no paragraph for:$missing"
}

echo "== $tarball"
tar -xzf "dist/$tarball" -C "$tmp"
top=$tmp/zeb-$version-linux-x86_64
got=$(cd "$top" && find . -type f | sort)
want=$({ printf './%s\n' zeb unzeb zeb.1 unzeb.1 README.md LICENSE zeb-messages.schema.json unzeb-json.schema.json zeb.html \
             web/zeb-page.png web/zeb-memory.png web/zeb-panels.png
         (cd "$src" && find ./examples -type f); } | sort)
[ "$got" = "$want" ] || fail "the tarball holds other files:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
for f in zeb.1 unzeb.1 README.md LICENSE zeb-messages.schema.json unzeb-json.schema.json web/*.png examples/*; do
    cmp -s "$src/$f" "$top/$f" || fail "the tarball's $f is not the sources'"
done
cmp -s dist/zeb.html "$top/zeb.html" || fail "the tarball's zeb.html is not dist/zeb.html"
static_and_stripped "$top/zeb"
static_and_stripped "$top/unzeb"
converts_example "$top/examples" "$top" "the tarball's zeb"

echo "== $deb"
for field in Package=zeb Version="$version" Architecture="$(dpkg --print-architecture)" Section=sound Priority=optional; do
    value=$(dpkg-deb -f "dist/$deb" "${field%%=*}")
    [ "$value" = "${field#*=}" ] || fail "the package's ${field%%=*} is '$value', not '${field#*=}'"
done
description=$(dpkg-deb -f "dist/$deb" Description)
[ "$(wc -l <<<"$description")" -gt 1 ] || fail "the package has no extended description: $description"
if command -v lintian >/dev/null; then
    # lintian leaves temporary files behind: in $tmp, they go with it.
    lint=$(TMPDIR=$tmp lintian --fail-on error,warning "dist/$deb" 2>&1)
    code=$?
    lint=$(grep -v 'running with root privileges' <<<"$lint")
    if [ $code -ne 0 ]; then fail "lintian:"$'\n'"$lint"; else ok "lintian: no error or warning${lint:+ ($lint)}"; fi
else
    echo "lintian is not installed (Debian: lintian): skipped"
fi
root=$tmp/root
dpkg -x "dist/$deb" "$root" || fail "dpkg -x"
got=$(cd "$root" && find . -type f | sort)
want=$({ printf './usr/bin/%s\n' zeb unzeb
         printf './usr/share/man/man1/%s.1.gz\n' zeb unzeb
         printf './usr/share/doc/zeb/%s\n' README.md zeb-messages.schema.json unzeb-json.schema.json copyright changelog.gz \
             web/zeb-page.png web/zeb-memory.png web/zeb-panels.png
         echo ./usr/share/lintian/overrides/zeb
         echo ./usr/share/zeb/zeb.html
         (cd "$src" && find ./examples -type f | sed 's|^\./|./usr/share/zeb/|'); } | sort)
[ "$got" = "$want" ] || fail "the package holds other files:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
cmp -s dist/zeb.html "$root/usr/share/zeb/zeb.html" || fail "the package's zeb.html is not dist/zeb.html"
copyright_holds_the_notices "$root/usr/share/doc/zeb/copyright"
static_and_stripped "$root/usr/bin/zeb"
static_and_stripped "$root/usr/bin/unzeb"
converts_example "$root/usr/share/zeb/examples" "$root/usr/bin" "the package's zeb"
for prog in zeb unzeb; do
    page=$root/usr/share/man/man1/$prog.1.gz
    found=$(MANPATH="$root/usr/share/man" man -w "$prog" 2>&1)
    [ "$found" = "$page" ] || fail "man -w $prog finds '$found'"
    warnings=$(man --warnings=w -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about the package's $prog.1.gz: $warnings"
    MANWIDTH=1000 man -l "$page" 2>/dev/null | grep -q 'prefix/share/doc/zeb/README.md' ||
        fail "the package's $prog.1 does not name the installed README"
done
[ -s "$root/usr/share/doc/zeb/README.md" ] && ok "the manual pages and the README they name are in place"

# dpkg -i into a root of its own, never the system's: with a dpkg database of its own, the
# package installs and goes again without a trace.
if [ "$(id -u)" -eq 0 ]; then
    scratch=$tmp/scratch
    mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
    touch "$scratch/var/lib/dpkg/status" "$scratch/var/lib/dpkg/available"
    dpkg_here() { dpkg --root="$scratch" --log=/dev/null "$@"; }
    if dpkg_here -i "dist/$deb" >"$tmp/dpkg.log" 2>&1; then
        [ "$(dpkg_here -s zeb | sed -n 's/^Status: //p')" = "install ok installed" ] || fail "dpkg -i: zeb is not installed"
        converts_example "$scratch/usr/share/zeb/examples" "$scratch/usr/bin" "zeb installed by dpkg -i"
        dpkg_here -r zeb >>"$tmp/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$tmp/dpkg.log")"
        [ -z "$(find "$scratch/usr" -type f 2>/dev/null)" ] || fail "dpkg -r leaves files in usr/"
    else
        fail "dpkg -i: $(cat "$tmp/dpkg.log")"
    fi
else
    echo "dpkg -i into a scratch root needs root: skipped (dpkg -x was checked)"
fi

# The page, driven as the page's tests drive it, against the release's own programs.
echo "== zeb.html"
[ -d node_modules ] || npm ci --no-audit --no-fund >&2
mkdir -p build/web  # where the page's tests draw their picture
log=$(ZEB_PAGE=$PWD/dist/zeb.html ZEB_BIN_DIR=$top ZEB_BROWSER=chromium node --test \
    --test-name-pattern='^the example opens offline' --test-name-pattern='^saving downloads the dump zeb writes' \
    web/test/page.test.mjs 2>&1)
code=$?
# Only the two tests of the example run here; node counts the others of the file as skipped.
if [ $code -ne 0 ] || ! grep -qx '# pass 2' <<<"$log" || ! grep -qx '# fail 0' <<<"$log"; then
    echo "$log"
    fail "the page's tests of the example on dist/zeb.html"
else
    ok "the page converts and saves the example as the release's zeb does (its 2 tests of the example passed)"
fi

if [ $status -eq 0 ]; then
    echo "PASS: the release of $(git rev-parse --short HEAD) in dist/ checks out"
else
    echo "FAIL: the release in dist/ does not check out (see the FAIL lines above)"
fi
exit $status
