"""Runs DOSBox with our programs on drive C: and hears what it says.

A Session starts, in this order: a loopback TCP listener that decodes the
speech driver's frames (docs/wire-protocol.md), Xvfb when keys are to be
typed, and DOSBox with a generated configuration whose COM1 is a nullmodem
that connects to the listener. Everything it started is ended by process id
when the session closes. Every wait polls a condition with a deadline.
"""

import argparse
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

SOH = 0x01


def arguments():
    """The command line every e2e script takes (given by CTest)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--dos", required=True, help="folder with SPEECH.COM and QUORVANT.COM")
    parser.add_argument("--tools", required=True, help="folder with the e2e DOS programs")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep", action="store_true", help="keep the session folder")
    known, rest = parser.parse_known_args()
    return known, rest


def wait_until(condition, timeout, step=0.05):
    """Polls condition() until it is true or timeout seconds pass; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class FrameDecoder:
    """Turns the byte stream into frames; a bad frame is noted and skipped to the next SOH."""

    def __init__(self):
        self.buffer = bytearray()
        self.frames = []       # (type letter, payload bytes)
        self.errors = []

    def feed(self, data):
        self.buffer += data
        while self.buffer:
            if self.buffer[0] != SOH:
                self.errors.append("byte %02X where a frame should start" % self.buffer[0])
                start = self.buffer.find(SOH)
                del self.buffer[:start if start >= 0 else len(self.buffer)]
                continue
            if len(self.buffer) < 3:
                return
            kind, length = self.buffer[1], self.buffer[2]
            if len(self.buffer) < 4 + length:
                return
            payload = bytes(self.buffer[3:3 + length])
            check = self.buffer[3 + length]
            if (kind + length + sum(payload)) & 0xFF != check or chr(kind) not in "IVSX":
                self.errors.append("bad frame %r" % bytes(self.buffer[:4 + length]))
                start = self.buffer.find(SOH, 1)
                del self.buffer[:start if start >= 0 else len(self.buffer)]
                continue
            self.frames.append((chr(kind), payload))
            del self.buffer[:4 + length]


