#!/usr/bin/env bash
# The install as a user gets it, as root: `make install` into /usr/local and
# `make uninstall` leave /usr/local as found; the Debian package installs with
# apt-get, runs to its title screen and out with Alt-X in tmux, has its manual
# found by man, and is removed again. The machine is left as found.
set -euo pipefail
cd "$(dirname "$0")/.."

apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"; }
fail() { echo "install test: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || fail "needs root (it installs into the machine)"
dpkg -s lptgen >/dev/null 2>&1 && fail "lptgen is installed already; the test would not leave it as found"
missing=()
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
command -v man >/dev/null 2>&1 || missing+=(man-db)
command -v lintian >/dev/null 2>&1 || missing+=(lintian) # so that make deb checks the package
((${#missing[@]} == 0)) || apt install "${missing[@]}"

socket="lptgen-install-test-$$"
work=$(mktemp -d)
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    if dpkg -s lptgen >/dev/null 2>&1; then apt remove lptgen || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Waits, with a deadline, until the pane shows text.
wait_for_screen() {
    local deadline=$((SECONDS + 30))
    until tmux -L "$socket" capture-pane -p -t 0 | grep -qF -- "$1"; do
        if ((SECONDS > deadline)); then
            tmux -L "$socket" capture-pane -p -t 0
            fail "the screen never showed '$1'"
        fi
        sleep 0.1
    done
}

# The program at $1 in an 80 x 25 tmux pane: title, any key, main screen, Alt-X, status 0.
run_to_title_and_out() {
    rm -f "$work/status"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "LANG=C.UTF-8 LPTGEN_PORT=none $1; echo \$? > '$work/status.tmp'; mv '$work/status.tmp' '$work/status'; sleep 600"
    wait_for_screen "AUDIO SIGNAL GENERATOR"
    wait_for_screen "Press any key now to start."
    tmux -L "$socket" send-keys -t 0 Enter
    wait_for_screen "Freq."
    tmux -L "$socket" send-keys -t 0 M-x
    local deadline=$((SECONDS + 30))
    until [ -s "$work/status" ]; do
        ((SECONDS <= deadline)) || fail "$1 did not end after Alt-X"
        sleep 0.1
    done
    [ "$(cat "$work/status")" = 0 ] || fail "$1 ended with status $(cat "$work/status")"
    tmux -L "$socket" kill-server
    echo "install test: $1 ran to its title screen and out with Alt-X"
}

# Whether dpkg is told to leave manual pages out (minimal images do).
manuals_excluded() {
    grep -hsE '^[[:space:]]*path-exclude[[:space:]=]+/usr/share/man' \
        /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* >/dev/null
}

# ---- make install and make uninstall into /usr/local ----
find /usr/local | sort >"$work/before"
make --no-print-directory install PREFIX=/usr/local
[ "$(/usr/local/bin/lptgen --version)" = "lptgen $(make -s --no-print-directory version)" ] ||
    fail "/usr/local/bin/lptgen --version"
[ "$(man -w lptgen)" -ef /usr/local/share/man/man1/lptgen.1 ] || fail "man -w lptgen: $(man -w lptgen)"
make --no-print-directory uninstall PREFIX=/usr/local
find /usr/local | sort >"$work/after"
diff "$work/before" "$work/after" || fail "make uninstall left /usr/local changed (above)"
echo "install test: make install and make uninstall left /usr/local as found"

# ---- the Debian package ----
make --no-print-directory deb
deb="lptgen_$(make -s --no-print-directory version)_$(dpkg --print-architecture).deb"
apt install "./$deb"
[ "$(command -v lptgen)" = /usr/bin/lptgen ] || fail "the package's lptgen is not /usr/bin/lptgen"
run_to_title_and_out /usr/bin/lptgen
if [ -e /usr/share/man/man1/lptgen.1.gz ]; then
    [ "$(man -w lptgen)" = /usr/share/man/man1/lptgen.1.gz ] || fail "man -w lptgen: $(man -w lptgen)"
    echo "install test: man -w lptgen finds /usr/share/man/man1/lptgen.1.gz"
elif manuals_excluded; then
    dpkg-deb -c "$deb" | grep -q ' ./usr/share/man/man1/lptgen.1.gz$' || fail "no manual page in $deb"
    echo "install test: dpkg leaves /usr/share/man out on this machine (path-exclude in /etc/dpkg);" \
        "the manual page was checked in the package instead of with man -w"
else
    fail "the package installed no /usr/share/man/man1/lptgen.1.gz"
fi
apt remove lptgen
! dpkg -s lptgen >/dev/null 2>&1 || fail "lptgen still installed after apt-get remove"
[ ! -e /usr/bin/lptgen ] || fail "/usr/bin/lptgen left after apt-get remove"
echo "install test: $deb installed, ran, and was removed"
