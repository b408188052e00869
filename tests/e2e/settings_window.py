"""The launcher's settings window, shown by its test program on a thread of its own."""

TITLE = "Settings"


def show_settings(wine):
    """The window's run (thread and result, see run_in_background) and the window once its
    controls are made."""
    thread, result = wine.run_in_background([wine.tool("settingswindow.exe")], timeout=120)
    window = wine.wait_for_window(lambda w: w["title"] == TITLE and len(w["controls"]) > 20,
                                  what="the settings window")
    return thread, result, window
