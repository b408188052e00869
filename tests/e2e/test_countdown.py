"""The countdown before a post-exit script, on a desktop: Enter and Esc typed anywhere while it
counts end it through the system-wide keyboard hook, and it calls back exactly once."""
import re

import pytest

from wine_session import VK_ESCAPE, VK_RETURN, wait_until

TITLE = "Delayed script execution"


def outcomes(result):
    return re.findall(r"IsCanceled=(true|false) after (\d+) ms",
                      result["done"].stdout.decode("utf-8", "replace"))


@pytest.mark.parametrize("key, canceled", [(VK_RETURN, "false"), (VK_ESCAPE, "true")])
def test_a_key_typed_anywhere_ends_the_countdown_once(wine, tmp_path, key, canceled):
    thread, result = wine.run_in_background([wine.tool("countdown.exe"), "30"], timeout=90)
    window = wine.wait_for_window(
        lambda w: w["title"] == TITLE and re.fullmatch(r"\d+\.\d Seconds", w["controls"][1]["text"]),
        what="the countdown window counting")
    left, top, right, bottom = window["rect"]
    assert (right - left, bottom - top) == (640, 240)
    assert window["controls"][0]["text"].startswith("The application is finished.")
    wine.screenshot(tmp_path / "countdown.png")
    # Typed by another program: only the hook can take it.
    wine.press_keys(key)
    wait_until(lambda: not any(w["title"] == TITLE for w in wine.windows()), 30, "the window to hide")
    thread.join(timeout=90)
    calls = outcomes(result)
    assert [c for c, _ in calls] == [canceled], calls
    assert int(calls[0][1]) < 20000, "ended by the key, not by the time"


def test_the_time_running_out_starts_the_script_once(wine):
    thread, result = wine.run_in_background([wine.tool("countdown.exe"), "2"], timeout=60)
    thread.join(timeout=60)
    calls = outcomes(result)
    assert [c for c, _ in calls] == ["false"], calls
    assert int(calls[0][1]) >= 1900
