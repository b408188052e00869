"""The settings window on a desktop: its layout and texts, Enter saving what was typed into
the settings that the program writes at its end, and the webhook stored as typed, unchecked, as
its label says."""
import json
import re

import pytest

from settings_window import TITLE, open_from_tray, show_settings
from wine_session import VK_RETURN, VK_SHIFT, VK_TAB, output_when_done, wait_until


def control_after(window, text):
    """The id of the control created right after the one with the text (its field)."""
    controls = window["controls"]
    index = next(i for i, c in enumerate(controls) if c["text"] == text)
    return controls[index + 1]["id"]


def set_text(wine, window, control_id, text):
    assert wine.run([wine.tool("wintool.exe"), "settext", str(window["hwnd"]), str(control_id), text]).returncode == 0


def test_enter_saves_what_was_typed_and_the_file_keeps_it(wine, quorvel_dir, tmp_path):
    thread, result, window = show_settings(wine)
    left, top, right, bottom = window["rect"]
    assert right - left >= 612 and bottom - top >= 516
    texts = [c["text"] for c in window["controls"]]
    for text in ["Reset", "Cancel", "Save", "Post-exit delay in seconds:", "Standard backup script:",
                 "Activate logging", "Webhook URL (clear to disable Webhooks)", "Show Batch window minimized"]:
        assert text in texts
    visible = {c["text"] for c in window["controls"] if c["visible"]}
    assert "Standard backup script:" in visible and "Activate logging" not in visible
    wine.screenshot(tmp_path / "settings.png")

    set_text(wine, window, control_after(window, "Post-exit delay in seconds:"), "-7")
    set_text(wine, window, control_after(window, "Webhook URL (clear to disable Webhooks)"),
             "http://127.0.0.1:9/hook")
    wine.press_keys(VK_RETURN)
    out = output_when_done(thread, result)
    assert "delay=-7 webhook=http://127.0.0.1:9/hook visible=0" in out, out
    settings = (quorvel_dir / ".settings").read_text(encoding="utf-8")
    assert re.search(r"^default_post_exit_delay: -7$", settings, re.M), settings
    assert "http://127.0.0.1:9/hook" in settings


def test_a_webhook_that_is_no_url_is_stored_as_typed_without_a_message(wine, quorvel_dir):
    thread, result, window = show_settings(wine)
    set_text(wine, window, control_after(window, "Post-exit delay in seconds:"), "5")
    set_text(wine, window, control_after(window, "Webhook URL (clear to disable Webhooks)"), "abc")
    wine.press_keys(VK_RETURN)
    out = output_when_done(thread, result)
    assert "delay=5 webhook=abc visible=0" in out, out
    assert re.search(r"^webhook: abc$", (quorvel_dir / ".settings").read_text(encoding="utf-8"), re.M)


TOO_LONG = 'The configuration variable "default_post_exit_delay" must not be greater than 214748364.'


# Beyond the countdown, beyond a 32-bit number (which the field once took for no number and put
# the stored delay back in place of, without a word), and below a 32-bit number.
@pytest.mark.parametrize("typed, refusal", [
    ("214748365", TOO_LONG),
    ("2147483648", TOO_LONG),
    ("99999999999", TOO_LONG),
    ("-2147483649", 'The configuration variable "default_post_exit_delay" must not be less than -2147483648.'),
])
def test_a_default_delay_the_field_cannot_hold_is_refused_and_the_file_keeps_the_old_one(wine, quorvel_dir, typed,
                                                                                           refusal):
    process, tray, window = open_from_tray(wine)
    try:
        delay = control_after(window, "Post-exit delay in seconds:")
        set_text(wine, window, delay, typed)
        wine.press(window, "Save")
        box = wine.wait_for_message_box(title="Error!", timeout=60)
        assert wine.message_text(box) == refusal
        wine.press(box, "OK")
        wait_until(lambda: not any(w["class"] == "#32770" for w in wine.windows()), 30, "the box to close")
        # The window stays for a correction; what it holds then is saved.
        assert any(w["hwnd"] == window["hwnd"] for w in wine.windows())
        set_text(wine, window, delay, "214748364")
        wine.press(window, "Save")
        wait_until(lambda: not any(w["hwnd"] == window["hwnd"] for w in wine.windows()), 30,
                   "the settings window to hide")
        assert wine.run([wine.tool("wintool.exe"), "close", tray]).returncode == 0
        assert process.wait(timeout=60) == 0
    finally:
        if process.poll() is None:
            process.kill()
    settings = (quorvel_dir / ".settings").read_text(encoding="utf-8")
    assert re.search(r"^default_post_exit_delay: 214748364$", settings, re.M), settings


def test_the_focused_page_tab_is_marked_in_the_dark_style(wine, quorvel_dir, tmp_path):
    quorvel_dir.mkdir(parents=True)
    (quorvel_dir / ".settings").write_text("---\ndark_mode: true\n...\n")
    thread, result, window = show_settings(wine)
    left, top, right, bottom = window["rect"]
    frame = (right - left - 612) // 2
    # The row of page tabs at the top of the client area.
    strip = (left + frame, bottom - frame - 516, 612, 26)
    tabs = next(c["id"] for c in window["controls"] if c["class"] == "SysTabControl32")

    def focus_is_on_tabs():
        out = wine.run([wine.tool("wintool.exe"), "focus", str(window["hwnd"])]).stdout.decode("utf-8")
        control = json.loads(out)
        return control is not None and control["id"] == tabs

    def painted_strip(path):
        # Painted now (the redraw returns once the window has painted), whatever the load.
        assert wine.run([wine.tool("wintool.exe"), "redraw", str(window["hwnd"])]).returncode == 0
        return wine.screen_part(path, *strip)

    wine.press_keys(VK_SHIFT, VK_TAB)
    wait_until(focus_is_on_tabs, 30, "the focus on the page tabs")
    marked = painted_strip(tmp_path / "tabs-focused.png")
    wine.press_keys(VK_TAB)
    wait_until(lambda: not focus_is_on_tabs(), 30, "the focus to leave the page tabs")
    unmarked = painted_strip(tmp_path / "tabs-unfocused.png")
    assert sum(a != b for a, b in zip(marked, unmarked)) > 20, "no focus mark on the selected tab"
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    output_when_done(thread, result)
