#!/usr/bin/env bash
# Builds the release of HEAD twice with scripts/release.sh, from two clones in different
# directories, one after the other (so at different times): the first in the caller's
# environment, the second with another umask, time zone, locale, temporary folder, home and
# user name. Compares every file of the two dist/ byte for byte, and looks in every file of
# both, unpacked down to the page's WebAssembly, for the home, user and host names of both.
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

# The second builder: a user and a home no build could hold by chance, a temporary folder
# of its own, a umask and a time zone (given as a rule, so it needs no zone files) that
# differ from the caller's, and German, which sorts and writes numbers unlike C.
user_two=zeb-builder-$RANDOM$RANDOM
home_two=$tmp/two/home/$user_two
mkdir -p "$home_two" "$tmp/two/tmp" "$tmp/locale"
umask_two=0077
[ "$(umask)" = 0077 ] && umask_two=0002
tz_two=NPT-5:45
[ "${TZ-}" = "$tz_two" ] && tz_two=NST+3:30
locale_two=(LC_ALL=C.UTF-8 LANG=C.UTF-8)
if localedef -i de_DE -f UTF-8 "$tmp/locale/de_DE.UTF-8" >/dev/null 2>&1; then
    locale_two=(LOCPATH="$tmp/locale" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8)
else
    echo "reproducible.sh: no German locale could be made (Debian: locales); the second build's locale is C.UTF-8"
fi
# npm keeps its cache and settings in the home; the second keeps the caller's, or it would
# fetch every package of the page again.
npm_cache=$(npm config get cache)
npm_settings=$(npm config get userconfig)

# Runs one release, in the environment given, its output shown only when it fails.
release() {  # clone [name=value...]
    local clone=$1
    shift
    env "$@" bash "$clone/scripts/release.sh" >"$clone.log" 2>&1 ||
        { cat "$clone.log" >&2; echo "reproducible.sh: release.sh failed in $clone" >&2; exit 1; }
}
echo "== release of $commit in $one, $(date -u +%T)"
release "$one"
echo "== release of $commit in $two, $(date -u +%T): umask $umask_two, TZ=$tz_two, ${locale_two[*]}, HOME=$home_two, USER=$user_two"
(umask "$umask_two" && release "$two" HOME="$home_two" USER="$user_two" LOGNAME="$user_two" \
    TMPDIR="$tmp/two/tmp" TZ="$tz_two" "${locale_two[@]}" LANGUAGE= \
    npm_config_cache="$npm_cache" npm_config_userconfig="$npm_settings")

names=$(cd "$one/dist" && ls -A)
[ "$names" = "$(cd "$two/dist" && ls -A)" ] ||
    { echo "FAIL: the two dist/ hold other files:"; diff <(echo "$names") <(cd "$two/dist" && ls -A); exit 1; }
status=0
for f in $names; do
    cmp -s "$one/dist/$f" "$two/dist/$f" || { echo "FAIL: $f differs between the two builds"; status=1; }
done

# Unpacks what a file holds into the folder beside it, $1.in, and what that holds in turn:
# gzip's and xz's data, an ar archive's members (the Debian package), a tar archive's
# members with their names in $1.in/names, the page's gzipped WebAssembly.
unpack() {  # file
    local in=$1.in magic
    magic=$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')
    case $magic in
        1f8b*) mkdir "$in" && gzip -dc "$1" >"$in/data" ;;
        fd377a585a00*) mkdir "$in" && xz -dc "$1" >"$in/data" ;;
        213c617263683e0a) mkdir "$in" && (cd "$in" && ar x "$1") ;;
        *)
            if [ "$(head -c 262 "$1" | tail -c 5 | tr '\0' .)" = ustar ]; then
                mkdir "$in" && tar -xf "$1" -C "$in" && tar -tf "$1" >"$in/names"
            elif [[ $1 == *.html ]]; then
                mkdir "$in"
                local blob n=0
                for blob in $(grep -o 'H4sI[A-Za-z0-9+/]*=*' "$1" || true); do
                    n=$((n + 1))
                    base64 -d <<<"$blob" >"$in/embedded$n.gz"
                done
            else
                return 0
            fi ;;
    esac
    local f
    while IFS= read -r f; do unpack "$f"; done < <(find "$in" -type f)
}
# The files of a build's dist/ that the build made, unpacked: not the archives themselves
# (their members are), nor the committed files shipped as they are (their words are the
# authors'), but the page as well as what it holds.
made_files() {  # build
    local f hash
    find "$1/look" -type f | sort | while IFS= read -r f; do
        if [ -d "$f.in" ] && [[ $f != *.html ]]; then continue; fi
        hash=$(git hash-object "$f")
        grep -qxF "$hash" "$tmp/blobs" || echo "$f"
    done
}
git ls-tree -r "$commit" | awk '{print $3}' | sort -u >"$tmp/blobs"
for build in "$one" "$two"; do
    cp -r "$build/dist" "$build/look"
    for f in "$build"/look/*; do unpack "$f"; done
    made_files "$build" >"$build/made"
done

# Counts a name in a file: a path anywhere, a user or host name as a whole word.
count() {  # name file
    case $1 in
        /*) { grep -aoF -- "$1" "$2" || true; } | wc -l ;;
        *) { grep -aowF -- "$1" "$2" || true; } | wc -l ;;
    esac
}
# A name that one build had and the other had not leaks where a file of that build holds it
# more often than the same file of the other (the page's runtime says "root", say, whoever
# builds it). The user and host names both builds share cannot be told apart so: they are
# looked for as a build records them, user@host, /home/user/.
leak=0
leaked() {  # build file what
    echo "FAIL: ${2#"$1/look/"} of the build in $1 holds $3"
    leak=1
}
shared_user=$(id -un)
shared_host=$(uname -n)
mapfile -t one_names < <(printf '%s\n' "$HOME" "${USER-}" "${LOGNAME-}" | grep -vx '/\?' | sort -u)
two_names=("$home_two" "$user_two")
for build in "$one" "$two"; do
    if [ "$build" = "$one" ]; then mine=("${one_names[@]}") other=$two; else mine=("${two_names[@]}") other=$one; fi
    while IFS= read -r f; do
        rel=${f#"$build/look/"}
        for name in "${mine[@]}"; do
            here=$(count "$name" "$f")
            there=0
            if [ -f "$other/look/$rel" ]; then there=$(count "$name" "$other/look/$rel"); fi
            if [ "$here" -gt "$there" ]; then leaked "$build" "$f" "$name ($here times, $there in the other build's)"; fi
        done
        if grep -aqF -e "$shared_user@" -e "/$shared_user/" -- "$f"; then leaked "$build" "$f" "the user name $shared_user"; fi
        if grep -aqF -e "@$shared_host" -- "$f"; then leaked "$build" "$f" "the host name $shared_host"; fi
    done <"$build/made"
done
[ $leak -eq 0 ] && echo "no file of either dist/ holds the builders' home, user or host names: $(wc -l <"$one/made") files made by each build, unpacked, looked through"
[ $status -eq 0 ] && [ $leak -eq 0 ] || exit 1
echo "the $(wc -w <<<"$names") files of dist/ are the same bytes in both builds:"
(cd "$one/dist" && for f in $names; do printf '%9d  %s  %s\n' "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)" "$f"; done)
