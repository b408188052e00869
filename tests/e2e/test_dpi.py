"""The windows at 150 % scaling (144 DPI): each one grows by half with its controls, the countdown
included, every text still fits, and it opens with its whole frame inside the work area of the
screen, on a 1280x1024 and a 1920x1080 screen, in a copy of the session's Wine prefix whose screen
is set to 144 DPI."""
import json
import shutil
import subprocess

import pytest

from editor_window import past_the_field_column, write_backup_configuration
from log_database import TABLE
from notifier import Notifier
from wine_session import BUILD, Xvfb, wait_until


class ScaledSession:
    """Runs tools in a prefix of its own at 144 DPI, on the given display."""

    def __init__(self, wine, folder, display):
        self.wine = wine
        source = BUILD / "wineprefix"
        self.prefix = folder / "prefix"
        self.prefix.mkdir()
        # The system files are shared through hard links; only the registry is written.
        subprocess.run(["cp", "-al", str(source / "drive_c"), str(self.prefix / "drive_c")], check=True, timeout=120)
        subprocess.run(["cp", "-a", str(source / "dosdevices"), str(self.prefix / "dosdevices")], check=True, timeout=60)
        for hive in source.glob("*.reg"):
            shutil.copy(hive, self.prefix / hive.name)
        self.env = dict(wine.env, WINEPREFIX=str(self.prefix), DISPLAY=display)
        self.appdata = self.prefix / wine.appdata.relative_to(source)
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


@pytest.fixture(scope="module", params=["1280x1024", "1920x1080"])
def scaled(wine, tmp_path_factory, request):
    # The session's own screen is 1280x1024; another size gets a screen of its own.
    screen = Xvfb(request.param) if request.param != "1280x1024" else None
    session = ScaledSession(wine, tmp_path_factory.mktemp("dpi144"), screen.display if screen else wine.display)
    try:
        yield session
    finally:
        session.stop()
        if screen:
            screen.stop()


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
def test_every_field_of_the_editor_ends_in_the_field_column_at_144_dpi(scaled, lang):
    quorvel_dir = scaled.appdata / "Fenwa" / "Quorvel"
    write_backup_configuration(quorvel_dir)
    process = scaled.wine.start([scaled.wine.tool("configwindow.exe"), "Backup.yaml"], env=dict(scaled.env, LANG=lang))
    try:
        window = wait_until(lambda: next((w for w in scaled.windows() if w["class"] == "Quorvel.AppConfigForm"
                                          and any(c["text"] == "Backup" for c in w["controls"])), None),
                            120, "the configuration editor", interval=1)
        assert past_the_field_column(window) == []
        scaled.close(process, window)
    finally:
        if process.poll() is None:
            process.kill()
        shutil.rmtree(quorvel_dir, ignore_errors=True)


@pytest.mark.parametrize("lang", ["en_US.UTF-8", "de_DE.UTF-8"])
def test_every_text_fits_its_control_at_144_dpi(scaled, lang):
    """The text-fit test of every window, wrapped captions and the margin beside labels included,
    run at 150 % in each language."""
    result = scaled.wine.run([str(BUILD / "tests" / "TextFitTests.exe"), "--gtest_brief=1"], timeout=180,
                             env=dict(scaled.env, LANG=lang))
    output = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, output
    assert "PASSED" in output, output


@pytest.fixture
def overdue_job(scaled, tmp_path):
    """One overdue configuration with a run in the log, in the scaled prefix, and window
    positions saved where a 144-DPI screen once put the title bars: above the screen."""
    quorvel_dir = scaled.appdata / "Fenwa" / "Quorvel"
    shutil.rmtree(quorvel_dir, ignore_errors=True)
    notifier = Notifier(scaled.wine, quorvel_dir, tmp_path)
    notifier.configure("backup")
    notifier.create_database([(1, "backup", 1, "2024-05-06 07:00:00.000")])
    yield quorvel_dir
    shutil.rmtree(quorvel_dir, ignore_errors=True)


def save_positions(quorvel_dir):
    (quorvel_dir / ".settings").write_text(
        "---\nlog_enabled: true\ncontrol_pos:\n  Dirrow.MainForm: 381,-63,1160,1226,Normal\n"
        "  Quorvel.AppConfigForm: -44,-160,880,960,Normal\n...\n")


def assert_inside_work_area(window):
    left, top, right, bottom = window["rect"]
    work_left, work_top, work_right, work_bottom = window["work"]
    assert work_left <= left and work_top <= top and right <= work_right and bottom <= work_bottom, window["rect"]


WINDOWS = [
    (["countdown.exe", "30"], "Quorvel.DelayForm"),
    (["configwindow.exe"], "Quorvel.AppConfigForm"),
    (["settingswindow.exe"], "Quorvel.SettingsForm"),
    (["historywindow.exe", "backup"], "Dirrow.LogForm"),
    (["Dirrow.exe", "/show"], "Dirrow.MainForm"),
]


