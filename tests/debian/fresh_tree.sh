#!/usr/bin/env bash
# `make test` on a fresh, minimal Debian of a chosen release, as root and as a
# new user whose login shell is /bin/sh, each from a clean clone of the commit
# under test. CI runs it for the release after the machine's own; by hand, as
# root:
#
#     tests/debian/fresh_tree.sh trixie       # or bookworm
#
# The base tree is made with debootstrap (git, make, sudo added) from the
# machine's own apt sources, their suites renamed for the release, and kept in
# /var/cache/lptgen-ci/RELEASE (a second argument names another folder). A kept
# tree is used only after a check: its release, a clean dpkg, and an upgrade
# simulation against the archive that would change nothing; otherwise it is
# made again. Each run sees the base through an overlay, so the base stays as
# debootstrap left it and every run starts fresh; downloaded packages are kept
# beside it (RELEASE-debs), checked by apt against the archive's hashes. Each
# run is in PID and mount namespaces of its own: every process it starts and
# every mount it makes ends with it, failures included.
#
# Settings: COMMIT (default the checkout's HEAD), JOBS (6), TESTER (the user's
# name, tester). Exit status 0 only when both runs passed and left nothing
# running; the logs stay in RELEASE-logs beside the tree.
set -euo pipefail

usage="usage: $0 RELEASE [TREE] (RELEASE: bookworm, trixie, ...)"
in_tree_path=/usr/sbin:/usr/bin:/sbin:/bin

# Runs a command in the tree at $1 with a clean environment, as a login would.
in_tree() {
    local tree=$1
    shift
    chroot "$tree" /usr/bin/env -i PATH="$in_tree_path" TERM=xterm LANG=C.UTF-8 "$@"
}

# Mounts what a chroot needs; inside a mount namespace of its own, so that they
# go when it does.
mount_system() {
    mount -t proc proc "$1/proc"
    mount -t sysfs sysfs "$1/sys"
    mount --rbind /dev "$1/dev"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# The processes in this PID namespace but this shell: what a run left behind.
# A zombie has ended, and waits only for this shell to reap it.
left_running() {
    local proc pid stat
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$pid" = 1 ] || [ "$pid" = "$BASHPID" ] && continue
        stat=$(cat "$proc/stat" 2>/dev/null) || continue
        case ${stat##*) } in Z* | X*) continue ;; esac
        printf '  %s %s\n' "$pid" "$(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null)"
    done
}

# Inside the namespaces, on the kept tree: does it answer as current?
inside_check() {
    local tree=$1 plan
    mount_system "$tree"
    in_tree "$tree" apt-get -qq update || { echo "its apt cannot reach the archive"; return 1; }
    [ -z "$(in_tree "$tree" dpkg --audit)" ] || { echo "its dpkg reports half-installed packages"; return 1; }
    in_tree "$tree" dpkg -s git make sudo >/dev/null 2>&1 || { echo "git, make or sudo is missing"; return 1; }
    plan=$(in_tree "$tree" apt-get -s -o Debug::NoLocking=1 dist-upgrade) || { echo "apt cannot plan an upgrade"; return 1; }
    if grep -qE '^(Inst|Remv|Conf) ' <<<"$plan"; then
        echo "an upgrade would change packages: $(grep -cE '^(Inst|Remv) ' <<<"$plan")"
        return 1
    fi
}

# Inside the namespaces, on a tree just made: its sources and its upgrades.
inside_finish() {
    local tree=$1
    mount_system "$tree"
    in_tree "$tree" apt-get -qq update
    DEBIAN_FRONTEND=noninteractive in_tree "$tree" apt-get -y -qq -o Dpkg::Use-Pty=0 dist-upgrade
    in_tree "$tree" apt-get clean
}

# The failing tests' names and the log's end.
show_failure() {
    local log=$1
    sed -n '/The following tests FAILED:/,/^Errors while running/p' "$log"
    echo "---- the last 30 lines of $log:"
    tail -n 30 "$log"
    echo "----"
}

# Inside the namespaces: the overlay over the base, the two clones and runs.
inside_run() {
    local release=$1 base=$2 scratch=$3 commit=$4 logs=$5 debs=$6
    local root=$scratch/root failed=0
    mkdir -p "$scratch/upper" "$scratch/work" "$root" "$debs/partial"
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$scratch/upper,workdir=$scratch/work" "$root"
    mount_system "$root"
    mount --bind "$debs" "$root/var/cache/apt/archives"
    in_tree "$root" useradd -m -s /bin/sh "$tester"

    run_as root /root || failed=1
    # Second: only root's `make test` can install what the tests need.
    run_as "$tester" "/home/$tester" || failed=1
    return $failed
}

run_as() { # who home
    local who=$1 home=$2 log=$logs/$1.log status=0 start seconds summary left
    git clone -q --no-hardlinks --no-checkout "$source" "$root$home/lptgen"
    git -C "$root$home/lptgen" checkout -q --detach "$commit"
    in_tree "$root" chown -R "$who:" "$home/lptgen"
    start=$(date +%s)
    in_tree "$root" su - "$who" -c "cd lptgen && make test JOBS=$jobs" >"$log" 2>&1 </dev/null || status=$?
    seconds=$(($(date +%s) - start))
    summary=$(grep -E 'tests passed|tests failed out of' "$log" | tail -n 1 || true)
    echo "$release as $who: ${summary:-no test summary}; status $status, ${seconds} s"
    [ "$status" = 0 ] || show_failure "$log"
    left=$(left_running)
    # One that was ending as the run did is given a moment.
    [ -z "$left" ] || { sleep 2; left=$(left_running); }
    [ -z "$left" ] || printf '%s as %s left running:\n%s\n' "$release" "$who" "$left"
    [ "$status" = 0 ] && [ -z "$left" ]
}

# The machine's own Debian sources as "URI SUITE" lines, the suites renamed
# from the machine's release to the tree's.
tree_sources() {
    local ours
    ours=$(. /etc/os-release && echo "$VERSION_CODENAME")
    apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' | sort -u |
        awk -v ours="$ours" -v theirs="$release" '
            $2 == ours || index($2, ours "-") == 1 { print $1, theirs substr($2, length(ours) + 1) }'
}

write_sources() { # tree
    local uri suite keyring=/usr/share/keyrings/debian-archive-keyring.gpg signed=""
    [ -e "$1$keyring" ] && signed="Signed-By: $keyring"$'\n'
    rm -f "$1/etc/apt/sources.list"
    : >"$1/etc/apt/sources.list.d/debian.sources"
    while read -r uri suite; do
        printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n%s\n' "$uri" "$suite" "$signed" \
            >>"$1/etc/apt/sources.list.d/debian.sources"
    done <<<"$sources"
}

make_tree() {
    local mirror new=$tree.new
    mirror=$(awk -v r="$release" '$2 == r { print $1; exit }' <<<"$sources")
    [ -n "$mirror" ] || { echo "$0: the machine's apt sources have no Debian archive to take $release from" >&2; return 1; }
    command -v debootstrap >/dev/null 2>&1 ||
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq debootstrap
    rm -rf --one-file-system "$new"
    echo "making the $release tree in $tree from $mirror"
    debootstrap --variant=minbase --include=git,make,sudo,ca-certificates \
        "$release" "$new" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
        { tail -n 20 "$logs/debootstrap.log"; return 1; }
    write_sources "$new"
    unshare --pid --mount --fork --kill-child --mount-proc "$0" __finish "$new" >"$logs/finish.log" 2>&1 ||
        { tail -n 20 "$logs/finish.log"; return 1; }
    rm -rf --one-file-system "$tree"
    mv "$new" "$tree"
}

# Is the kept tree there, of the release, and current? Says why not.
tree_is_current() {
    local codename why
    [ -e "$tree/etc/os-release" ] || { echo "no kept $release tree in $tree"; return 1; }
    codename=$(. "$tree/etc/os-release" && echo "${VERSION_CODENAME:-}")
    [ "$codename" = "$release" ] || { echo "the tree in $tree is ${codename:-of no release}, not $release"; return 1; }
    why=$(unshare --pid --mount --fork --kill-child --mount-proc "$0" __check "$tree" 2>&1) ||
        { echo "the kept tree in $tree is not used: ${why:-its check failed}"; return 1; }
}

case ${1:-} in
    __check) inside_check "$2"; exit ;;
    __finish) inside_finish "$2"; exit ;;
    __run)
        shift
        release=$1 source=$7 jobs=$8 tester=$9 logs=$5
        inside_run "$@"
        exit
        ;;
