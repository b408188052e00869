"""The launcher's windows worked with the keyboard alone, the keys typed as on a keyboard: Tab and
Shift+Tab walk the editor's whole tab order through its script box, every command leaves the
focus on a control the keyboard can go on from, and Esc in the settings window's script box
cancels the edits as it does everywhere else in that window, and Ctrl+Tab and Ctrl+PgDn turn its
pages; the arrow keys never put the focus on a label; in the notifier's overview Tab walks every
tile's buttons and Reload, brings the tile it reaches into view, the focus stays on a control when
a tile goes and comes back to its control after the window was minimised."""
import json
import time

import pytest

from editor_window import show_editor, write_backup_configuration
from settings_window import show_settings
from wine_session import (VK_CONTROL, VK_DOWN, VK_ESCAPE, VK_LEFT, VK_NEXT, VK_PRIOR, VK_RETURN, VK_RIGHT, VK_SHIFT,
                          VK_SPACE, VK_TAB, VK_UP, output_when_done, wait_until)

COMBO_EDIT = 1001  # the edit inside a combo box


def focused_control(wine, window):
    """The window's control that has the keyboard focus: id, class, text, parent; None if none."""
    out = wine.run([wine.tool("wintool.exe"), "focus", str(window["hwnd"])]).stdout.decode("utf-8")
    return json.loads(out)


def focused_id(control):
    """The id of a focused control as the window's controls list it (a combo box for its edit)."""
    return control["parent"] if control["id"] == COMBO_EDIT else control["id"]


def focused(wine, window):
    """The id of the window's control that has the keyboard focus, None if none."""
    control = focused_control(wine, window)
    return focused_id(control) if control else None


def lines(text):
    return [line.rstrip("\r") for line in text.strip().split("\n")]


def wait_for_focus(wine, window, control_id, what):
    return wait_until(lambda: focused(wine, window) == control_id, 30, what)


def focus_after(wine, window, keys, before):
    """Types the keys and returns the control that has the focus once it has left `before` (a
    control as focused_control gives it): typed keys are handled a moment later, not at once."""
    def moved():
        control = focused_control(wine, window)
        return control if control and (control["hwnd"], control["id"]) != (before["hwnd"], before["id"]) else None
    wine.press_keys(*keys)
    return wait_until(moved, 30, f"the focus to leave {before['text']!r} after the keys {keys}")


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

    control = focused_control(wine, window)
    forward = []
    for _ in order:
        control = focus_after(wine, window, [VK_TAB], control)
        forward.append(focused_id(control))
    assert forward == order[1:] + order[:1]
    backward = []
    for _ in order:
        control = focus_after(wine, window, [VK_SHIFT, VK_TAB], control)
        backward.append(focused_id(control))
    assert backward == list(reversed(order))
    wine.screenshot(tmp_path / "editor-keyboard.png")

    # Shift+Tab twice from the identifier reaches Cancel; Space presses it.
    control = focus_after(wine, window, [VK_SHIFT, VK_TAB], control)
    control = focus_after(wine, window, [VK_SHIFT, VK_TAB], control)
    assert focused_id(control) == id_of(window, "Cancel")
    wine.press_keys(VK_SPACE)
    new = id_of(window, "New Configuration")
    wait_for_focus(wine, window, new, "New Configuration to have the focus after Cancel")
    # Enter presses the focused New; the identifier takes the focus for the new name.
    wine.press_keys(VK_RETURN)
    wait_for_focus(wine, window, order[0], "the identifier to have the focus after New")
    # Sent with a timeout that a window busy on a loaded machine may miss: tried until it is set.
    wait_until(lambda: wine.run([wine.tool("wintool.exe"), "settext", str(window["hwnd"]), str(order[0]),
                                 "Typed"]).returncode == 0, 30, "the new identifier to be typed")
    wine.press_keys(VK_RETURN)
    wait_until(lambda: (quorvel_dir / "Typed.yaml").exists(), 30, "the configuration to be saved")
    wait_for_focus(wine, window, new, "New Configuration to have the focus after Save")
    wine.screenshot(tmp_path / "editor-saved.png")

    wine.press_keys(VK_ESCAPE)
    assert "editing=0 visible=0" in output_when_done(thread, result)