@pytest.mark.parametrize("saved", [False, True], ids=["first start", "saved above the screen"])
@pytest.mark.parametrize("program, window_class", WINDOWS, ids=[c for _, c in WINDOWS])
def test_every_window_opens_with_its_whole_frame_in_the_work_area(scaled, overdue_job, program, window_class, saved):
    if saved:
        save_positions(overdue_job)
    tool = scaled.wine.program(program[0]) if program[0] == "Dirrow.exe" else scaled.wine.tool(program[0])
    process, window = scaled.show([tool, *program[1:]], lambda w: w["class"] == window_class, window_class)
    try:
        assert_inside_work_area(window)
    finally:
        if program[0] == "countdown.exe":
            process.kill()
        else:
            scaled.close(process, window)



@pytest.mark.parametrize("program, test", [
    ("MainFormTests.exe", "MainForm.TheTrayIconsAreDrawnAtTheTraysSizeForTheDpi"),
    ("IconsTests.exe", "IconExtractor.EveryIconIsDrawnAtTheSizeAskedFor"),
])
def test_icons_are_drawn_at_the_size_of_144_dpi(scaled, program, test):
    result = scaled.wine.run([scaled.wine.tool(program), f"--gtest_filter={test}"], timeout=120, env=scaled.env)
    output = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0 and "1 test" in output, output


@pytest.fixture(scope="module")
def small_screen(wine, tmp_path_factory):
    """A 1024x768 screen at 144 DPI: the editor and the settings window are taller than it."""
    screen = Xvfb("1024x768")
    session = ScaledSession(wine, tmp_path_factory.mktemp("dpi144small"), screen.display)
    quorvel_dir = session.appdata / "Fenwa" / "Quorvel"
    shutil.rmtree(quorvel_dir, ignore_errors=True)
    Notifier(wine, quorvel_dir, tmp_path_factory.mktemp("jobs")).configure("backup")
    try:
        yield session
    finally:
        session.stop()
        screen.stop()


def inside(rect, area):
    return area[0] <= rect[0] and area[1] <= rect[1] and rect[2] <= area[2] and rect[3] <= area[3]


def visible_area(window):
    """The part of the client area on the screen's work area."""
    client, work = window["client"], window["work"]
    return [max(client[0], work[0]), max(client[1], work[1]), min(client[2], work[2]), min(client[3], work[3])]


@pytest.mark.parametrize("tool, args, window_class, keyboard_buttons", [
    ("configwindow.exe", ["backup.yaml"], "Quorvel.AppConfigForm", {".kopiaignore", "Cancel", "Save"}),
    ("settingswindow.exe", [], "Quorvel.SettingsForm", {"Reset", "Cancel", "Save"}),
])
def test_a_window_taller_than_the_work_area_scrolls_every_button_into_view(small_screen, tool, args, window_class,
                                                                         keyboard_buttons):
    """Tab walks through the window: the control with the keyboard is always wholly on the screen,
    and every button of the page is, at some point of the walk, with nothing cut by the screen's edge."""
    wintool = small_screen.wine.tool("wintool.exe")
    process, window = small_screen.show([small_screen.wine.tool(tool), *args],
                                        lambda w: w["class"] == window_class and len(w["controls"]) > 20, window_class)

    def current():
        return next((w for w in small_screen.windows() if w["hwnd"] == window["hwnd"]), None)

    def moved_into_view(now, before):
        """The listing once the focus has left `before` and the window has shown its new place."""
        focus = now and next((c for c in now["controls"] if c["hwnd"] == now["focus"] != before), None)
        return now if focus and inside(focus["rect"], visible_area(now)) else None

    try:
        assert_inside_work_area(window)
        buttons = {c["hwnd"]: c["text"] for c in window["controls"] if c["class"] == "Button" and c["visible"]}
        shown, reached = set(), set()
        now = window
        # One listing per step: the test program ends on its own after a minute.
        for _ in range(len(buttons) + 12):
            area = visible_area(now)
            shown |= {c["hwnd"] for c in now["controls"] if c["hwnd"] in buttons and inside(c["rect"], area)}
            focus = next((c for c in now["controls"] if c["hwnd"] == now["focus"]), None)
            if focus:
                assert inside(focus["rect"], area), (focus["text"], focus["rect"], area)
                reached.add(focus["text"])
            if keyboard_buttons <= reached and set(buttons) <= shown:
                break
            small_screen.wine.run([wintool, "key", "9"], env=small_screen.env)
            before = now["focus"]
            now = wait_until(lambda: moved_into_view(current(), before), 20, "the focus to move on, into view")
        assert keyboard_buttons <= reached, reached
        assert not set(buttons) - shown, [buttons[hwnd] for hwnd in set(buttons) - shown]
    finally:
        small_screen.close(process, window)
