#!/usr/bin/env bash
# Each manual page renders without a single warning, through groff and through man, passes
# mandoc -Tlint without a message where mandoc is installed, and shows every section a reader
# looks for.
# Usage: man_page_test.sh PAGE...
set -euo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80
status=0
for page in "$@"; do
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || warnings+=" (groff failed)"
    if [ -n "$warnings" ]; then
        echo "groff warns about $page:"; echo "$warnings"; status=1
    fi
    warnings=$(man --warnings=w -l "$page" 2>&1 >/dev/null) || warnings+=" (man failed)"
    if [ -n "$warnings" ]; then
        echo "man warns about $page:"; echo "$warnings"; status=1
    fi

    # mandoc's lint reports what groff lets pass: dates it cannot read, long lines, bad quotes.
    if command -v mandoc >/dev/null; then
        lint=$(mandoc -Tlint -W style "$page" 2>&1) || lint+=" (mandoc -Tlint exits $?)"
        if [ -n "$lint" ]; then
            echo "mandoc -Tlint warns about $page:"; echo "$lint"; status=1
        fi
    fi

    text=$(man -l "$page" 2>/dev/null) || true
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        if ! grep -qx "$section" <<<"$text"; then
            echo "no section $section in $page"; status=1
        fi
    done
done
command -v mandoc >/dev/null || echo "mandoc is not installed (Debian: mandoc): mandoc -Tlint skipped"
[ $status -eq 0 ] && echo "$* render without warnings and have all their sections"
exit $status
