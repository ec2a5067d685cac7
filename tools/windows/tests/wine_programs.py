"""The Windows programs under wine, for the tests: a wine prefix of their own
in a temporary folder (made once, by `wineboot -i`), no display, no debug
output, and stand-ins named quorvant-link and quorvant-voice that start the
.exe under wine, so that the DOSBox harness runs them as it runs the Linux
ones."""

import os
import shutil
import stat
import subprocess
import tempfile
import time


def wine():
    return shutil.which("wine") or shutil.which("wine64")


class Prefix:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quorvant-wine-")
        self.path = os.path.join(self.folder, "prefix")
        os.environ["WINEPREFIX"] = self.path
        os.environ["WINEDEBUG"] = "-all"
        os.environ.pop("DISPLAY", None)  # console programs need none
        os.environ["WINEDLLOVERRIDES"] = "mscoree,mshtml="  # no installer dialogs
        started = time.monotonic()
        subprocess.run(["wineboot", "-i"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        self.boot_seconds = time.monotonic() - started

    def programs(self, exe_dir):
        """A folder with quorvant-link and quorvant-voice, which run the .exe of exe_dir."""
        folder = os.path.join(self.folder, "programs")
        os.makedirs(folder, exist_ok=True)
        for name in ("quorvant-link", "quorvant-voice"):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (wine(), os.path.join(exe_dir, name + ".exe")))
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return folder

    def close(self):
        # The prefix's wineserver ends by itself once its last program has;
        # asked to end now, so that the folder can go.
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, WINEPREFIX=self.path))
        shutil.rmtree(self.folder, ignore_errors=True)
