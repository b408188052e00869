"""The notifier, Dirrow.exe, for the tests: its settings, configurations and log database, the
program started and its overview window."""
import json
import shutil
import sqlite3

from log_database import TABLE


# The history window's two lists: the runs, and the details of the selected run.
RUN_LIST, DETAIL_LIST = 102, 103
# Its menu command "Delete this and all oder records".
DELETE_THIS_AND_OLDER = 201


def ping(wine, hwnd):
    """Milliseconds until the window answered a sent message."""
    result = wine.run([wine.tool("wintool.exe"), "ping", str(hwnd)], timeout=60)
    assert result.returncode == 0
    return int(result.stdout)


def history_lines(window):
    """The lines of a history window's list of runs and of its details."""
    items = {c["id"]: c.get("items", []) for c in window["controls"]}
    return items.get(RUN_LIST, []), items.get(DETAIL_LIST, [])


class Notifier:
    """Dirrow.exe over a configuration folder whose settings enable the log, with the sleeper as
    every configuration's program."""

    def __init__(self, wine, quorvel_dir, tmp_path):
        self.wine = wine
        self.quorvel_dir = quorvel_dir
        self.tmp_path = tmp_path
        self.process = None
        quorvel_dir.mkdir(parents=True)
        (quorvel_dir / ".settings").write_text("---\nlog_enabled: true\n...\n")
        self.program = tmp_path / "program" / "tool.exe"
        self.program.parent.mkdir()
        shutil.copy(wine.tool("sleeper.exe"), self.program)

    @property
    def database(self):
        return self.quorvel_dir / "Protocols" / "log.db3"

    def create_database(self, rows=()):
        self.database.parent.mkdir(parents=True, exist_ok=True)
        with sqlite3.connect(self.database) as db:
            db.execute(TABLE)
            db.executemany("INSERT INTO LogEntry VALUES(?,0,?,?,?,'[]',0,0)", rows)
        db.close()

    def configure(self, name, report_enabled=True, script="echo done> out.txt"):
        script_dir = self.tmp_path / f"script {name}"
        script_dir.mkdir(exist_ok=True)
        values = {
            "exeFile": self.wine.windows_path(self.program),
            "script": script,
            "script_path": self.wine.windows_path(script_dir),
            "report_enabled": report_enabled,
            "report_days": 7,
            "monitor_method": "emByProcessId",
        }
        (self.quorvel_dir / f"{name}.yaml").write_text(json.dumps(values), encoding="utf-8")
        return script_dir

    def rows(self):
        with sqlite3.connect(self.database) as db:
            return db.execute("SELECT Identifier, EventId, EventData FROM LogEntry ORDER BY ID").fetchall()

    def start(self, *args):
        self.process = self.wine.start([self.wine.program("Dirrow.exe"), *args])
        return self.window()

    def window(self, timeout=60):
        return self.wine.wait_for_window(lambda w: w["title"] == "Dirrow" and w["class"] == "Dirrow.MainForm",
                                         timeout, "the overview window")

    def buttons(self, text):
        return [c for c in self.window()["controls"] if c["text"] == text]

    def stop(self):
        if self.process and self.process.poll() is None:
            self.wine.run([self.wine.tool("wintool.exe"), "close", str(self.window()["hwnd"])])
            self.process.wait(timeout=60)