class Listener:
    """The host end of COM1: listens first, takes DOSBox's one connection, decodes frames."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(0.2)
        self.port = self.server.getsockname()[1]
        self.decoder = FrameDecoder()
        self.lock = threading.Lock()
        self.connected = threading.Event()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        connection = None
        while not self.stopping.is_set() and connection is None:
            try:
                connection, _ = self.server.accept()
            except socket.timeout:
                continue
            except OSError:
                return
        if connection is None:
            return
        self.connected.set()
        connection.settimeout(0.2)
        with connection:
            while not self.stopping.is_set():
                try:
                    data = connection.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    break
                if not data:
                    break
                with self.lock:
                    self.decoder.feed(data)

    def frames(self):
        with self.lock:
            return list(self.decoder.frames)

    def errors(self):
        with self.lock:
            return list(self.decoder.errors)

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.server.close()


def utterances(frames):
    """The say texts, in order, as str (code page 437)."""
    return [payload.decode("cp437") for kind, payload in frames if kind == "S"]


class Session:
    """One DOSBox run. `programs` are copied to C:, `autoexec` lines run after `C:`."""

    def __init__(self, args, programs, autoexec, keyboard=False, cycles=20000, files=None,
                 listening=True):
        self.args = args
        self.keyboard = keyboard
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="quorvant-e2e-")
        self.drive = os.path.join(self.folder, "c")
        os.mkdir(self.drive)
        for program in list(programs) + [os.path.join(args.tools, "TICKS.COM")]:
            shutil.copy(program, self.drive)
        for name, data in (files or {}).items():
            with open(os.path.join(self.drive, name), "wb") as f:
                f.write(data)
        self.listener = Listener()
        if not listening:
            self.listener.close()           # nobody at the other end of COM1
        self.display = None
        self.window = None
        environment = dict(os.environ, SDL_AUDIODRIVER="dummy")
        if keyboard:
            self.display = self._start_xvfb()
            environment["DISPLAY"] = self.display
            environment.pop("SDL_VIDEODRIVER", None)
        else:
            environment["SDL_VIDEODRIVER"] = "dummy"
        conf = os.path.join(self.folder, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(self._configuration(autoexec, cycles))
        self.log = open(os.path.join(self.folder, "dosbox.log"), "w")
        self.dosbox = subprocess.Popen([args.dosbox, "-conf", conf], stdout=self.log,
                                       stderr=subprocess.STDOUT, env=environment,
                                       stdin=subprocess.DEVNULL)
        self.processes.append(self.dosbox)
        if keyboard:
            self.window = wait_until(self._find_window, 30, 0.1)
            if not self.window:
                raise RuntimeError("no DOSBox window appeared")

    def _configuration(self, autoexec, cycles):
        lines = ["[sdl]", "output=surface", "usescancodes=true",
                 "[dosbox]", "machine=svga_s3", "memsize=16",
                 "[cpu]", "core=normal", "cycles=fixed %d" % cycles,
                 "[mixer]", "nosound=true",
                 "[speaker]", "pcspeaker=false",
                 "[serial]",
                 "serial1=nullmodem server:127.0.0.1 port:%d transparent:1" % self.listener.port,
                 "[autoexec]",
                 'mount c "%s"' % self.drive, "c:"]
        # TICKS.COM: the serial line sends what it gathered before DOSBox ends.
        return "\n".join(lines + list(autoexec) + ["TICKS.COM", "exit", ""])

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                chunk = None
            if chunk == b"":
                break
            if chunk:
                number += chunk
            else:
                time.sleep(0.05)
        os.close(read_end)
        if not number.strip():
            raise RuntimeError("Xvfb gave no display")
        return ":" + number.decode().strip()

    def _xdotool(self, *words):
        return subprocess.run(["xdotool"] + list(words), env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=20, stdin=subprocess.DEVNULL)

    def _find_window(self):
        found = self._xdotool("search", "--name", "DOSBox").stdout.split()
        return found[-1] if found else None

    # ---- what the test does

    def path(self, name):
        return os.path.join(self.drive, name)

    def wait_for_file(self, name, timeout=60):
        return wait_until(lambda: os.path.exists(self.path(name)), timeout)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def text(self, name):
        return self.read(name).decode("cp437").replace("\r\n", "\n")

    def frames(self):
        return self.listener.frames()

    def utterances(self):
        return utterances(self.frames())

    def wait_for_utterance(self, text, timeout=60, after=0):
        """Waits until `text` is said (as the n-th say or later, n = after); returns its index."""
        def seen():
            said = self.utterances()
            for i in range(after, len(said)):
                if said[i] == text:
                    return i + 1
            return 0
        index = wait_until(seen, timeout)
        return index - 1 if index else None

    def keys(self, *names, delay=120):
        """Types X key names (as xdotool takes them) into the DOSBox window."""
        self._xdotool("windowfocus", self.window)
        self._xdotool("key", "--delay", str(delay), *names)

    def type_text(self, text, delay=120):
        self._xdotool("windowfocus", self.window)
        self._xdotool("type", "--delay", str(delay), text)

    def wait_exit(self, timeout=120):
        """Waits for DOSBox to end (its autoexec ends with exit); True when it did."""
        try:
            self.dosbox.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def dosbox_log(self):
        self.log.flush()
        with open(os.path.join(self.folder, "dosbox.log"), errors="replace") as f:
            return f.read()

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        self.listener.close()
        self.log.close()
        if not self.args.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def exit_code_lines(command, name, highest=3):
    """Autoexec lines that run `command` and write its exit code (0 to highest) into `name`."""
    # The shell opens a line's redirection even when its IF fails, so the code
    # is gathered in a variable first, rising: the last test that holds wins.
    lines = [command, "set QVRC=0"]
    for code in range(1, highest + 1):
        lines.append("if errorlevel %d set QVRC=%d" % (code, code))
    lines.append("echo %%QVRC%%> %s" % name)
    return lines
