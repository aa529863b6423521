#!/usr/bin/env python3
"""The sound card through a real sound server, measured as a listener would.

Starts its own headless server (PulseAudio, or PipeWire with its PulseAudio
service), a null sink at the chosen rate, records the sink's monitor with
parecord on a 5 ms latency (each chunk stamped as it arrives), and works
lptgen (LPTGEN_PORT=audio) in tmux at 80 x 25, a key at a time:

  F2 to sound, dropouts and jumps in the first 1.2 s after each F2, a change
  of frequency heard, F2 (stop) and Alt-X to silence, the process's CPU
  beside paplay at the same latency, and the exit line when the server dies.

  tests/debian/sound_try.py build/lptgen [--server pulseaudio|pipewire]
      [--sink-rate 44100] [--starts 3] [--cpu-seconds 5]

Not run by `make test` (it prints figures, it asserts nothing); see
tests/debian/pulse_tree.sh for a tree with a real PulseAudio. Only the
processes it started are stopped, by their ids.
"""
import argparse
import array
import math
import os
import shutil
import signal
import sys
import tempfile
import time
import wave

from sound_session import RATE, Program, Recorder, Server, wait_until

THRESHOLD = 300  # a 1 kHz sine at the program's level is some 10000 peak


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def first_sound(frames, start):
    """The first frame that leaves the level held at start (silence, or the
    level a stop left)."""
    for i in range(start, len(frames)):
        if abs(frames[i] - frames[start]) > THRESHOLD:
            return i
    return None


def faults(frames, start, end, hz):
    """Dropouts (0.5 ms or more near zero) and jumps (a step beyond a sine's slope)."""
    peak = max(abs(x) for x in frames[start:end]) or 1
    slope = peak * 2 * math.pi * hz / RATE
    dropouts, jumps, quiet = 0, 0, 0
    for i in range(start + 48, end):  # the first step is the signal's own
        quiet = quiet + 1 if abs(frames[i]) < THRESHOLD else 0
        if quiet == 24:
            dropouts += 1
        if abs(frames[i] - frames[i - 1]) > 1.1 * slope + 64:
            jumps += 1
    return dropouts, jumps


def steady_from(frames, start):
    """The first frame from which 20 ms stay within 1% of full scale of it: the
    sound has ended there; its level (0 for silence) with it."""
    quiet = 0
    for i in range(start + 1, len(frames)):
        quiet = quiet + 1 if abs(frames[i] - frames[i - quiet - 1]) < 328 else 0
        if quiet == 960:
            return i - 960, frames[i - 960]
    return None, None


def changed_from(frames, start, hz_after):
    """The first upward zero crossing after which the period is the new one's."""
    last = None
    for i in range(start + 1, len(frames)):
        if frames[i - 1] < 0 <= frames[i]:
            if last is not None and abs((i - last) - RATE / hz_after) < 0.3 * RATE / hz_after:
                return last
            last = i
    return None


def ms(a, b):
    return "%.0f ms" % ((b - a) * 1000) if a is not None and b is not None else "n/a"


def measure_starts(program, rec, starts):
    rows = []
    for n in range(starts):
        if n == 1:
            # A null sink that was idle has rendered up to its 2 s of latency
            # ahead, and a new stream waits that out: PulseAudio's own
            # start-up, paplay's too. The first start shows it, the rest not.
            time.sleep(3)
        key = program.press("F2")
        shown = program.shown
        start = rec.frame_at(key - 0.05)
        wait_until(lambda: first_sound(rec.snapshot(), start) is not None, 5)
        first = first_sound(rec.snapshot(), start)
        wait_until(lambda: first is None or rec.count() > first + int(1.25 * RATE), 5)
        frames = rec.snapshot()
        heard = rec.time_of(first) if first is not None else None
        d, j = faults(frames, first, first + int(1.2 * RATE), 1000) if first else (-1, -1)
        stop = program.press("F2")
        wait_until(lambda: rec.count() > rec.frame_at(stop) + RATE // 2, 10)
        end, level = steady_from(rec.snapshot(), rec.frame_at(stop - 0.05))
        rows.append((ms(key, heard), shown * 1000, d, j, ms(stop, rec.time_of(end) if end else None),
                     level))
        time.sleep(0.3)
    if not program.running():
        print("  the program ended: %s" % program.error_text().strip())
    for k, (heard, shown, d, j, ended, level) in enumerate(rows):
        print("  start %d: F2 to sound %s (on the screen %.0f ms); first 1.2 s: %d dropouts, "
              "%d jumps; F2 (stop) to a steady level %s, at %s"
              % (k + 1, heard, shown, d, j, ended, level))


def measure_change(program, rec):
    program.press("F2")
    time.sleep(1.5)
    program.press("F3")
    wait_until(lambda: " x10k " in program.screen(), 5)  # the frequency menu
    key = program.press("F8")  # x10k: 10.0 kHz
    wait_until(lambda: rec.count() > rec.frame_at(key) + RATE // 2, 10)
    at = changed_from(rec.snapshot(), rec.frame_at(key - 0.05), 10000)
    print("  F8 (1.00 to 10.0 kHz) to the change heard: %s" % ms(key, rec.time_of(at)
                                                                   if at else None))
    program.press("F10")
    wait_until(lambda: " Quit " in program.screen(), 5)  # the main menu, where F10 quits
    program.press("F2")


def tone_file(path, hz, seconds):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", (int(10000 * math.sin(2 * math.pi * hz * i / RATE))
                                        for i in range(int(seconds * RATE)))).tobytes())