esac

release=${1:?$usage}
tree=${2:-/var/cache/lptgen-ci/$release}
source=$(cd "$(dirname "$0")/../.." && pwd)
commit=${COMMIT:-$(git -C "$source" rev-parse HEAD)}
jobs=${JOBS:-6}
tester=${TESTER:-tester}
logs=$tree-logs
debs=$tree-debs

[ "$(id -u)" = 0 ] || { echo "$0: run as root (debootstrap, mount, chroot)" >&2; exit 1; }
mkdir -p "$(dirname "$tree")" "$logs"
exec 9>"$tree.lock"
flock -w 3600 9 || { echo "$0: another run holds $tree.lock" >&2; exit 1; }

# With the lock held no other run is on: its logs are done with, and a scratch
# tree left by one that was killed is only litter.
rm -f "$logs"/*.log
rm -rf --one-file-system "/var/tmp/lptgen-$release."*

start=$(date +%s)
sources=$(tree_sources)
if tree_is_current; then
    echo "$release: the kept tree in $tree, Debian $(cat "$tree/etc/debian_version"), checked current"
else
    make_tree
    tree_is_current || exit 1
    echo "$release: the tree made afresh in $tree, Debian $(cat "$tree/etc/debian_version"), checked current"
fi
tree_seconds=$(($(date +%s) - start))

scratch=$(mktemp -d "/var/tmp/lptgen-$release.XXXXXX")
trap 'rm -rf --one-file-system "$scratch"' EXIT
status=0
unshare --pid --mount --fork --kill-child --mount-proc \
    "$0" __run "$release" "$tree" "$scratch" "$commit" "$logs" "$debs" "$source" "$jobs" "$tester" ||
    status=$?
echo "$release: $(($(date +%s) - start)) s in all ($tree_seconds s for the tree); logs in $logs"
exit $status
