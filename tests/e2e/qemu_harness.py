"""Runs FreeDOS in QEMU, with no display, with our programs on its boot floppy.

A QemuSession has the interface of dosbox_harness.Session where a test needs
it (frames and utterances, waits, keys, the screen, files, close), on a copy
of the FreeDOS floppy instead of a mounted folder:

- the programs, files and an AUTOEXEC.BAT (CR LF) are put on the copy with
  mtools; files the programs write are read back from it the same way, while
  QEMU runs (its raw image is written through to the file);
- keys go in through QEMU's monitor (QMP on a Unix socket in the session's
  own folder, which only the user can open), as `sendkey`;
- the text screen is read out of guest memory (`xp` of the active page);
- COM1 is a TCP client that connects to the host end on 127.0.0.1 and
  reconnects by itself when that end goes away.

Everything it started is ended by process id when the session closes.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

import dosbox_harness as harness

# The end of every autoexec: TICKS.COM lets the serial line send what it has
# gathered, then a mark that the autoexec ran to its end.
END_MARK = "ENDED.TXT"
# With counted time, an instruction takes 2**COUNTED_SHIFT ns of the guest's
# clock: 128 ns, about 8 million instructions a second, slower than TCG runs
# even busy loops, so that a second of the host is more than a second of the
# guest.
COUNTED_SHIFT = 7


class Floppy:
    """A copy of the FreeDOS boot floppy, read and written with mtools."""

    def __init__(self, original, name):
        self.name = name
        shutil.copyfile(original, name)
        os.chmod(name, 0o600)  # the original may be read-only

    def _mtools(self, *words, data=None):
        return subprocess.run(list(words), input=data, capture_output=True, timeout=30,
                              env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))

    def put_file(self, path, name=None):
        target = "::" + (name or os.path.basename(path)).upper()
        result = self._mtools("mcopy", "-o", "-i", self.name, path, target)
        if result.returncode != 0:
            raise RuntimeError("mcopy %s: %s" % (path, result.stderr.decode(errors="replace")))

    def put(self, name, data):
        folder = tempfile.mkdtemp(prefix="quorvant-floppy-")
        try:
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            self.put_file(path, name)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def autoexec(self, lines):
        self.put("AUTOEXEC.BAT", "".join(line + "\r\n" for line in lines).encode("cp437"))

    def read(self, name):
        """The file's bytes, or None while it is not there (or not yet whole on the disk)."""
        result = self._mtools("mtype", "-i", self.name, "::" + name.upper())
        return result.stdout if result.returncode == 0 else None


def autoexec_lines(autoexec, stay):
    """FreeDOS's autoexec: the test's lines after `@echo off`, then the end mark.
    FreeDOS has no `exit` to end the machine: the shell waits at its prompt
    afterwards, and the session is ended from outside."""
    end = [] if stay else ["TICKS.COM", "echo end> " + END_MARK]
    return ["@echo off"] + list(autoexec) + end


class FloppyFiles:
    """The files of a session whose machine boots a copy of the floppy
    (`floppy`): read back from it with mtools, and the autoexec's end known by
    its end mark."""

    file_step = 0.2    # each look runs mtools

    def exists(self, name):
        return self.floppy.read(name) is not None

    def read(self, name):
        data = self.floppy.read(name)
        if data is None:
            raise FileNotFoundError(name)
        return data

    def wait_exit(self, timeout=120):
        """Waits for the autoexec to reach its end mark; True when it did."""
        return bool(self.wait_for_file(END_MARK, timeout))


class Monitor:
    """QEMU's machine protocol (QMP) over its Unix socket: one command, one answer."""

    def __init__(self, path, process, timeout=30):
        deadline = time.monotonic() + timeout
        self.socket = None
        while self.socket is None:
            if process.poll() is not None:
                raise RuntimeError("QEMU ended before its monitor could be reached")
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                self.socket = s
            except (FileNotFoundError, ConnectionRefusedError):
                s.close()
                if time.monotonic() > deadline:
                    raise RuntimeError("QEMU's monitor never listened")
                time.sleep(0.05)
        self.socket.settimeout(timeout)
        self.buffer = b""
        self._answer()                     # the greeting
        self.command("qmp_capabilities")

    def _message(self):
        while b"\n" not in self.buffer:
            data = self.socket.recv(65536)
            if not data:
                raise RuntimeError("QEMU's monitor closed")
            self.buffer += data
        line, _, self.buffer = self.buffer.partition(b"\n")
        return json.loads(line)

    def _answer(self):
        while True:
            message = self._message()
            if "event" not in message:
                return message

    def command(self, name, **arguments):
        request = {"execute": name}
        if arguments:
            request["arguments"] = arguments
        self.socket.sendall(json.dumps(request).encode() + b"\n")
        answer = self._answer()
        if "error" in answer:
            raise RuntimeError("QEMU: %s: %s" % (name, answer["error"]))
        return answer.get("return")

    def human(self, line):
        """A line of the human monitor (sendkey, xp), and what it printed."""
        return self.command("human-monitor-command", **{"command-line": line})

    def close(self):
        self.socket.close()