def rss_mb(pid, key="VmRSS"):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key + ":"):
            return int(line.split()[1]) / 1024
    return 0


def measure_cpu(program, server, directory, seconds, rounds):
    if not program.running():
        sys.exit("the program ended: " + program.error_text())
    wav = os.path.join(directory, "tone.wav")
    tone_file(wav, 1000, seconds + 2)
    stopped = rss_mb(program.pid)
    program.press("F2")
    time.sleep(1)
    print("  memory: RSS %.1f MB running, %.1f MB stopped, %.1f MB locked"
          % (rss_mb(program.pid), stopped, rss_mb(program.pid, "VmLck")))
    own, player = [], []
    for _ in range(rounds):
        c0, t0 = cpu_seconds(program.pid), time.monotonic()
        time.sleep(seconds)
        own.append(100 * (cpu_seconds(program.pid) - c0) / (time.monotonic() - t0))
        program.press("F2")  # paplay alone: lptgen stopped
        p = server.spawn(["paplay", "--latency-msec=25", wav])
        time.sleep(1)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        time.sleep(seconds - 1)
        player.append(100 * (cpu_seconds(p.pid) - c0) / (time.monotonic() - t0))
        p.wait()
        program.press("F2")
        time.sleep(1)
    program.press("F2")
    print("  CPU at 1.00 kHz, %% of a core, %d rounds of %.0f s interleaved:" % (rounds, seconds))
    print("    lptgen audio  " + " ".join("%.2f" % x for x in own))
    print("    paplay 25 ms  " + " ".join("%.2f" % x for x in player))
    print("    ratio of the medians %.2f" % (sorted(own)[rounds // 2] /
                                             max(sorted(player)[rounds // 2], 1e-9)))


def wake_ups(pid):
    """Context switches of each of the process's threads: each is a wake-up."""
    counts = {}
    for task in os.listdir("/proc/%d/task" % pid):
        name = open("/proc/%d/task/%s/comm" % (pid, task)).read().strip() + "/" + task
        counts[name] = sum(int(line.split()[1])
                           for line in open("/proc/%d/task/%s/status" % (pid, task))
                           if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
    return counts


def measure_stopped(program, seconds):
    """Output stopped (as measure_cpu leaves it): CPU and wake-ups a second."""
    time.sleep(1)
    c0, w0, t0 = cpu_seconds(program.pid), wake_ups(program.pid), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    w1 = wake_ups(program.pid)
    rates = sorted(((w1[t] - w0.get(t, 0)) / elapsed, t) for t in w1)
    print("  stopped: %.2f %% of a core, %.0f wake-ups a second (%s)"
          % (100 * (cpu_seconds(program.pid) - c0) / elapsed, sum(r for r, _ in rates),
             ", ".join("%s %.0f" % (t, r) for r, t in reversed(rates) if r >= 1)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--server", default="pulseaudio", choices=["pulseaudio", "pipewire"])
    parser.add_argument("--sink-rate", type=int, default=48000)
    parser.add_argument("--starts", type=int, default=3)
    parser.add_argument("--cpu-seconds", type=float, default=5)
    parser.add_argument("--cpu-rounds", type=int, default=3)
    parser.add_argument("--save", help="the recording, raw s16 mono at 48 kHz, to this file")
    args = parser.parse_args()
    directory = tempfile.mkdtemp(prefix="lptgen-try-")
    os.chmod(directory, 0o700)
    server = Server(args.server, directory)
    program = None
    try:
        server.start()
        if not server.sink("lptgen_try", args.sink_rate):
            sys.exit("the null sink did not become the default")
        print("%s, null sink at %d Hz, lptgen at 48000" % (args.server, args.sink_rate))
        rec = Recorder(server, "lptgen_try")
        if not wait_until(lambda: rec.count() > RATE // 2, 10):
            sys.exit("the monitor records nothing")
        program = Program(args.binary, server, directory)
        measure_starts(program, rec, args.starts)
        if args.save:
            rec.snapshot().tofile(open(args.save, "wb"))
        measure_change(program, rec)
        if args.cpu_rounds > 0:
            measure_cpu(program, server, directory, args.cpu_seconds, args.cpu_rounds)
            measure_stopped(program, args.cpu_seconds)
        key = program.press("M-x")
        wait_until(lambda: not program.running(), 5)
        print("  Alt-X: %s" % (program.error_text().strip() or "no line"))
        program.close()
        program = Program(args.binary, server, directory)
        program.press("F2")
        time.sleep(1)
        server.kill()
        wait_until(lambda: not program.running(), 10)
        print("  the server killed while playing, the program's lines:")
        for line in program.error_text().splitlines():
            print("    " + line)
    finally:
        if program:
            program.close()
        server.stop()
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
