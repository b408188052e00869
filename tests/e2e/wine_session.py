"""Runs the Windows programs under Wine inside an Xvfb of the test run's own, and reads and
answers their windows through the wintool helper. Every wait has a timeout."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("QUORVEL_BUILD_DIR", ROOT / "build"))
# Virtual-key codes for press_keys.
VK_TAB, VK_RETURN, VK_SHIFT, VK_CONTROL, VK_ESCAPE, VK_SPACE = 9, 13, 16, 17, 27, 32
VK_PRIOR, VK_NEXT, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN = 33, 34, 37, 38, 39, 40


class WaitTimeout(AssertionError):
    pass


def wait_until(predicate, timeout, what, interval=0.2):
    """Polls predicate until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WaitTimeout(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def bounded_observation(predicate, seconds, what, interval=0.2):
    """For what must NOT happen: looks for `seconds` and fails as soon as the predicate no longer
    holds. It can only show that nothing happened within that time, so a test first waits for a
    condition after which the unwanted thing would come at once (the program answering again)."""
    deadline = time.monotonic() + seconds
    while True:
        if not predicate():
            raise AssertionError(f"observed within {seconds}s: not {what}")
        if time.monotonic() > deadline:
            return
        time.sleep(interval)


def output_when_done(thread, result, timeout=120):
    """The standard output of a run_in_background run, once it has ended."""
    thread.join(timeout=timeout)
    return result["done"].stdout.decode("utf-8", "replace")


class Xvfb:
    def __init__(self, screen="1280x1024"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{screen}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def wine_environment():
    """This environment with what scripts/wine-env sets, which also makes the prefix once."""
    with tempfile.TemporaryFile() as out:
        subprocess.run(["bash", "-c", 'source "$0" >/dev/null 2>&1 && env -0', str(ROOT / "scripts" / "wine-env")],
                       env={**os.environ, "build": str(BUILD)}, timeout=600, check=True,
                       stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
        out.seek(0)
        entries = out.read().decode("utf-8", "surrogateescape").split("\0")
    return dict(entry.split("=", 1) for entry in entries if "=" in entry)


class WineSession:
    def __init__(self, display):
        self.display = display
        # A wineserver left from the unit tests would keep a desktop without our display.
        subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": str(BUILD / "wineprefix")},
                       timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The environment and the prefix the scripts use: Desktop, Documents, the recycle bin and
        # the rest of what Wine writes are folders of the build, not of the home folder.
        self.env = wine_environment()
        self.env.update({"DISPLAY": display, "LANG": "en_US.UTF-8"})
        # One persistent server for the session: a server started by a program whose output we
        # read would inherit that pipe and keep it open long after the program ended.
        self.wineserver("-p")
        # The first program of a fresh wineserver also starts Wine's desktop: slow, so done here.
        self.run([self.tool("wintool.exe"), "list"], timeout=180)
        self.appdata = self.unix_path(self.expand("%APPDATA%"))
        self.temp = self.unix_path(self.expand("%TEMP%"))

    def wineserver(self, flag):
        subprocess.run(["wineserver", flag], env=self.env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.wineserver("-k")

    def program(self, name):
        return str(BUILD / name)

    def tool(self, name):
        return str(BUILD / "tests" / name)

    def run(self, args, timeout=60, env=None, cwd=None):
        # Output goes through files, not pipes: Wine's desktop and service processes that a
        # program starts inherit its standard handles and would hold a pipe open for good.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.run(["wine", *args], env=env or self.env, timeout=timeout, cwd=cwd,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(process.args, process.returncode, out.read(), err.read())

    def run_in_background(self, args, timeout, env=None):
        """Runs a program on a thread of its own, for a test that works its windows meanwhile;
        result["done"] holds the finished run once the thread has ended."""
        result = {}
        thread = threading.Thread(target=lambda: result.update(done=self.run(args, timeout=timeout, env=env)))
        thread.start()
        return thread, result

    def start(self, args, env=None, cwd=None):
        return subprocess.Popen(["wine", *args], env=env or self.env, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def running(self, program):
        """Whether a process of this program file runs. Once Wine has loaded a program, the
        process's command line begins with the program's path: the Unix one it was started by
        from here, the Windows one when a Windows program started it."""
        wanted = {str(program), self.windows_path(program).lower()}
        for cmdline in Path("/proc").glob("[0-9]*/cmdline"):
            try:
                first = cmdline.read_bytes().split(b"\0", 1)[0].decode("utf-8", "replace")
            except OSError:
                continue
            if first in wanted or first.lower() in wanted:
                return True
        return False

    def start_with_temp_folder(self, args, temp):
        """Starts a program whose TMP and TEMP name the folder `temp`. Wine sets both from the
        prefix, not from the Unix environment, so a batch file beside `temp` sets them first."""
        def batch_text(text):
            return text.replace("%", "%%")
        folder = batch_text(self.windows_path(temp))
        command = " ".join(f'"{batch_text(arg)}"' for arg in [self.windows_path(args[0]), *args[1:]])
        starter = Path(temp).parent / "start with its own temp folder.cmd"
        starter.write_text(f'@set "TMP={folder}"\r\n@set "TEMP={folder}"\r\n@{command}\r\n')
        return self.start(["cmd", "/c", self.windows_path(starter)])

    def hold(self, path, seconds=60):
        """Starts a program that keeps the file open without sharing, as another program may, and
        returns it once the file is held; the caller kills it when done."""
        marker = Path(str(path) + ".held")
        process = self.start([self.tool("wintool.exe"), "hold", self.windows_path(path), str(seconds)])
        try:
            wait_until(marker.exists, 30, f"{path.name} to be held")
        except Exception:
            process.kill()
            raise
        return process

    def expand(self, text):
        out = self.run(["cmd", "/c", "echo", text]).stdout.decode("utf-8", "replace")
        return out.strip()

    def unix_path(self, windows_path):
        return Path(self.winepath("-u", windows_path))

    def windows_path(self, unix_path):
        return self.winepath("-w", str(unix_path))

    def winepath(self, flag, path):
        with tempfile.TemporaryFile() as out:
            subprocess.run(["winepath", flag, path], env=self.env, timeout=60,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
            out.seek(0)
            return out.read().decode().strip()

    # --- windows -------------------------------------------------------------------------

    def windows(self):
        """The visible top-level windows. A listing that brought no output (the tool did not start
        or did not end well, which a loaded machine has shown) is taken again, twice at most."""
        for _ in range(3):
            result = self.run([self.tool("wintool.exe"), "list"], timeout=30)
            if result.returncode == 0 and result.stdout.strip():
                return json.loads(result.stdout.decode("utf-8"))
            print(f"wintool list: exit code {result.returncode}, {result.stderr.decode('utf-8', 'replace')}",
                  file=sys.stderr)
        raise AssertionError("wintool list brought no window list three times")

    def wait_for_window(self, predicate, timeout=30, what="a window"):
        return wait_until(lambda: next((w for w in self.windows() if predicate(w)), None), timeout, what)

    def wait_for_message_box(self, title=None, timeout=30):
        """The first standard dialog (class #32770), optionally with the given caption."""
        return self.wait_for_window(
            lambda w: w["class"] == "#32770" and (title is None or w["title"] == title),
            timeout, f"a message box titled {title!r}")

    @staticmethod
    def message_text(box):
        """The text of a message box: its static control with id 65535."""
        return next(c["text"] for c in box["controls"] if c["id"] == 65535)

    def press_keys(self, *keys):
        """Types the keys into whatever window has the keyboard, as a user would; keys given
        together are held down together (VK_SHIFT, VK_TAB is Shift+Tab)."""
        result = self.run([self.tool("wintool.exe"), "key", *map(str, keys)])
        assert result.returncode == 0, result.stderr

    def press(self, window, button_text):
        result = self.run([self.tool("wintool.exe"), "press", str(window["hwnd"]), button_text], timeout=30)
        assert result.returncode == 0, f"no button {button_text!r} in {window['title']!r}"

    def answer_message_box(self, args, title, button="OK", env=None, screenshot=None, timeout=30):
        """Starts a program that shows a message box, answers the box and waits for the
        program's end. Returns the box's text and the exit code."""
        process = self.start(args, env=env)
        try:
            box = self.wait_for_message_box(title=title, timeout=timeout)
            text = self.message_text(box)
            if screenshot:
                self.screenshot(screenshot)
            self.press(box, button)
            return text, process.wait(timeout=timeout)
        finally:
            if process.poll() is None:
                process.kill()

    def pixels(self, rect):
        """The screen's pixels inside a rectangle (left, top, right, bottom), as raw RGB bytes."""
        left, top, right, bottom = rect
        return subprocess.run(["import", "-display", self.display, "-window", "root", "-crop",
                               f"{right - left}x{bottom - top}+{left}+{top}", "rgb:-"],
                              timeout=30, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout

    def screenshot(self, path):
        """A PNG of the whole virtual screen, for looking at what a user would see."""
        if shutil.which("import"):
            subprocess.run(["import", "-display", self.display, "-window", "root", str(path)],
                           timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def screen_part(self, path, left, top, width, height):
        """A screenshot saved to `path`, and the RGB bytes of one part of it, row by row."""
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)],
                       check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                               "-depth", "8", "rgb:-"], check=True, timeout=30, capture_output=True).stdout