# X key names (as the DOSBox tests give them to xdotool) to QEMU's.
QEMU_KEYS = {
    "Escape": "esc", "Return": "ret", "space": "spc", "BackSpace": "backspace", "Tab": "tab",
    "Up": "up", "Down": "down", "Left": "left", "Right": "right", "Home": "home", "End": "end",
    "Prior": "pgup", "Next": "pgdn", "Insert": "insert", "Delete": "delete",
    "Print": "sysrq", "bracketleft": "bracket_left", "bracketright": "bracket_right",
    "period": "dot", "comma": "comma", "minus": "minus", "equal": "equal", "slash": "slash",
    "backslash": "backslash", "semicolon": "semicolon", "apostrophe": "apostrophe",
    "grave": "grave_accent", "ctrl": "ctrl", "alt": "alt", "shift": "shift",
}
# Characters that need more than their own key, for type_text.
QEMU_CHARACTERS = {
    " ": "spc", "\n": "ret", ".": "dot", ",": "comma", "-": "minus", "=": "equal", "/": "slash",
    "\\": "backslash", ";": "semicolon", "'": "apostrophe", "[": "bracket_left",
    "]": "bracket_right", "`": "grave_accent", ":": "shift-semicolon", ">": "shift-dot",
    "<": "shift-comma", "?": "shift-slash", "_": "shift-minus", "+": "shift-equal",
    "\"": "shift-apostrophe", "*": "shift-8", "!": "shift-1", "{": "shift-bracket_left",
    "}": "shift-bracket_right", "|": "shift-backslash",
}


def qemu_key(name):
    """An X key name ("ctrl+alt+1", "Escape", "Q") as QEMU's sendkey takes it."""
    parts = name.split("+")
    words = [QEMU_KEYS.get(part, part) for part in parts[:-1]]
    last = parts[-1]
    if last in QEMU_KEYS:
        words.append(QEMU_KEYS[last])
    elif len(last) == 1 and last.isupper():
        words += ["shift", last.lower()]
    elif re.fullmatch(r"F\d+", last):
        words.append(last.lower())
    else:
        words.append(last)
    return "-".join(words)


def qemu_character(c):
    if c in QEMU_CHARACTERS:
        return QEMU_CHARACTERS[c]
    if c.isupper():
        return "shift-" + c.lower()
    return c


