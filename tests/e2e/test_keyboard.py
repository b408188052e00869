"""The launcher's windows worked with the keyboard alone, the keys typed as on a keyboard: Tab and
Shift+Tab walk the editor's whole tab order through its script box, every command leaves the
focus on a control the keyboard can go on from, and Esc in the settings window's script box
cancels the edits as it does everywhere else in that window; in the notifier's overview Tab walks
every tile's buttons and Reload, and the focus stays on a control when a tile goes."""
import json

from editor_window import show_editor, write_backup_configuration
from settings_window import show_settings
from wine_session import VK_ESCAPE, VK_RETURN, VK_SHIFT, VK_SPACE, VK_TAB, output_when_done, wait_until

COMBO_EDIT = 1001  # the edit inside a combo box


def focused_control(wine, window):
    """The window's control that has the keyboard focus: id, class, text, parent; None if none."""
    out = wine.run([wine.tool("wintool.exe"), "focus", str(window["hwnd"])]).stdout.decode("utf-8")
    return json.loads(out)


def focused(wine, window):
    """The id of the window's control that has the keyboard focus (a combo box for its edit)."""
    control = focused_control(wine, window)
    if control is None:
        return None
    return control["parent"] if control["id"] == COMBO_EDIT else control["id"]


def lines(text):
    return [line.rstrip("\r") for line in text.strip().split("\n")]


def wait_for_focus(wine, window, control_id, what):
    return wait_until(lambda: focused(wine, window) == control_id, 10, what)


def id_of(window, text):
    return next(c["id"] for c in window["controls"] if c["text"] == text)


def test_the_editor_is_worked_with_the_keyboard_alone(wine, quorvel_dir, tmp_path):
    write_backup_configuration(quorvel_dir)
    thread, result, window = show_editor(wine, "Backup.yaml")
    # The fields and the three buttons that Tab reaches come first among the controls, in tab order.
    order = [c["id"] for c in window["controls"] if c["id"] != COMBO_EDIT][:11]
    texts = {c["id"]: c["text"] for c in window["controls"]}
    assert [texts[i] for i in order[:5]] == ["Backup", "C:\\windows\\notepad.exe", "C:\\windows\\", "",
                                             "kopia snapshot create ."]
    assert [texts[i] for i in order[8:]] == [".kopiaignore", "Cancel", "Save"]
    wait_for_focus(wine, window, order[0], "the identifier to have the focus")

    forward = []
    for _ in order:
        wine.press_keys(VK_TAB)
        forward.append(focused(wine, window))
    assert forward == order[1:] + order[:1]
    backward = []
    for _ in order:
        wine.press_keys(VK_SHIFT, VK_TAB)
        backward.append(focused(wine, window))
    assert backward == list(reversed(order))
    wine.screenshot(tmp_path / "editor-keyboard.png")

    # Shift+Tab twice from the identifier reaches Cancel; Space presses it.
    wine.press_keys(VK_SHIFT, VK_TAB)
    wine.press_keys(VK_SHIFT, VK_TAB)
    assert focused(wine, window) == id_of(window, "Cancel")
    wine.press_keys(VK_SPACE)
    new = id_of(window, "New Configuration")
    wait_for_focus(wine, window, new, "New Configuration to have the focus after Cancel")
    # Enter presses the focused New; the identifier takes the focus for the new name.
    wine.press_keys(VK_RETURN)
    wait_for_focus(wine, window, order[0], "the identifier to have the focus after New")
    assert wine.run([wine.tool("wintool.exe"), "settext", str(window["hwnd"]), str(order[0]),
                     "Typed"]).returncode == 0
    wine.press_keys(VK_RETURN)
    wait_until(lambda: (quorvel_dir / "Typed.yaml").exists(), 10, "the configuration to be saved")
    wait_for_focus(wine, window, new, "New Configuration to have the focus after Save")
    wine.screenshot(tmp_path / "editor-saved.png")

    wine.press_keys(VK_ESCAPE)
    assert "editing=0 visible=0" in output_when_done(thread, result)


def test_esc_in_the_settings_script_box_cancels_the_edits(wine, quorvel_dir, tmp_path):
    thread, result, window = show_settings(wine)
    delay = next(c["id"] for c in window["controls"] if c["class"].upper() == "EDIT")
    wait_for_focus(wine, window, delay, "the delay field to have the focus")
    wine.press_keys(VK_TAB)
    box = focused_control(wine, window)
    assert box["id"] != delay and box["text"].startswith("kopia"), box
    # Tab into the box selected its text; a typed letter replaces it.
    wine.press_keys(ord("X"))
    assert focused_control(wine, window)["text"] == "x"
    wine.screenshot(tmp_path / "settings-typed.png")
    wine.press_keys(VK_ESCAPE)
    out = output_when_done(thread, result)
    assert "visible=0" in out, out
    assert lines(out.split("script box:", 1)[1]) == lines(box["text"]), out


def test_tab_walks_the_overview_and_the_focus_stays_when_a_tile_goes(wine, notifier, tmp_path):
    notifier.create_database()
    notifier.configure("alpha")
    notifier.configure("beta")
    window = notifier.start()
    start = wait_until(lambda: focused_control(wine, window), 10, "a control to have the focus")
    forward, ids = [start["hwnd"]], {start["id"]}
    for _ in range(20):
        wine.press_keys(VK_TAB)
        control = focused_control(wine, window)
        if control["hwnd"] == start["hwnd"]:
            break
        forward.append(control["hwnd"])
        ids.add(control["id"])
    reload = next(c for c in window["controls"] if c["text"] == "Reload")
    texts = {c["text"] for c in window["controls"]}
    assert {"Execute now", "Skip execution", "Edit config", "Delete config"} <= texts
    # Each tile's four enabled buttons (no runs yet: no history) and Reload.
    assert len(forward) == 9, forward
    backward = []
    for _ in forward:
        wine.press_keys(VK_SHIFT, VK_TAB)
        backward.append(focused_control(wine, window)["hwnd"])
    assert backward == list(reversed(forward[1:])) + [start["hwnd"]]
    assert reload["id"] in ids
    wine.screenshot(tmp_path / "overview-keyboard.png")

    # Delete a tile by the keyboard: the focus must not go with it.
    for _ in range(20):
        if focused_control(wine, window)["text"] == "Delete config":
            break
        wine.press_keys(VK_TAB)
    wine.press_keys(VK_SPACE)
    box = wine.wait_for_message_box(title="Confirm")
    wine.press(box, "Yes")
    wait_until(lambda: len(notifier.buttons("Delete config")) == 1 or None, 30, "one tile left")
    control = wait_until(lambda: focused_control(wine, window), 10, "a control to have the focus")
    wine.press_keys(VK_TAB)
    # The reload that the deletion also leads to may rebuild the tile meanwhile, and its new button
    # may get the old one's handle: the id tells the buttons of a tile apart.
    after = focused_control(wine, window)
    assert (after["hwnd"], after["id"]) != (control["hwnd"], control["id"])
    notifier.stop()