def test_esc_in_the_settings_script_box_cancels_the_edits(wine, quorvel_dir, tmp_path):
    thread, result, window = show_settings(wine)
    delay = next(c["id"] for c in window["controls"] if c["class"].upper() == "EDIT")
    wait_for_focus(wine, window, delay, "the delay field to have the focus")
    box = focus_after(wine, window, [VK_TAB], focused_control(wine, window))
    assert box["id"] != delay and box["text"].startswith("kopia"), box
    # Tab into the box selected its text; a typed letter replaces it.
    wine.press_keys(ord("X"))
    wait_until(lambda: focused_control(wine, window)["text"] != box["text"], 30, "the typed letter")
    assert focused_control(wine, window)["text"] == "x"
    wine.screenshot(tmp_path / "settings-typed.png")
    wine.press_keys(VK_ESCAPE)
    out = output_when_done(thread, result)
    assert "visible=0" in out, out
    assert lines(out.split("script box:", 1)[1]) == lines(box["text"]), out


def wait_for_settled_overview(notifier, what):
    """Once the overview's controls have stayed the same for two seconds: a reload rebuilds the
    tiles, and the folder's changes just before the start may still bring one."""
    settled = {"last": None, "since": time.monotonic()}

    def overview_settled():
        snapshot = [(c["hwnd"], c["id"], c["text"]) for c in notifier.window()["controls"]]
        if snapshot != settled["last"]:
            settled.update(last=snapshot, since=time.monotonic())
        return time.monotonic() - settled["since"] >= 2 or None

    wait_until(overview_settled, 40, what)


def test_tab_walks_the_overview_and_the_focus_stays_when_a_tile_goes(wine, notifier, tmp_path):
    notifier.create_database()
    notifier.configure("alpha")
    notifier.configure("beta")
    window = notifier.start()
    wait_for_settled_overview(notifier, "the overview to settle after the start")
    start = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    forward, ids = [start["hwnd"]], {start["id"]}
    control = start
    for _ in range(20):
        control = focus_after(wine, window, [VK_TAB], control)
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
        control = focus_after(wine, window, [VK_SHIFT, VK_TAB], control)
        backward.append(control["hwnd"])
    assert backward == list(reversed(forward[1:])) + [start["hwnd"]]
    assert reload["id"] in ids
    wine.screenshot(tmp_path / "overview-keyboard.png")

    # Delete a tile by the keyboard: the focus must not go with it.
    for _ in range(20):
        if control["text"] == "Delete config":
            break
        control = focus_after(wine, window, [VK_TAB], control)
    wine.press_keys(VK_SPACE)
    box = wine.wait_for_message_box(title="Confirm")
    wine.press(box, "Yes")
    wait_until(lambda: len(notifier.buttons("Delete config")) == 1 or None, 30, "one tile left")
    # The deleted file also leads to a reload a moment later, which rebuilds the tile left: let it
    # come and go first, so that the key below meets the overview as the user then sees it.
    wait_for_settled_overview(notifier, "the overview to settle after the deletion")
    control = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    # A rebuilt tile's new button may get the old one's handle: the id tells the buttons apart.
    focus_after(wine, window, [VK_TAB], control)
    notifier.stop()


def test_the_focus_and_the_view_stay_on_a_tile_button_when_another_program_changes_the_folder(wine, notifier):
    notifier.create_database()
    names = [f"job {number:02}" for number in range(9)]
    for name in names:
        notifier.configure(name)
    window = notifier.start("/show")
    wait_until(lambda: len(notifier.buttons("Skip execution")) == len(names) or None, 60, "every tile")
    wait_for_settled_overview(notifier, "the overview to settle after the start")
    control = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    # Far enough down that the view has scrolled to the tile: a jump back to the top shows.
    skips = 0
    for _ in range(60):
        control = focus_after(wine, window, [VK_TAB], control)
        skips += control["text"] == "Skip execution"
        if skips == 6:
            break
    assert control["text"] == "Skip execution", control
    target = control
    first_tile_top = notifier.buttons("Execute now")[0]["rect"][1]
    saved = notifier.quorvel_dir / "job 00.yaml"
    text = saved.read_text(encoding="utf-8")
    settings = notifier.quorvel_dir / ".settings"

    def still_on_the_button(what):
        current = focused_control(wine, window)
        assert current is not None and current["hwnd"] == target["hwnd"], (what, current, target)
        assert current["rect"] == target["rect"], (what, "the view moved", current["rect"], target["rect"])
        assert notifier.buttons("Execute now")[0]["rect"][1] == first_tile_top, what

    # Another program saves a configuration (its executable now missing: its tile shows ERROR) and
    # rewrites .settings, as every launcher run does.
    saved.write_text(text.replace("tool.exe", "missing.exe"), encoding="utf-8")
    settings.write_text(settings.read_text(encoding="utf-8"), encoding="utf-8")
    wait_until(lambda: "ERROR" in [c["text"] for c in notifier.window()["controls"]] or None, 60,
               "the reload to show the saved configuration")
    still_on_the_button("after a configuration was saved")
    # .settings alone, then the configuration back as it was.
    settings.write_text(settings.read_text(encoding="utf-8"), encoding="utf-8")
    saved.write_text(text, encoding="utf-8")
    wait_until(lambda: "ERROR" not in [c["text"] for c in notifier.window()["controls"]] or None, 60,
               "the reload to show the configuration as it was")
    still_on_the_button("after .settings was rewritten and the configuration saved again")
    notifier.stop()


