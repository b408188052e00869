"""A job of the launcher's for the tests: its configuration, and what a run of it leaves in
log.db3 and at the webhook."""
import json
import re
import shutil
import sqlite3


class Job:
    """The job "nightly": the sleeper as its program, a script that notes that it ran."""

    def __init__(self, wine, quorvel_dir, tmp_path, webhook):
        self.wine = wine
        self.quorvel_dir = quorvel_dir
        self.webhook = webhook
        self.program_dir = tmp_path / "program"
        self.script_dir = tmp_path / "script dir"
        self.program_dir.mkdir()
        self.script_dir.mkdir()
        self.program = self.program_dir / "tool.exe"
        shutil.copy(wine.tool("sleeper.exe"), self.program)
        quorvel_dir.mkdir(parents=True)
        (quorvel_dir / ".settings").write_text(f"---\nlog_enabled: true\nwebhook: {webhook.url}\n...\n")

    def configure(self, exit_code=0, script="echo done> out.txt", allow_unsafe=True, delay=0):
        values = {
            "exeFile": self.wine.windows_path(self.program),
            "exePath": self.wine.windows_path(self.program_dir),
            "arguments": f"300 {exit_code}",
            "script": script,
            "script_path": self.wine.windows_path(self.script_dir),
            "post_exit_delay": delay,
            "allow_unsafe": allow_unsafe,
            "monitor_method": "emByProcessId",
        }
        # JSON is YAML: every value quoted as it must be.
        (self.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")

    def args(self, *more):
        return [self.wine.tool("jobrun.exe"), "/exec:nightly", *more]

    def rows(self):
        """(ID, ParentId, EventId, ErrorCode) of every row of the run."""
        with sqlite3.connect(self.quorvel_dir / "Protocols" / "log.db3") as db:
            return db.execute("SELECT ID, ParentId, EventId, ErrorCode FROM LogEntry ORDER BY ID").fetchall()

    def start_data(self):
        with sqlite3.connect(self.quorvel_dir / "Protocols" / "log.db3") as db:
            return db.execute("SELECT EventData FROM LogEntry WHERE EventId = 1").fetchone()[0]

    def actions(self):
        """(eid, action with its error code) of every report, as the receiver saw them."""
        found = []
        for line in self.webhook.requests:
            match = re.fullmatch(r"GET /hook\?uid=[^&]+&eid=(\d+)&id=nightly&action=(\w+)(?:&error=(-?\d+))? HTTP/1\.1",
                                 line)
            assert match, line
            found.append((match[1], match[2] + (f"={match[3]}" if match[3] else "")))
        assert len({eid for eid, _ in found}) <= 1, found
        return [action for _, action in found]
