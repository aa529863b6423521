"""The sound try's processes: its own headless sound server (PulseAudio, or
PipeWire with its PulseAudio service) with a null sink, parecord on the
sink's monitor (each chunk stamped as it arrives), and lptgen in tmux at
80 x 25, a key at a time. Only the processes it started are stopped, by their
ids.
"""
import array
import os
import signal
import subprocess
import sys
import threading
import time

RATE = 48000


class Server:
    def __init__(self, kind, directory):
        self.kind = kind
        self.dir = directory
        self.env = dict(os.environ, XDG_RUNTIME_DIR=directory, HOME=directory,
                        DBUS_SESSION_BUS_ADDRESS="unix:path=%s/bus" % directory)
        self.procs = []
        self.bus_pid = 0

    def spawn(self, argv, **kw):
        log = open(os.path.join(self.dir, os.path.basename(argv[0]) + ".log"), "w")
        kw.setdefault("stdout", log)
        p = subprocess.Popen(argv, env=self.env, stderr=log, **kw)
        self.procs.append(p)
        return p

    def pactl(self, *args):
        r = subprocess.run(["timeout", "5", "pactl"] + list(args), env=self.env,
                           capture_output=True, text=True)
        return r.stdout

    def start(self):
        if self.kind == "pulseaudio":
            # Its own default configuration, as a desktop has it (suspend on
            # idle, a sink's rate that follows its streams).
            self.spawn(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1"])
        else:
            out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-pid",
                                  "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]],
                                 capture_output=True, text=True, env=self.env).stdout
            self.bus_pid = int(out.split()[0])
            self.spawn(["pipewire"])
            wait_until(lambda: os.path.exists(os.path.join(self.dir, "pipewire-0")), 20)
            self.spawn(["wireplumber"])
            self.spawn(["pipewire-pulse"])
        if not wait_until(lambda: "Server Name" in self.pactl("info"), 20):
            sys.exit("the sound server did not answer pactl info")
        self.server = self.procs[-1] if self.kind == "pipewire" else self.procs[0]

    def sink(self, name, rate):
        self.pactl("load-module", "module-null-sink", "sink_name=" + name, "rate=%d" % rate)
        self.pactl("set-default-sink", name)
        return wait_until(lambda: ("Default Sink: " + name) in self.pactl("info"), 20)

    def kill(self):
        for p in reversed(self.procs):
            if p.poll() is None and p.args[0] in ("pulseaudio", "pipewire", "wireplumber",
                                                  "pipewire-pulse"):
                p.kill()

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGINT if p.args[0] == "parecord" else signal.SIGTERM)
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
        if self.bus_pid:
            os.kill(self.bus_pid, signal.SIGTERM)


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.02)
    return True


class Recorder:
    """The monitor's left channel, s16 at 48 kHz; arrivals[k] = (time, frames so far)."""

    def __init__(self, server, sink):
        self.frames = array.array("h")
        self.arrivals = []
        self.lock = threading.Lock()
        self.proc = server.spawn(["parecord", "--device=%s.monitor" % sink, "--raw",
                                  "--format=s16le", "--rate=%d" % RATE, "--channels=2",
                                  "--latency-msec=5"], stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        out = self.proc.stdout
        rest = b""
        while True:
            chunk = os.read(out.fileno(), 4096)
            now = time.monotonic()
            if not chunk:
                return
            chunk = rest + chunk
            whole = len(chunk) // 4 * 4
            rest = chunk[whole:]
            both = array.array("h", chunk[:whole])
            with self.lock:
                self.frames.extend(both[::2])  # the left channel: a mono stream is on both
                self.arrivals.append((now, len(self.frames)))

    def count(self):
        with self.lock:
            return len(self.frames)

    def time_of(self, frame):
        """When frame was taken from the sink: the first chunk holding it, less
        the frames after it in that chunk."""
        with self.lock:
            for at, total in self.arrivals:
                if total > frame:
                    return at - (total - 1 - frame) / RATE
        return None

    def frame_at(self, t):
        with self.lock:
            for at, total in self.arrivals:
                if at >= t:
                    return max(0, total - int((at - t) * RATE))
            return len(self.frames)

    def snapshot(self):
        with self.lock:
            return self.frames[:]


class Program:
    def __init__(self, binary, server, directory):
        self.socket = "lptgen-try-%d" % os.getpid()
        self.pidfile = os.path.join(directory, "lptgen.pid")
        env = " ".join("%s='%s'" % kv for kv in [
            ("LPTGEN_PORT", "audio"), ("XDG_RUNTIME_DIR", server.dir), ("HOME", server.dir),
            ("DBUS_SESSION_BUS_ADDRESS", server.env["DBUS_SESSION_BUS_ADDRESS"]),
            ("LANG", "C.UTF-8")])
        script = os.path.join(directory, "run.sh")
        with open(script, "w") as f:
            f.write("echo $$ > '%s'; exec env %s '%s' 2> '%s/stderr'\n"
                    % (self.pidfile, env, os.path.abspath(binary), directory))
        self.stderr = os.path.join(directory, "stderr")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                  "sh %s; sleep 600" % script)
        self.tmux("set-option", "-g", "escape-time", "10")
        wait_until(lambda: self.screen().strip() != "", 10)
        self.key("a")
        if not wait_until(lambda: " Quit " in self.screen(), 10):
            sys.exit("no main screen: " + self.screen() + self.error_text())
        self.pid = int(open(self.pidfile).read())

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), capture_output=True,
                              text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "0")

    def key(self, name):
        before = self.screen()
        at = time.monotonic()
        self.tmux("send-keys", "-t", "0", name)
        return at, before

    def press(self, name):
        """The key, once its effect is on the screen; its time."""
        at, before = self.key(name)
        wait_until(lambda: self.screen() != before, 5)
        self.shown = time.monotonic() - at
        return at

    def running(self):
        try:
            os.kill(self.pid, 0)
            return open("/proc/%d/stat" % self.pid).read().split()[2] != "Z"
        except (OSError, FileNotFoundError):
            return False

    def error_text(self):
        try:
            return open(self.stderr).read()
        except FileNotFoundError:
            return ""

    def close(self):
        self.tmux("kill-server")