def test_the_arrow_keys_never_put_the_focus_on_a_label(wine, quorvel_dir, tmp_path):
    thread, result, window = show_editor(wine)
    start = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    for key in [VK_DOWN] * 8 + [VK_RIGHT] * 3 + [VK_UP] * 8 + [VK_LEFT] * 3:
        wine.press_keys(key)
        # Read once a control holds the focus: a read while the key moves it may find none.
        control = wait_until(lambda: focused_control(wine, window), 30, f"a control to have the focus after {key}")
        assert control["class"].upper() != "STATIC", (key, control)
    assert focused_control(wine, window)["hwnd"] != 0 and start is not None
    wine.screenshot(tmp_path / "editor-arrows.png")
    wine.press_keys(VK_ESCAPE)
    output_when_done(thread, result)


def visible_page(wine, window):
    """The label or check box that tells which of the settings window's pages is shown."""
    marks = {"Post-exit delay in seconds:": 1, "Activate logging": 2,
             "The following editor is used when editing configuration files:": 3,
             "Enable Dark Mode (needs restart)": 4}
    shown = next(w for w in wine.windows() if w["hwnd"] == window["hwnd"])
    return next(marks[c["text"]] for c in shown["controls"] if c["text"] in marks and c["visible"])


def test_ctrl_tab_and_ctrl_page_keys_turn_the_settings_pages(wine, quorvel_dir, tmp_path):
    thread, result, window = show_settings(wine)
    wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    assert visible_page(wine, window) == 1
    steps = [((VK_CONTROL, VK_TAB), 2), ((VK_CONTROL, VK_TAB), 3), ((VK_CONTROL, VK_SHIFT, VK_TAB), 2),
             ((VK_CONTROL, VK_NEXT), 3), ((VK_CONTROL, VK_NEXT), 4), ((VK_CONTROL, VK_NEXT), 1),
             ((VK_CONTROL, VK_PRIOR), 4)]
    for keys, page in steps:
        wine.press_keys(*keys)
        # Typed keys are handled a moment later, not at once.
        wait_until(lambda: visible_page(wine, window) == page, 30, f"page {page} after the keys {keys}")
        # The keyboard stays on a control that is shown.
        wait_until(lambda: focused_control(wine, window), 30, f"a control to have the focus on page {page}")
    wine.screenshot(tmp_path / "settings-ctrl-tab.png")
    wine.press_keys(VK_ESCAPE)
    output_when_done(thread, result)


def scroll_box(wine, window):
    shown = next(w for w in wine.windows() if w["hwnd"] == window["hwnd"])
    return next(c for c in shown["controls"] if c["class"] == "Dirrow.ScrollBox")


def test_tab_brings_the_tile_it_reaches_into_view(wine, notifier, tmp_path):
    notifier.create_database()
    for name in ["one", "two", "three", "four", "five", "six"]:
        notifier.configure(name)
    window = notifier.start()
    view = scroll_box(wine, window)["rect"]
    control = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    seen = set()
    for keys in [(VK_TAB,)] * 26 + [(VK_SHIFT, VK_TAB)] * 26:
        control = focus_after(wine, window, keys, control)
        seen.add(control["hwnd"])
        if control["text"] == "Reload":
            continue
        left, top, right, bottom = control["rect"]
        assert view[1] <= top and bottom <= view[3], (control, view)
    # Six tiles of four buttons and Reload, all reached.
    assert len(seen) == 25
    wine.screenshot(tmp_path / "overview-tab-scrolled.png")
    notifier.stop()


def tile_names(window):
    """The configuration names of the overview's tiles, in the order they are shown."""
    return [c["text"] for c in window["controls"] if c["id"] == TILE_NAME and c["class"].lower() == "static"]


