"""The configuration editor on a desktop: a configuration loaded into its fields, an edit saved
with Enter into the configuration file, and the window position kept in the settings."""
import pytest

from editor_window import past_the_field_column, show_editor, write_backup_configuration
from wine_session import VK_RETURN, output_when_done, wait_until


def test_a_loaded_configuration_is_edited_and_saved_with_enter(wine, quorvel_dir, tmp_path):
    write_backup_configuration(quorvel_dir)
    thread, result, window = show_editor(wine, "Backup.yaml")
    left, top, right, bottom = window["rect"]
    assert right - left >= 579 and bottom - top >= 617
    texts = [c["text"] for c in window["controls"]]
    for text in ["New Configuration", "Open Configuration", "Executable file:", "Root directory:", "Parameter:",
                 "Script:", "Script directory:", "Delay in sec.:", "Monitor Method:", ".kopiaignore",
                 "Create Desktop Icon", "Cancel", "Save", "Backup", "C:\\windows\\notepad.exe", "by process Id"]:
        assert text in texts, text
    wine.screenshot(tmp_path / "configwindow.png")

    # The parameter field is the fourth edit field (identifier, executable, root directory, parameter).
    fields = [c for c in window["controls"] if c["class"].upper() == "EDIT"]
    assert wine.run([wine.tool("wintool.exe"), "settext", str(window["hwnd"]), str(fields[3]["id"]),
                     "--quiet"]).returncode == 0
    wine.press_keys(VK_RETURN)
    config = quorvel_dir / "Backup.yaml"
    wait_until(lambda: "--quiet" in config.read_text(encoding="utf-8"), 30, "the configuration to be saved")
    saved = config.read_text(encoding="utf-8")
    assert "--quiet" in saved and "emByProcessId" in saved, saved
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    out = output_when_done(thread, result)
    assert "editing=0 visible=0" in out, out
    assert "Quorvel.AppConfigForm" in (quorvel_dir / ".settings").read_text(encoding="utf-8")


@pytest.mark.parametrize("lang", ["en_US.UTF-8", "de_DE.UTF-8"])
def test_every_field_ends_in_the_field_column(wine, quorvel_dir, lang):
    write_backup_configuration(quorvel_dir)
    process = wine.start([wine.tool("configwindow.exe"), "Backup.yaml"], env=dict(wine.env, LANG=lang))
    try:
        window = wine.wait_for_window(
            lambda w: w["class"] == "Quorvel.AppConfigForm" and any(c["text"] == "Backup" for c in w["controls"]),
            60, "the configuration editor")
        assert past_the_field_column(window) == []
        wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])])
        process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()


def frame_colour(wine, control):
    """The colour of a field's outer frame line, halfway down its left edge."""
    left, top, right, bottom = control["rect"]
    middle = (top + bottom) // 2
    return tuple(wine.pixels((left, middle, left + 1, middle + 1))[:3])


def test_disabled_fields_have_a_receding_frame_in_the_dark_style(wine, quorvel_dir, tmp_path):
    write_backup_configuration(quorvel_dir)
    (quorvel_dir / ".settings").write_text("---\nlog_enabled: true\ndark_mode: true\n...\n", encoding="utf-8")
    thread, result, window = show_editor(wine, "Backup.yaml")
    executable = next(c for c in window["controls"] if c["text"] == "C:\\windows\\notepad.exe")
    icon_fields = [c for c in window["controls"] if c["class"] == "Edit" and not c["enabled"]]
    assert len(icon_fields) == 2, icon_fields
    # An enabled field keeps its light frame; read once the window has painted it.
    wait_until(lambda: min(frame_colour(wine, executable)) > 150, 30, "the enabled field's light frame")
    wine.screenshot(tmp_path / "editor-dark.png")
    # The disabled ones recede into the dark window, as they turn grey in the light style.
    assert [max(frame_colour(wine, c)) < 100 for c in icon_fields] == [True, True], \
        [frame_colour(wine, c) for c in icon_fields]
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    output_when_done(thread, result)
