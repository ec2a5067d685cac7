"""Runs DOSBox with our programs on drive C: and hears what it says.

A Session starts, in this order: the host end of COM1 (a loopback TCP
listener of its own that decodes the speech driver's frames,
docs/wire-protocol.md, or the real voice: quorvant-link and an engine
attached to it), Xvfb when keys are to be typed, and DOSBox with a generated
configuration whose COM1 is a nullmodem that connects to that end.
Everything it started is ended by process id when the session closes. Every
wait polls a condition with a deadline.

Every DOSBox run of the tests takes its configuration from `configuration`
below, and the FreeDOS sessions (qemu_harness, freedos_harness) build on the
host end, the waits and `Steps` of this one.
"""

import argparse
import os
import shutil
import re
import socket
import struct
import subprocess
import tempfile
import threading
import time
import wave

SOH = 0x01


def arguments():
    """The command line every e2e script takes (given by CTest)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--dos", required=True, help="folder with SPEECH.COM and QUORVANT.COM")
    parser.add_argument("--tools", required=True, help="folder with the e2e DOS programs")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--dosbox-x", action="store_true",
                        help="the --dosbox program is DOSBox-X (see DOSBOX_X_SETTINGS)")
    parser.add_argument("--voice", help="quorvant-voice, for the tests that listen through it")
    parser.add_argument("--keep", action="store_true", help="keep the session folder")
    known, rest = parser.parse_known_args()
    return known, rest


def end_processes(processes):
    """Ends each process still running, the last started first: politely, then
    by force after 10 seconds."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)


