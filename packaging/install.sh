#!/bin/sh
# make install and make uninstall: cmake --install with PREFIX and DESTDIR, and
# its undoing: the files the install wrote, then the directories it had to make.
# usage: install.sh install|uninstall BUILD PREFIX [DESTDIR]
set -eu
action=$1
build=$2
prefix=$3
destdir=${4:-}
root="$destdir$prefix"
files="bin/lptgen share/man/man1/lptgen.1 share/doc/lptgen/README.md"
made_dirs="$build/install_dirs.txt"
manifest="$build/install_manifest.txt"

# The directories that installing the files will create, deepest first.
missing_dirs() {
    for file in $files; do
        dir=$(dirname "$root/$file")
        while [ ! -e "$dir" ]; do
            echo "$dir"
            dir=$(dirname "$dir")
        done
    done
}

# Every file installed: the manifest of the last install (its names are without
# DESTDIR), else the known names.
installed_files() {
    if [ -f "$manifest" ]; then
        sed "s|^|$destdir|" "$manifest"
        echo
    else
        for file in $files; do echo "$root/$file"; done
    fi
}

case $action in
install)
    missing_dirs >>"$made_dirs"
    DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix"
    ;;
uninstall)
    installed_files | while IFS= read -r file; do
        if [ -n "$file" ] && { [ -e "$file" ] || [ -L "$file" ]; }; then
            rm -f -- "$file"
            echo "-- Removed: $file"
        fi
    done
    # Only directories the install made, and only once empty: never one found there.
    if [ -f "$made_dirs" ]; then
        sort -ru "$made_dirs" | while IFS= read -r dir; do
            rmdir -- "$dir" 2>/dev/null || true
        done
    fi
    rmdir -- "$root/share/doc/lptgen" 2>/dev/null || true
    rm -f -- "$made_dirs" "$manifest"
    ;;
*)
    echo "usage: $0 install|uninstall BUILD PREFIX [DESTDIR]" >&2
    exit 2
    ;;
esac