def test_the_view_follows_the_focused_button_when_a_tile_comes_in_front_of_it(wine, notifier, tmp_path):
    notifier.create_database()
    names = [f"job {number}" for number in range(1, 9)]
    for name in names:
        notifier.configure(name)
    window = notifier.start("/show")
    wait_until(lambda: len(notifier.buttons("Execute now")) == len(names) or None, 60, "every tile")
    wait_for_settled_overview(notifier, "the overview to settle after the start")
    view = scroll_box(wine, window)["rect"]
    control = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    # The last tile of the lowest row in view: one more tile in front moves it a row down.
    for _ in range(60):
        control = focus_after(wine, window, [VK_TAB], control)
        if control["text"] == "Execute now" and tile_of(notifier.window(), control["hwnd"]) == "job 4":
            break
    assert control["text"] == "Execute now" and view[1] <= control["rect"][1] and control["rect"][3] <= view[3], (
        control, view)
    before = next(c["rect"] for c in notifier.window()["controls"] if c["hwnd"] == control["hwnd"])
    notifier.configure("job 0")
    wait_until(lambda: len(notifier.buttons("Execute now")) == len(names) + 1 or None, 60, "the new tile")
    assert tile_names(notifier.window())[0] == "job 0"
    after = focused_control(wine, window)
    assert after is not None and after["hwnd"] == control["hwnd"], (after, control)
    # The button has moved, and the view with it.
    assert after["rect"] != before
    assert view[1] <= after["rect"][1] and after["rect"][3] <= view[3], (after, view)
    wine.screenshot(tmp_path / "overview-focus-after-a-tile-in-front.png")
    notifier.stop()


def test_the_focus_comes_back_to_its_control_after_minimise_and_restore(wine, notifier):
    notifier.create_database()
    notifier.configure("alpha")
    notifier.configure("beta")
    window = notifier.start()
    before = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    for _ in range(3):
        before = focus_after(wine, window, [VK_TAB], before)
    assert before["text"] != "Reload"
    hwnd = str(window["hwnd"])
    wine.run([wine.tool("wintool.exe"), "syscommand", hwnd, "minimize"])
    wait_until(lambda: not any(w["hwnd"] == window["hwnd"] and w["rect"][1] >= 0 and w["rect"][3] - w["rect"][1] > 100
                               for w in wine.windows()), 30, "the window to be minimised")
    wine.run([wine.tool("wintool.exe"), "syscommand", hwnd, "restore"])
    wait_until(lambda: any(w["hwnd"] == window["hwnd"] and w["rect"][3] - w["rect"][1] > 100 for w in wine.windows()),
               10, "the window to be restored")
    after = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus again")
    assert after["hwnd"] == before["hwnd"], (before, after)
    notifier.stop()


def tab_to(wine, window, text, skip=0):
    """Tabs on until a control with this text has the focus (the one after `skip` others)."""
    control = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    for _ in range(40):
        if control["text"] == text:
            if skip == 0:
                return control
            skip -= 1
        # Each control once: the next one is read after the focus has moved on.
        control = focus_after(wine, window, (VK_TAB,), control)
    raise AssertionError(f"Tab never reached {text!r}")


@pytest.mark.parametrize("button, events", [("Execute now", [1, 4, 5]), ("Skip execution", [7])])
def test_enter_presses_the_focused_tile_button(wine, notifier, button, events):
    notifier.create_database()
    notifier.configure("nightly")
    window = notifier.start("/show")
    wait_until(lambda: focused_control(wine, window), 10, "a control to have the focus")
    tab_to(wine, window, button)
    wine.press_keys(VK_RETURN)
    wait_until(lambda: [row[1] for row in notifier.rows()] == events or None, 60, f"the rows of {button}")
    notifier.stop()


def test_one_button_of_the_overview_is_drawn_as_the_default(wine, notifier, tmp_path):
    notifier.create_database()
    notifier.configure("alpha")
    notifier.configure("beta")
    window = notifier.start()
    def framed():
        return [c["hwnd"] for c in notifier.window()["controls"] if c.get("default")]

    focus = wait_until(lambda: focused_control(wine, window), 10, "a control to have the focus")
    for keys in [(VK_TAB,)] * 3 + [(VK_DOWN,), (VK_DOWN,), (VK_RIGHT,), (VK_SHIFT, VK_TAB)]:
        focus = focus_after(wine, window, keys, focus)
        # The focused button is the one Enter presses, and only it shows the frame.
        wait_until(lambda: framed() == [focus["hwnd"]], 30, f"the frame on {focus['text']!r} after the keys {keys}")
    wine.screenshot(tmp_path / "overview-default-button.png")
    notifier.stop()


