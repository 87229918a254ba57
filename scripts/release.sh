#!/usr/bin/env bash
# Builds a release of the committed sources (HEAD, never the work tree's changes) into dist/:
# the page; a tarball of the static programs with their manual pages, the README, the
# licence, the schemas, the examples and the page; the Debian package (CPack); the sources (git archive);
# and SHA256SUMS. Two runs on one commit give the same bytes, wherever and whenever they run,
# whoever runs them: the caller's umask, time zone and locale reach every step, and each step
# that would record them fixes its own modes, dates and order instead.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6

commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "release.sh: the work tree has changes that are not committed; the release is of $commit alone." >&2
# Every date in the release is the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Whatever records a source or build path records one relative to $work instead.
export CFLAGS="-ffile-prefix-map=$work/=" CXXFLAGS="-ffile-prefix-map=$work/="
# Runs a step quietly, showing its output only when it fails.
quietly() {  # log command...
    local log=$work/$1.log
    shift
    "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "release.sh: $* failed" >&2; exit 1; }
}

tree=$work/zeb
mkdir "$tree"
git archive --format=tar "$commit" | tar -xf - -C "$tree"

# The page, as scripts/web.sh builds it, in the clean tree.
echo "== page"
quietly web bash "$tree/scripts/web.sh"
page=$tree/build/web/zeb.html

# The programs: a release build (static, as every build of them is), installed stripped under /usr.
echo "== programs"
build=$work/build
quietly configure cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEB_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr "-DZEB_PAGE=$page"
quietly build cmake --build "$build" -j"$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "release.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
DESTDIR=$work/install quietly install cmake --install "$build" --strip
usr=$work/install/usr

# The tarball holds everything in one folder, the programs at its top.
echo "== tarball"
name=zeb-$version-linux-x86_64
flat=$work/flat/$name
mkdir -p "$flat"
cp -r "$usr/bin/zeb" "$usr/bin/unzeb" "$usr"/share/man/man1/*.1 "$usr"/share/doc/zeb/* "$usr/share/zeb/zeb.html" "$flat/"
cp -r "$usr/share/zeb/examples" "$flat/"
# The package says the licence in its copyright file instead.
cp "$tree/LICENSE" "$flat/"

# Members in name order, owned by root, with the commit's time and modes made plain.
pack() {  # directory folder output
    tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        --mode=u+rwX,go=rX --format=gnu -cf - "$2" | gzip -9n >"$3"
}
out=$work/dist
mkdir "$out"
pack "$work/flat" "$name" "$out/$name.tar.gz"

echo "== Debian package"
# CPack packs its folders with the modes it made them with, which the umask decides (its
# files' modes are the install rules'): the packing alone runs with the plain umask.
(umask 022 && quietly cpack cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb")
cp "$work/deb/zeb_${version}_"*.deb "$out/"

echo "== sources"
git -c tar.umask=022 archive --format=tar --prefix="zeb-$version/" "$commit" | gzip -9n >"$out/zeb-$version-src.tar.gz"
cp "$page" "$out/zeb.html"

# A path of this build in what is shipped would make another build's bytes differ.
leaks=$(grep -rlF "$work" "$out" "$flat" "$work/deb/_CPack_Packages" || true)
[ -z "$leaks" ] || { echo "release.sh: the build's path $work is in:"$'\n'"$leaks" >&2; exit 1; }

# The sums in the byte order of the names, as the C locale sorts them, whatever the caller's.
(cd "$out" && LC_ALL=C && sha256sum -- * >SHA256SUMS)
rm -rf dist
mkdir dist
cp "$out"/* dist/
echo "dist/, the release of $commit:"
(cd dist && ls -l -- *)
