"""The windows at 150 % scaling (144 DPI): each one grows by half with its controls, the countdown
included, and every text still fits, in a copy of the session's Wine prefix whose screen is set to
144 DPI."""
import json
import shutil
import subprocess

import pytest

from wine_session import BUILD, wait_until


class ScaledSession:
    """Runs tools in a prefix of its own at 144 DPI, on the session's display."""

    def __init__(self, wine, folder):
        self.wine = wine
        source = BUILD / "wineprefix"
        self.prefix = folder / "prefix"
        self.prefix.mkdir()
        # The system files are shared through hard links; only the registry is written.
        subprocess.run(["cp", "-al", str(source / "drive_c"), str(self.prefix / "drive_c")], check=True, timeout=120)
        subprocess.run(["cp", "-a", str(source / "dosdevices"), str(self.prefix / "dosdevices")], check=True, timeout=60)
        for hive in source.glob("*.reg"):
            shutil.copy(hive, self.prefix / hive.name)
        self.env = dict(wine.env, WINEPREFIX=str(self.prefix))
        self.wineserver("-p")
        for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
            wine.run(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"], env=self.env)
        # The DPI is read when the desktop starts: start it anew.
        self.wineserver("-k")
        self.wineserver("-p")

    def wineserver(self, flag):
        subprocess.run(["wineserver", flag], env=self.env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def windows(self):
        result = self.wine.run([self.wine.tool("wintool.exe"), "list"], timeout=120, env=self.env)
        return json.loads(result.stdout.decode("utf-8"))

    def show(self, args, predicate, what):
        """Starts a tool and returns its window once shown, with the process."""
        process = self.wine.start(args, env=self.env)
        window = wait_until(lambda: next((w for w in self.windows() if predicate(w)), None), 120, what, interval=1)
        return process, window

    def close(self, process, window):
        self.wine.run([self.wine.tool("wintool.exe"), "close", str(window["hwnd"])], env=self.env)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()

    def stop(self):
        self.wineserver("-k")


@pytest.fixture(scope="module")
def scaled(wine, tmp_path_factory):
    session = ScaledSession(wine, tmp_path_factory.mktemp("dpi144"))
    yield session
    session.stop()


def size(window):
    left, top, right, bottom = window["rect"]
    return right - left, bottom - top


@pytest.mark.parametrize("tool, args, window_class, at_96", [
    ("countdown.exe", ["30"], "Quorvel.DelayForm", (638, 238)),
    ("configwindow.exe", [], "Quorvel.AppConfigForm", (579, 617)),
    ("settingswindow.exe", [], "Quorvel.SettingsForm", (612, 516)),
])
def test_a_window_grows_by_half_at_144_dpi(scaled, tmp_path, tool, args, window_class, at_96):
    process, window = scaled.show([scaled.wine.tool(tool), *args], lambda w: w["class"] == window_class, window_class)
    try:
        width, height = size(window)
        # The outer size: the client area scaled, and a frame of a few pixels at most.
        assert at_96[0] * 3 // 2 <= width <= at_96[0] * 3 // 2 + 40, (width, height)
        assert at_96[1] * 3 // 2 <= height <= at_96[1] * 3 // 2 + 80, (width, height)
    finally:
        if tool == "countdown.exe":
            process.kill()
        else:
            scaled.close(process, window)


@pytest.mark.parametrize("lang", ["en_US.UTF-8", "de_DE.UTF-8"])
def test_every_text_fits_its_control_at_144_dpi(scaled, lang):
    """The text-fit test of every window, wrapped captions and the margin beside labels included,
    run at 150 % in each language."""
    result = scaled.wine.run([str(BUILD / "tests" / "TextFitTests.exe"), "--gtest_brief=1"], timeout=180,
                             env=dict(scaled.env, LANG=lang))
    output = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, output
    assert "PASSED" in output, output