class QemuSession(FloppyFiles, harness.Steps):
    """One QEMU run of FreeDOS. `programs` go onto the floppy, `autoexec`
    lines run at boot (ending with the end mark unless `stay`). `voice`:
    quorvant-voice is the host end of COM1 instead of the harness's listener.
    `keyboard` and `cycles` are taken for the DOSBox session's sake only.
    `counted_time`: the guest's clock runs by instructions executed (QEMU's
    -icount), not by the host's clock, as DOSBox's fixed cycles do; so that a
    count of work over timer ticks does not depend on how busy the host is."""

    def __init__(self, args, programs, autoexec, keyboard=False, cycles=None, files=None,
                 listening=True, voice=False, stay=False, counted_time=False):
        self.args = args
        self.processes = []
        self.listener = None
        self.voice = None
        self.monitor = None
        self.log = None
        self.folder = None
        self.last_ticks = None
        self.counted = 0
        try:
            self._start(programs, autoexec, files, listening, voice, stay, counted_time)
        except BaseException:
            self.close()  # no QEMU or listener left behind
            raise

    def _start(self, programs, autoexec, files, listening, voice, stay, counted_time):
        args = self.args
        self.folder = tempfile.mkdtemp(prefix="quorvant-qemu-")
        self.floppy = Floppy(args.freedos, os.path.join(self.folder, "freedos.img"))
        for program in harness.with_ticks(args, programs):
            self.floppy.put_file(program)
        for name, data in (files or {}).items():
            self.floppy.put(name, data)
        self.floppy.autoexec(autoexec_lines(autoexec, stay))
        self.listener = harness.host_end(args, self.folder, voice, listening)
        if voice:
            self.voice = self.listener
        monitor = os.path.join(self.folder, "monitor")
        self.log = open(os.path.join(self.folder, "qemu.log"), "w")
        self.qemu = subprocess.Popen(
            [args.qemu, "-m", "16", "-display", "none", "-no-reboot", "-boot", "a",
             "-drive", "file=%s,format=raw,if=floppy" % self.floppy.name,
             "-qmp", "unix:%s,server=on,wait=off" % monitor,
             "-chardev", "socket,id=com1,host=127.0.0.1,port=%d,reconnect=1" % self.listener.port,
             "-serial", "chardev:com1", "-monitor", "none", "-parallel", "none", "-net", "none"]
            + (["-icount", "shift=%d,sleep=on" % COUNTED_SHIFT] if counted_time else []),
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.processes.append(self.qemu)
        self.monitor = Monitor(monitor, self.qemu)

    # ---- what the test does

    def keys(self, *names, delay=120):
        """Presses X key names (as the DOSBox tests give xdotool) through the monitor."""
        for name in names:
            self.monitor.human("sendkey %s" % qemu_key(name))
            self.pace(delay)

    def type_text(self, text, delay=120):
        for c in text:
            self.monitor.human("sendkey %s" % qemu_character(c))
            self.pace(delay)

    def _memory(self, address, words):
        out = self.monitor.human("xp /%dhx 0x%x" % (words, address))
        return [int(v, 16) for line in out.splitlines()
                for v in re.findall(r"0x([0-9a-f]{4})\b", line.partition(":")[2])]

    def screen_cells(self):
        """The active text page as (character, attribute) words, with its width
        and height from the BIOS data area."""
        columns = self._memory(0x44A, 1)[0]
        page_offset = self._memory(0x44E, 1)[0]
        rows = (self._memory(0x484, 1)[0] & 0xFF) + 1
        if not 1 <= rows <= 60:
            rows = 25                      # a BIOS that keeps no row count
        return self._memory(0xB8000 + page_offset, columns * rows), columns, rows

    def screen(self):
        """The text rows of the active page, as str (code page 437)."""
        cells, columns, rows = self.screen_cells()
        text = bytes(c & 0xFF for c in cells).decode("cp437")
        return [text[r * columns:(r + 1) * columns] for r in range(rows)]

    def screen_image(self, first_row, rows):
        """Rows first_row.. (1-based) of the active page, characters and attributes:
        what the DOSBox session gives as pixels, for the same comparisons."""
        cells, columns, _ = self.screen_cells()
        part = cells[(first_row - 1) * columns:(first_row - 1 + rows) * columns]
        return b"".join(c.to_bytes(2, "little") for c in part)

    def has_clock(self):
        return True

    def guest_ticks(self):
        """The BIOS tick count (0:46Ch), read out of guest memory: the guest's
        own clock, which under -icount runs by instructions and otherwise
        falls behind the host's when the host is loaded."""
        low, high = self._memory(0x46C, 2)
        ticks = high << 16 | low
        if self.last_ticks is not None:
            # Counted on by the steps between looks: the count starts again
            # at midnight (1800B0h ticks a day), and a step of hours is the
            # BIOS setting it from the real-time clock at boot.
            step = (ticks - self.last_ticks) % 0x1800B0
            self.counted += step if step < 18 * 3600 else 0
        self.last_ticks = ticks
        return self.counted

    def cursor(self):
        """(row, column), 1-based, of the active page's cursor."""
        page = self._memory(0x462, 1)[0] & 0xFF
        position = self._memory(0x450 + 2 * (page & 7), 1)[0]
        return (position >> 8) + 1, (position & 0xFF) + 1

    def log_text(self):
        self.log.flush()
        with open(os.path.join(self.folder, "qemu.log"), errors="replace") as f:
            return f.read()

    dosbox_log = log_text

    def close(self):
        if self.monitor is not None:
            try:
                self.monitor.command("quit")
            except (OSError, RuntimeError):
                pass
            self.monitor.close()
            self.monitor = None
        harness.Steps.close(self)