def tile_of(window, hwnd):
    """The configuration name of the tile that holds the control `hwnd`."""
    name = None
    for control in window["controls"]:
        if control["class"] == "Dirrow.NotificationFrame":
            name = None
        elif control["id"] == TILE_NAME and name is None:
            name = control["text"]
        if control["hwnd"] == hwnd:
            return name
    return None


TILE_NAME = 101


def test_the_focus_stays_on_its_tile_button_across_a_reload_while_the_editor_is_open(wine, notifier, tmp_path):
    notifier.create_database()
    for name in ["alpha", "beta", "gamma"]:
        notifier.configure(name)
    window = notifier.start()
    wait_until(lambda: focused_control(wine, window), 10, "a control to have the focus")
    before = tab_to(wine, window, "Edit config", skip=1)
    tile = tile_of(notifier.window(), before["hwnd"])
    assert tile is not None
    wine.press_keys(VK_SPACE)
    editor = wine.wait_for_window(lambda w: w["class"].lower() == "notepad", 30, "the editor")
    # Saved while the editor has the keyboard: a configuration changes and one comes.
    notifier.configure("alpha", report_enabled=False)
    notifier.configure("delta")
    wait_until(lambda: len(notifier.buttons("Edit config")) == 4 or None, 30, "the reload")
    wine.run([wine.tool("wintool.exe"), "close", str(editor["hwnd"])])
    wait_until(lambda: not any(w["hwnd"] == editor["hwnd"] for w in wine.windows()), 30, "the editor to close")
    after = wait_until(lambda: focused_control(wine, window), 10, "a control of the overview to have the focus")
    assert after["text"] == "Edit config" and tile_of(notifier.window(), after["hwnd"]) == tile, (before, after)
    wine.screenshot(tmp_path / "overview-focus-after-reload.png")
    notifier.stop()


def test_ctrl_tab_from_a_field_of_the_page_puts_the_focus_on_the_tab_strip(wine, quorvel_dir, tmp_path):
    thread, result, window = show_settings(wine)
    delay = next(c["id"] for c in window["controls"] if c["class"].upper() == "EDIT")
    wait_for_focus(wine, window, delay, "the delay field to have the focus")
    wine.press_keys(VK_CONTROL, VK_TAB)
    wait_until(lambda: visible_page(wine, window) == 2, 30, "the second page after Ctrl+Tab")
    wait_until(lambda: (focused_control(wine, window) or {}).get("class") == "SysTabControl32", 30,
               "the tab strip to have the focus")
    wine.screenshot(tmp_path / "settings-ctrl-tab-focus.png")
    wine.press_keys(VK_ESCAPE)
    output_when_done(thread, result)


def default_frame_holders(wine, window):
    """The push buttons of the window that carry the default frame, by id."""
    shown = next(w for w in wine.windows() if w["hwnd"] == window["hwnd"])
    return [c["id"] for c in shown["controls"] if c.get("default")]


def show_editor_with_backup(wine, quorvel_dir):
    write_backup_configuration(quorvel_dir)
    return show_editor(wine, "Backup.yaml")


@pytest.mark.parametrize("show", [show_editor_with_backup, lambda wine, _: show_settings(wine)],
                         ids=["editor", "settings window"])
def test_save_carries_the_default_frame_while_a_field_has_the_focus(wine, quorvel_dir, tmp_path, show):
    thread, result, window = show(wine, quorvel_dir)
    save = id_of(window, "Save")
    push_buttons = {c["id"] for c in window["controls"] if c.get("push")}
    start = wait_until(lambda: focused_control(wine, window), 30, "a control to have the focus")
    control, steps = start, []
    # Once round the whole tab order, through the buttons and back to the first field.
    for _ in range(30):
        control = focus_after(wine, window, [VK_TAB], control)
        # As in a dialog: a focused push button is the one Enter presses, elsewhere Save is.
        expected = [focused_id(control)] if focused_id(control) in push_buttons else [save]
        wait_until(lambda: default_frame_holders(wine, window) == expected, 30,
                   f"the default frame on {expected} with the focus on {control['text']!r}")
        steps.append(focused_id(control))
        if control["hwnd"] == start["hwnd"]:
            break
    assert save in steps and len(set(steps) - push_buttons) >= 2, steps
    wine.screenshot(tmp_path / "default-frame.png")
    wine.press_keys(VK_ESCAPE)
    output_when_done(thread, result)
