"""The launcher's settings window, shown by its test program on a thread of its own, or by the
launcher itself from its tray menu."""

from wine_session import wait_until

TITLE = "Settings"
# The tray menu's item "Default settings", as the launcher's tray window numbers it.
DEFAULT_SETTINGS_ITEM = 202


def show_settings(wine):
    """The window's run (thread and result, see run_in_background) and the window once its
    controls are made."""
    thread, result = wine.run_in_background([wine.tool("settingswindow.exe")], timeout=120)
    window = wine.wait_for_window(lambda w: w["title"] == TITLE and len(w["controls"]) > 20,
                                  what="the settings window")
    return thread, result, window


def open_from_tray(wine):
    """The launcher started without a switch, sitting in the tray, and its settings window opened
    from the tray menu: the launcher's process, its tray window's handle and the window."""
    process = wine.start([wine.program("Quorvel.exe")])
    try:
        def tray():
            out = wine.run([wine.tool("wintool.exe"), "find", "TMainForm"], timeout=30).stdout.split()
            return out[0].decode() if out else None
        hwnd = wait_until(tray, 60, "the launcher's tray window")
        assert wine.run([wine.tool("wintool.exe"), "command", hwnd, str(DEFAULT_SETTINGS_ITEM)]).returncode == 0
        window = wine.wait_for_window(lambda w: w["title"] == TITLE and len(w["controls"]) > 20, timeout=60,
                                      what="the settings window")
    except Exception:
        process.kill()
        raise
    return process, hwnd, window
