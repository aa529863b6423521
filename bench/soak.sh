#!/usr/bin/env bash
# Soak: the program recording wav: at 192 kHz with output on for ten minutes,
# a key every few seconds (each one stops the run, recalibrates and restarts it).
# Passes when resident memory stays within 5 MB of its figure after the first
# minute, the recording's length matches the wall time within 0.1%, no sample
# is reported lost and the program ends with status 0.
#
#   bench/soak.sh [path/to/lptgen]     SOAK_SECONDS=120 for a shorter run
#   SOAK_REALTIME=1 to guard each run (real-time scheduling where allowed)
#   SOAK_AUDIO=audio or SOAK_AUDIO=audio:NAME plays to that sound device
#   instead (use one that paces in real time: a card, not the null PCM); it
#   passes when no underrun and no lost write is reported as well
set -euo pipefail

binary=${1:-$(dirname "$0")/../build/lptgen}
seconds=${SOAK_SECONDS:-600}
key_every=${SOAK_KEY_SECONDS:-3}
rate=192000
settle=$((seconds >= 240 ? 60 : seconds / 4))  # the first minute, or a quarter of a short run
rss_limit_kb=5120

work=$(mktemp -d /tmp/lptgen-soak-XXXXXX)
socket="lptgen-soak-$$"
tmux_() { tmux -L "$socket" "$@"; }
cleanup() {
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }
fail() {
    echo "soak: FAIL: $*" >&2
    tmux_ capture-pane -p -t 0 >&2 2>/dev/null || true
    exit 1
}
wait_for_screen() {
    local text=$1 deadline=$((SECONDS + 20))
    until tmux_ capture-pane -p -t 0 | grep -qF -- "$text"; do
        ((SECONDS < deadline)) || fail "the screen never showed \"$text\""
        sleep 0.1
    done
}

cat >"$work/run.sh" <<SCRIPT
sh -c 'echo \$\$ > "$work/pid"; exec "$binary" 2> "$work/stderr"'
echo \$? > "$work/status"
sleep 600
SCRIPT

audio=${SOAK_AUDIO:-}
if [ -n "$audio" ]; then
    export LPTGEN_PORT="$audio"
else
    export LPTGEN_PORT="wav:$work/soak.wav" LPTGEN_WAV_RATE=$rate
fi
export LPTGEN_REALTIME=${SOAK_REALTIME:-0} LANG=C.UTF-8
tmux_ -f /dev/null new-session -d -x 80 -y 25 "sh '$work/run.sh'"
# The wall time starts as the program does: its pid is written just before exec.
until [ -s "$work/pid" ]; do sleep 0.01; done
start_ns=$(now_ns)
tmux_ set-option -g escape-time 10 >/dev/null
wait_for_screen "AUDIO SIGNAL GENERATOR"
tmux_ send-keys -t 0 a
wait_for_screen "A U D I O"
# A key that arrives while a run calibrates waits for the next one, so keys
# are sent a second apart: output on, then the frequency menu.
tmux_ send-keys -t 0 F2
sleep 1
tmux_ send-keys -t 0 F3
pid=$(cat "$work/pid")

echo "soak: ${seconds}s at $rate Hz, a key every ${key_every}s, pid $pid"
rss_at_settle=""
rss_low=""
rss_high=""
keys=0
elapsed=0
while ((elapsed < seconds)); do
    sleep "$key_every"
    elapsed=$(((($(now_ns) - start_ns)) / 1000000000))
    [ -e "$work/status" ] && fail "the program ended early: $(cat "$work/stderr")"
    tmux_ send-keys -t 0 "F$((keys % 2 == 0 ? 3 : 4))"  # Up, Down, Up...
    keys=$((keys + 1))
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    if ((elapsed >= settle)); then
        if [ -z "$rss_at_settle" ]; then
            rss_at_settle=$rss rss_low=$rss rss_high=$rss
        fi
        rss_low=$((rss < rss_low ? rss : rss_low))
        rss_high=$((rss > rss_high ? rss : rss_high))
    fi
    if ((keys % 20 == 0)); then
        echo "soak: ${elapsed}s, RSS ${rss} kB, recording $(stat -c %s "$work/soak.wav" 2>/dev/null || echo 0) bytes"
    fi
done

sleep 1
tmux_ send-keys -t 0 M-x
deadline=$((SECONDS + 20))
until [ -e "$work/status" ]; do
    ((SECONDS < deadline)) || fail "the program did not end after Alt-X"
    sleep 0.01
done
wall_ns=$(($(now_ns) - start_ns))
status=$(cat "$work/status")

if [ -n "$audio" ]; then
    [ "$status" = 0 ] || fail "exit status $status: $(cat "$work/stderr")"
    if grep -qE 'lost|ran dry' "$work/stderr"; then
        fail "the sound device reported: $(cat "$work/stderr")"
    fi
    echo "soak: $keys keys on $audio; RSS after ${settle}s ${rss_at_settle} kB, then ${rss_low} to ${rss_high} kB"
    echo "soak: PASS"
    exit 0
fi
data_bytes=$(od -An -tu4 -j40 -N4 "$work/soak.wav" | tr -d ' ')
recorded_ns=$((data_bytes * 1000000000 / rate))
difference_ns=$((wall_ns > recorded_ns ? wall_ns - recorded_ns : recorded_ns - wall_ns))
rss_spread=$((rss_high - rss_at_settle > rss_at_settle - rss_low ? rss_high - rss_at_settle : rss_at_settle - rss_low))

awk -v keys="$keys" -v wall="$wall_ns" -v recorded="$recorded_ns" -v samples="$data_bytes" \
    -v difference="$difference_ns" 'BEGIN {
        printf "soak: %d keys; wall %.3f s, recording %.3f s (%d samples), difference %.4f%%\n",
            keys, wall / 1e9, recorded / 1e9, samples, 100 * difference / wall }'
echo "soak: RSS after ${settle}s ${rss_at_settle} kB, then ${rss_low} to ${rss_high} kB"
if [ -s "$work/stderr" ]; then
    echo "soak: the program said: $(cat "$work/stderr")"
fi

[ "$status" = 0 ] || fail "exit status $status"
if grep -q lost "$work/stderr"; then
    fail "samples were reported lost"
fi
((rss_spread <= rss_limit_kb)) || fail "resident memory moved ${rss_spread} kB (limit ${rss_limit_kb} kB)"
((difference_ns * 1000 <= wall_ns)) || fail "the recording's length is off the wall time by more than 0.1%"
echo "soak: PASS"