def wait_until(condition, timeout, step=0.05):
    """Polls condition() until it is true or timeout seconds pass; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def wait_for_quiet(session, quiet=0.6, limit=15):
    """Waits until the session has said nothing more for `quiet` seconds (at
    most `limit` seconds of the host's): review mode sends no say while a key
    is already waiting, so a test lets it finish before typing the next key.
    The quiet spell is counted on the guest's own clock where the session has
    one (a loaded host slows the guest, not its clock's ticks)."""
    clock = session.guest_ticks if session.has_clock() else time.monotonic
    quiet = quiet * 18.2 if session.has_clock() else quiet
    deadline = time.monotonic() + limit
    count, since = len(session.utterances()), clock()
    while time.monotonic() < deadline and clock() - since < quiet:
        time.sleep(0.05)
        now = len(session.utterances())
        if now != count:
            count, since = now, clock()


def accept_one(server, stopping):
    """The first connection to a listening socket with a timeout, or None
    once `stopping` is set or the socket is closed."""
    while not stopping.is_set():
        try:
            connection, _ = server.accept()
            return connection
        except socket.timeout:
            continue
        except OSError:
            return None
    return None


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
            if (kind + length + sum(payload)) & 0xFF != check or chr(kind) not in "IVSXHP":
                self.errors.append("bad frame %r" % bytes(self.buffer[:4 + length]))
                start = self.buffer.find(SOH, 1)
                del self.buffer[:start if start >= 0 else len(self.buffer)]
                continue
            self.frames.append((chr(kind), payload))
            del self.buffer[:4 + length]


class Listener:
    """The host end of COM1: listens first, takes DOSBox's one connection, decodes frames.

    It answers as a voice does (docs/wire-protocol.md): `answer` "at once"
    greets every hello and echoes each ping as soon as it arrives; a number of
    seconds a character makes it take that long over each say, and echo a ping
    once the says before it are done (a stop finishes them all at once);
    "never" answers nothing, as an older voice or a synthesiser on a cable.
    `deaf=True` greets, then never echoes."""

    def __init__(self, answer="at once", deaf=False):
        self.answer = answer
        self.deaf = deaf
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(0.2)
        self.port = self.server.getsockname()[1]
        self.decoder = FrameDecoder()
        self.lock = threading.Lock()
        self.connected = threading.Event()
        self.stopping = threading.Event()
        self.times = []        # when each frame arrived (time.monotonic)
        self.finishing = []    # (when it will be done, ping sequence or None) of each say and ping
        self.sent_back = bytearray()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _reply(self, connection, frames):
        if self.answer == "never":
            return
        now = time.monotonic()
        echoes = []
        for kind, payload in frames:
            start = max([now] + [t for t, _ in self.finishing[-1:]])
            if kind == "H":
                self._send(connection, b"H")
            elif kind == "S":
                seconds = 0 if self.answer == "at once" else self.answer * len(payload)
                self.finishing.append((start + seconds, None))
            elif kind == "P" and payload:
                self.finishing.append((start, payload[0]))
            elif kind == "X":
                echoes += [ping for _, ping in self.finishing if ping is not None][-1:]
                self.finishing = []
        while self.finishing and self.finishing[0][0] <= now:
            _, ping = self.finishing.pop(0)
            if ping is not None:
                echoes.append(ping)
        if not self.deaf:
            for ping in echoes:
                self._send(connection, bytes([0x80 | ping & 0x7F]))

    def _send(self, connection, data):
        try:
            connection.sendall(data)
            self.sent_back += data
        except OSError:
            pass

    def _run(self):
        connection = accept_one(self.server, self.stopping)
        if connection is None:
            return
        self.connected.set()
        connection.settimeout(0.01)
        with connection:
            while not self.stopping.is_set():
                try:
                    data = connection.recv(4096)
                except socket.timeout:
                    data = b""
                except OSError:
                    break
                else:
                    if not data:
                        break
                with self.lock:
                    before = len(self.decoder.frames)
                    self.decoder.feed(data)
                    arrived = time.monotonic()
                    self.times += [arrived] * (len(self.decoder.frames) - before)
                    self._reply(connection, self.decoder.frames[before:])

    def frames(self):
        with self.lock:
            return list(self.decoder.frames)

    def timed_frames(self):
        """(arrival time, type letter, payload) of each frame."""
        with self.lock:
            return [(t,) + f for t, f in zip(self.times, self.decoder.frames)]

    def errors(self):
        with self.lock:
            return list(self.decoder.errors)

    def replies(self):
        """The bytes it sent back."""
        with self.lock:
            return bytes(self.sent_back)

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.server.close()


class GuestClock:
    """The guest's own clock: the timer ticks TICKOUT.COM sends over COM2, one
    byte a tick, the low byte of the BIOS count, to a loopback listener of
    its own. `ticks()` is the number of ticks since the first byte came (None
    before it), counted by the values, so that a byte left out loses nothing."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(0.2)
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.count = None
        self.last = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        connection = accept_one(self.server, self.stopping)
        if connection is None:
            return
        connection.settimeout(0.05)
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
                    for value in data:
                        self.count = 0 if self.last is None else self.count + ((value - self.last) & 0xFF)
                        self.last = value

    def ticks(self):
        with self.lock:
            return self.count

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.server.close()


class Voice:
    """The real voice as the run command has it: quorvant-link owns a port of its
    own choosing for DOSBox to connect to, and an engine (quorvant-voice --link)
    attached to it speaks into WAV files and appends to one transcript, which is
    read back as frames. Engines may be killed and others started; they all
    write the same transcript and number their WAV files on from each other's.
    `replies()` are the bytes the engines sent back (their "sent" lines)."""

    def __init__(self, program, folder, link_program=None, options=(), fast=True):
        self.program = program
        self.options = list(options)
        # --fast: the engine does not take real time over speaking, so every
        # say is acknowledged at once; without it the WAV output takes as long
        # as playing would, and paced says wait as long as a listener would.
        self.fast = ["--fast"] if fast else []
        self.transcript = os.path.join(folder, "transcript.txt")
        self.wav_dir = os.path.join(folder, "wav")
        os.mkdir(self.wav_dir)
        self.socket = os.path.join(folder, "link", "engines")
        self.link_log_name = os.path.join(folder, "link.log")
        self.log_name = os.path.join(folder, "voice.log")
        self.log = open(self.log_name, "w")
        self.link_log = open(self.link_log_name, "w")
        self.engines = []
        self.link = subprocess.Popen(
            [link_program or os.path.join(os.path.dirname(program), "quorvant-link"),
             "--port", "0", "--socket", self.socket],
            stdout=self.link_log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            found = wait_until(self._port, 20)
            if not found:
                raise RuntimeError("quorvant-link did not listen: " + self.link_said())
            self.port = found
            self.start_engine()
        except BaseException:
            self.close()
            raise

    def _port(self):
        match = re.search(r"listening on 127\.0\.0\.1 port (\d+)", self.link_said())
        if match:
            return int(match.group(1))
        if self.link.poll() is not None:
            raise RuntimeError("quorvant-link ended: " + self.link_said())
        return None

    def _read(self, name, log):
        log.flush()
        with open(name, errors="replace") as f:
            return f.read()

    def link_said(self):
        return self._read(self.link_log_name, self.link_log)

    def voice_log(self):
        return self._read(self.log_name, self.log) + "\n-- the link:\n" + self.link_said()

    def start_engine(self):
        """A new engine; returns once the link has it attached."""
        attached = self.link_said().count("an engine attached")
        engine = subprocess.Popen([self.program, "--link", self.socket, "--transcript", self.transcript,
                                   "--log-replies", "--wav-dir", self.wav_dir] + self.fast + self.options,
                                  stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.engines.append(engine)
        if not wait_until(lambda: self.link_said().count("an engine attached") > attached
                          or engine.poll() is not None, 20):
            raise RuntimeError("the engine did not attach: " + self.voice_log())
        if engine.poll() is not None:
            raise RuntimeError("the engine ended: " + self.voice_log())

    def kill_engine(self):
        """Kills the engine as a crash would (SIGKILL); returns once the link saw it go."""
        engine = self.engines[-1]
        gone = self.link_said().count("the engine detached")
        engine.kill()
        engine.wait(timeout=10)
        wait_until(lambda: self.link_said().count("the engine detached") > gone, 10)

    def lines(self):
        """The transcript's complete lines, without their times."""
        if not os.path.exists(self.transcript):
            return []
        with open(self.transcript, "rb") as f:
            data = f.read()
        complete = data[:data.rfind(b"\n") + 1].decode("ascii", errors="replace")
        return [line.split(" ", 1)[1] for line in complete.splitlines() if " " in line]

    def frames(self):
        found = []
        for line in self.lines():
            word, _, rest = line.partition(" ")
            if word == "init":
                found.append(("I", b""))
            elif word == "stop":
                found.append(("X", b""))
            elif word == "hello":
                found.append(("H", b""))
            elif word == "ping":
                found.append(("P", bytes([int(rest)])))
            elif word == "voice":
                tone, fourth, pitch, speed = (int(v) for v in rest.split())
                found.append(("V", struct.pack("<5H", 0, tone, fourth, pitch, speed)))
            elif word == "say":
                found.append(("S", unquote(rest)))
        return found

    def replies(self):
        out = bytearray()
        for line in self.lines():
            word, _, rest = line.partition(" ")
            if word == "sent":
                out += b"H" if rest == "H" else bytes.fromhex(rest)
        return bytes(out)

    def errors(self):
        return [line for line in self.lines() if line.startswith("error")]

    def wav_files(self):
        return sorted(os.path.join(self.wav_dir, name) for name in os.listdir(self.wav_dir)
                      if name.endswith(".wav"))

    def pids(self):
        """The link's and the running engines' process ids."""
        return [p.pid for p in [self.link] + self.engines if p.poll() is None]

    def close(self):
        # The engines first: the link then ends with nothing attached.
        end_processes([self.link] + self.engines)
        self.log.close()
        self.link_log.close()


def listening_addresses(pid):
    """The local addresses ("127.0.0.1:5577") of every TCP socket the process
    listens on, IPv4 and IPv6, from /proc."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        match = re.match(r"socket:\[(\d+)\]$", target)
        if match:
            inodes.add(match.group(1))
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            rows = f.read().splitlines()[1:]
        for row in rows:
            fields = row.split()
            if fields[3] != "0A" or fields[9] not in inodes:    # 0A: listening
                continue
            host, port = fields[1].split(":")
            if len(host) == 8:
                address = ".".join(str(b) for b in reversed(bytes.fromhex(host)))
            else:
                address = "[%s]" % host
            found.append("%s:%d" % (address, int(port, 16)))
    return found


def unquote(text):
    """The bytes of a transcript's quoted text ("..." with \\, \\" and \\xNN)."""
    body = text.strip()[1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            if body[i + 1] == "x":
                out.append(int(body[i + 2:i + 4], 16))
                i += 4
                continue
            out += body[i + 1].encode("latin-1")
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


def wav_peak(name):
    """The largest sample (absolute) of a 16-bit mono WAV file."""
    with wave.open(name) as w:
        samples = w.readframes(w.getnframes())
    values = struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2])
    return max((abs(v) for v in values), default=0)


def utterances(frames):
    """The say texts, in order, as str (code page 437)."""
    return [payload.decode("cp437") for kind, payload in frames if kind == "S"]


def host_end(args, folder, voice=False, listening=True, answer="at once", deaf=False,
             voice_options=()):
    """The host end of COM1, the one place that says what the serial line
    connects to: the real voice (`voice`; "real time" has its engines take as
    long over each say as speaking it would) or the harness's own listener."""
    if voice:
        end = Voice(args.voice, folder, options=voice_options, fast=voice != "real time")
    else:
        end = Listener(answer, deaf)
    if not listening:
        end.close()                        # nobody at the other end of COM1
    return end


# What every DOSBox run is given unless its test says otherwise: no sound, the
# plain core at a fixed speed (so that a count of work over timer ticks does
# not depend on how busy the host is), scan codes for the keys xdotool types.
SETTINGS = {
    "sdl": {"output": "surface", "usescancodes": "true"},
    "dosbox": {"machine": "svga_s3", "memsize": "16"},
    "cpu": {"core": "normal", "cycles": "fixed 20000"},
    "mixer": {"nosound": "true"},
    "speaker": {"pcspeaker": "false"},
}


# DOSBox-X over SETTINGS: no menu bar (the text rows keep the places the
# pixel comparisons expect); its serial line is the same nullmodem client.
DOSBOX_X_SETTINGS = {"sdl": {"showmenu": "false"}}


def configuration(drive, autoexec, settings=None, serial_port=None, echo_off=False):
    """A DOSBox configuration: SETTINGS with `settings` ({section: {name:
    value}}) over them, COM1 a nullmodem to 127.0.0.1:`serial_port` when one
    is given, and an autoexec that mounts `drive` as C: and runs the lines
    (after `@echo off` with echo_off: DOSBox-X echoes autoexec lines, 0.74 not)."""
    sections = {name: dict(values) for name, values in SETTINGS.items()}
    for name, values in (settings or {}).items():
        sections.setdefault(name, {}).update({key: str(value) for key, value in values.items()})
    if serial_port is not None:
        sections.setdefault("serial", {})["serial1"] = (
            "nullmodem server:127.0.0.1 port:%d transparent:1" % serial_port)
    lines = []
    for name, values in sections.items():
        lines.append("[%s]" % name)
        lines += ["%s=%s" % item for item in values.items()]
    lines += ["[autoexec]"] + (["@echo off"] if echo_off else []) + [
        'mount c "%s"' % drive, "c:"] + list(autoexec)
    return "\n".join(lines + [""])


def start_xvfb(processes, folder=None):
    """Starts Xvfb on a display it picks itself and returns ":N" once a client
    can connect to it. Each process started goes into `processes`; what Xvfb
    says goes to xvfb.log in `folder`. Xvfb servers started at the same moment
    have been seen to name a display that a client then could not open; such a
    server is ended and another started. -noreset: without it Xvfb resets
    itself when its last client leaves, and that client is our readiness
    check, so DOSBox could find no display."""
    for _ in range(3):
        read_end, write_end = os.pipe()
        errors = open(os.path.join(folder, "xvfb.log"), "ab") if folder else subprocess.DEVNULL
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=errors, stdin=subprocess.DEVNULL)
        if folder:
            errors.close()
        processes.append(xvfb)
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
        display = ":" + number.decode().strip()
        if number.strip() and subprocess.run(
                ["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=display),
                capture_output=True, timeout=20, stdin=subprocess.DEVNULL).returncode == 0:
            return display
        xvfb.kill()
        xvfb.wait(timeout=10)
    raise RuntimeError("Xvfb gave no display that a client could open")


def tickout(args):
    """TICKOUT.COM, which gives a session the guest's clock (GuestClock)."""
    return os.path.join(args.tools, "TICKOUT.COM")


def with_ticks(args, programs):
    """The programs of a session and TICKS.COM, which every session's machine gets."""
    return list(programs) + [os.path.join(args.tools, "TICKS.COM")]


class Steps:
    """What a test does in a session on any machine: what was heard, the files
    its programs wrote, and the end of the session. A machine's session gives
    `listener` (the host end), `exists` and `read` of a file, and whatever it
    started in `processes`, its log in `log` and its own folder in `folder`;
    with keys, `keys` and `type_text`."""

    def frames(self):
        return self.listener.frames()

    def settled_screen_image(self, first_row, rows, still=0.5, timeout=20):
        """`screen_image` once it has stayed the same for `still` seconds: the
        window shows the screen a little after the program wrote it, so a
        picture taken just as a program starts may still be an older one."""
        last, since = self.screen_image(first_row, rows), time.monotonic()
        deadline = since + timeout
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.screen_image(first_row, rows)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= still:
                break
        return last

    def has_clock(self):
        """Whether `guest_ticks` gives the guest's clock."""
        return getattr(self, "clock", None) is not None

    def guest_ticks(self):
        """The guest's timer ticks (None until the first is known)."""
        return self.clock.ticks()

    def replies(self):
        """The bytes the host end sent back to the driver."""
        return self.listener.replies()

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

    def wait_for_file(self, name, timeout=60):
        return wait_until(lambda: self.exists(name), timeout, self.file_step)

    def pace(self, delay):
        """The wait after a key typed: `delay` ms of the guest's clock, at
        least two ticks. Keys typed by the host's clock come all at once to
        a guest the load held back, and DOSBox's keyboard drops the scan
        codes that overflow its buffer of 32: the typed line loses letters."""
        if self.has_clock():
            self.wait_ticks(max(2, -(-delay * 182 // 10000)), 30)
        else:
            time.sleep(delay / 1000)

    def wait_ticks(self, ticks, timeout=60):
        """Waits until the guest's own clock (`guest_ticks`) has gone on
        `ticks` timer ticks, 18.2 a second of the guest's time; False when it
        did not within `timeout` seconds of the host's."""
        start = wait_until(lambda: self.guest_ticks() is not None, timeout) and self.guest_ticks()
        if start is None or start is False:
            return False
        return bool(wait_until(lambda: self.guest_ticks() - start >= ticks, timeout))

    file_step = 0.05   # how often a wait looks for a file (reading it may cost)

    def text(self, name):
        return self.read(name).decode("cp437").replace("\r\n", "\n")

    def line(self, text, delay=120):
        """Types `text` and then Enter, as a command at the prompt (a newline
        in the text is not taken as Enter everywhere)."""
        self.type_text(text, delay)
        self.keys("Return", delay=delay)

    def close(self):
        end_processes(self.processes)
        if self.listener is not None:
            self.listener.close()
        if getattr(self, "clock", None) is not None:
            self.clock.close()
        if self.log is not None:
            self.log.close()
        if self.folder is not None and not self.args.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Session(Steps):
    """One DOSBox run. `programs` are copied to C:, `autoexec` lines run after `C:`, then
    DOSBox ends (or, with `stay`, waits at the prompt). `voice`: the real voice (the
    link and an engine of the --voice program) is the host end of COM1 instead of the
    harness's own listener, its engines given `voice_options` too; voice="real time"
    has the engines take as long over each say as speaking it would. `settings`:
    DOSBox settings over the harness's own (see `configuration`). `clock`: the
    guest's clock on COM2 (GuestClock), TICKOUT.COM loaded first ("line": COM2
    only, for a guest that loads TICKOUT.COM itself)."""

    def __init__(self, args, programs, autoexec, keyboard=False, cycles=20000, files=None,
                 listening=True, voice=False, stay=False, answer="at once", deaf=False,
                 voice_options=(), settings=None, clock=False):
        self.args = args
        self.keyboard = keyboard
        self.processes = []
        self.listener = None
        self.clock = None
        if clock:
            self.clock = GuestClock()
            settings = dict(settings or {})
            settings["serial"] = dict(settings.get("serial", {}), serial2=(
                "nullmodem server:127.0.0.1 port:%d transparent:1" % self.clock.port))
            if clock != "line":
                programs = [tickout(args)] + list(programs)
                autoexec = ["TICKOUT.COM"] + list(autoexec)
        self.voice = None
        self.log = None
        self.folder = None
        try:
            self._start(programs, autoexec, keyboard, cycles, files, listening, voice, stay,
                        answer, deaf, voice_options, settings)
        except BaseException:
            self.close()  # no Xvfb, DOSBox or listener left behind
            raise

    def _start(self, programs, autoexec, keyboard, cycles, files, listening, voice, stay,
               answer, deaf, voice_options, settings):
        args = self.args
        self.folder = tempfile.mkdtemp(prefix="quorvant-e2e-")
        self.drive = os.path.join(self.folder, "c")
        os.mkdir(self.drive)
        for program in with_ticks(args, programs):
            shutil.copy(program, self.drive)
        for name, data in (files or {}).items():
            with open(os.path.join(self.drive, name), "wb") as f:
                f.write(data)
        self.listener = host_end(args, self.folder, voice, listening, answer, deaf, voice_options)
        if voice:
            self.voice = self.listener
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
            f.write(self._configuration(autoexec, cycles, stay, settings))
        self.log = open(os.path.join(self.folder, "dosbox.log"), "w")
        # DOSBox-X: -fastlaunch leaves out its welcome screen, which waits.
        start = [args.dosbox, "-fastlaunch"] if getattr(args, "dosbox_x", False) else [args.dosbox]
        self.dosbox = subprocess.Popen(start + ["-conf", conf], stdout=self.log,
                                       stderr=subprocess.STDOUT, env=environment,
                                       stdin=subprocess.DEVNULL)
        self.processes.append(self.dosbox)
        if keyboard:
            self.window = wait_until(lambda: self.dosbox.poll() is not None or self._find_window(),
                                     60, 0.1)
            if self.window is True or not self.window:
                self.log.flush()
                raise RuntimeError("no DOSBox window appeared; DOSBox said: " +
                                   self.dosbox_log()[-500:])
            # DOSBox-X takes keys once the pointer has been over its window.
            self._xdotool("mousemove", "--window", self.window, "100", "100")

    def _configuration(self, autoexec, cycles, stay, settings):
        # TICKS.COM: the serial line sends what it gathered before DOSBox ends.
        # With `stay`, DOSBox stays at the prompt for keys typed there.
        end = [] if stay else ["TICKS.COM", "exit"]
        # "{drive}" in a line stands for the host folder of drive C:.
        own = [line.replace("{drive}", self.drive) for line in autoexec]
        chosen = {"cpu": {"cycles": "fixed %d" % cycles}}
        if getattr(self.args, "dosbox_x", False):
            for name, values in DOSBOX_X_SETTINGS.items():
                chosen.setdefault(name, {}).update(values)
        for name, values in (settings or {}).items():
            chosen.setdefault(name, {}).update(values)
        return configuration(self.drive, own + end, chosen, self.listener.port,
                             getattr(self.args, "dosbox_x", False))

    def _start_xvfb(self):
        return start_xvfb(self.processes, self.folder)

    def _xdotool(self, *words):
        return subprocess.run(["xdotool"] + list(words), env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=20, stdin=subprocess.DEVNULL)

    def _find_window(self):
        found = self._xdotool("search", "--name", "DOSBox").stdout.split()
        return found[-1] if found else None

    # ---- what the test does

    def path(self, name):
        return os.path.join(self.drive, name)

    def exists(self, name):
        return os.path.exists(self.path(name))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def kill_engine(self):
        self.voice.kill_engine()

    def start_engine(self):
        self.voice.start_engine()

    def keys(self, *names, delay=120):
        """Types X key names (as xdotool takes them) into the DOSBox window."""
        self._xdotool("windowfocus", self.window)
        if not self.has_clock():
            self._xdotool("key", "--delay", str(delay), *names)
            return
        for name in names:
            self._xdotool("key", name)
            self.pace(delay)

    def type_text(self, text, delay=120):
        self._xdotool("windowfocus", self.window)
        if not self.has_clock():
            self._xdotool("type", "--delay", str(delay), text)
            return
        for c in text:
            self._xdotool("type", c)
            self.pace(delay)

    def screen_image(self, first_row, rows):
        """Pixels of text rows first_row.. (1-based) of the DOSBox window (8x16 cells)."""
        result = subprocess.run(["import", "-window", self.window, "-crop",
                                 "640x%d+0+%d" % (16 * rows, 16 * (first_row - 1)), "rgb:-"],
                                env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                                timeout=20, stdin=subprocess.DEVNULL)
        return result.stdout

    def screenshot(self, name):
        """The DOSBox window as an image file `name`, for a person to look at."""
        subprocess.run(["import", "-window", self.window, name],
                       env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                       timeout=20, stdin=subprocess.DEVNULL)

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


def exit_code_lines(command, name, highest=3):
    """Autoexec lines that run `command` and write its exit code (0 to highest) into `name`."""
    # The shell opens a line's redirection even when its IF fails, so the code
    # is gathered in a variable first, rising: the last test that holds wins.
    lines = [command, "set QVRC=0"]
    for code in range(1, highest + 1):
        lines.append("if errorlevel %d set QVRC=%d" % (code, code))
    lines.append("echo %%QVRC%%> %s" % name)
    return lines
