"""The configuration editor, shown by its test program on a thread of its own, and a
configuration for it to load."""

from pathlib import Path

TITLE = "Configure Application"


def show_editor(wine, *args):
    """The editor's run (thread and result, see run_in_background) and its window once its
    controls are made and, with a configuration file given, show that configuration."""
    thread, result = wine.run_in_background([wine.tool("configwindow.exe"), *args], timeout=120)
    identifier = Path(args[0]).stem if args else None

    def ready(w):
        return (w["title"] == TITLE and len(w["controls"]) > 20
                and (identifier is None or any(c["text"] == identifier for c in w["controls"])))

    window = wine.wait_for_window(ready, timeout=60, what="the configuration editor")
    return thread, result, window


def write_backup_configuration(quorvel_dir):
    """Backup.yaml: notepad as the program, a one-line script, monitored by process id."""
    quorvel_dir.mkdir(parents=True, exist_ok=True)
    (quorvel_dir / "Backup.yaml").write_text(
        "id: Backup\nexeFile: C:\\windows\\notepad.exe\nexePath: C:\\windows\\\narguments: ''\n"
        "script: |-\n  kopia snapshot create .\npost_exit_delay: 5\nmonitor_method: emByProcessId\n",
        encoding="utf-8")


def past_the_field_column(window):
    """The editor's fields and monitor-method box, by class and rectangle, that end right of the
    column the executable field ends: a field that sticks out of the form's right edge."""
    fields = [c for c in window["controls"] if c["class"].upper() in ("EDIT", "COMBOBOX") and c["id"] != 1001]
    executable = next(c for c in window["controls"] if c["text"] == "C:\\windows\\notepad.exe")
    return [(c["class"], c["rect"]) for c in fields if c["rect"][2] > executable["rect"][2]]
