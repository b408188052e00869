"""The configuration editor on a desktop: a configuration loaded into its fields, an edit saved
with Enter into the configuration file, and the window position kept in the settings."""
import threading

from wine_session import wait_until

VK_RETURN = 13
TITLE = "Configure Application"


def show_window(wine, *args):
    result = {}
    thread = threading.Thread(
        target=lambda: result.update(done=wine.run([wine.tool("configwindow.exe"), *args], timeout=120)))
    thread.start()
    window = wine.wait_for_window(lambda w: w["title"] == TITLE and len(w["controls"]) > 20,
                                  what="the configuration editor")
    return thread, result, window


def write_backup_configuration(quorvel_dir):
    """Backup.yaml: notepad as the program, a one-line script, monitored by process id."""
    quorvel_dir.mkdir(parents=True, exist_ok=True)
    (quorvel_dir / "Backup.yaml").write_text(
        "id: Backup\nexeFile: C:\\windows\\notepad.exe\nexePath: C:\\windows\\\narguments: ''\n"
        "script: |-\n  kopia snapshot create .\npost_exit_delay: 5\nmonitor_method: emByProcessId\n",
        encoding="utf-8")


def finish(thread, result):
    thread.join(timeout=120)
    return result["done"].stdout.decode("utf-8", "replace")


def test_a_loaded_configuration_is_edited_and_saved_with_enter(wine, quorvel_dir, tmp_path):
    write_backup_configuration(quorvel_dir)
    thread, result, window = show_window(wine, "Backup.yaml")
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
    assert wine.run([wine.tool("wintool.exe"), "key", str(VK_RETURN)]).returncode == 0
    config = quorvel_dir / "Backup.yaml"
    wait_until(lambda: "--quiet" in config.read_text(encoding="utf-8"), 10, "the configuration to be saved")
    saved = config.read_text(encoding="utf-8")
    assert "--quiet" in saved and "emByProcessId" in saved, saved
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    out = finish(thread, result)
    assert "editing=0 visible=0" in out, out
    assert "Quorvel.AppConfigForm" in (quorvel_dir / ".settings").read_text(encoding="utf-8")
