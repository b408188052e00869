"""One job run from end to end with the launcher's services: the program runs, is waited for,
a countdown may follow, the post-exit script runs; every step lands in log.db3 and at the
webhook, failures show the Windows error dialog and keep the launcher, a skipped script and a
refused program end it."""
import json
import re
import shutil
import sqlite3
import threading

import pytest

from wine_session import wait_until

COUNTDOWN = "Delayed script execution"
UNSIGNED = ('This application "tool.exe" is not digitally signed and will not be executed. '
            'Please set "Allow Unsafe" to true to enable')
VK_ESCAPE = 27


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


@pytest.fixture
def job(wine, quorvel_dir, tmp_path, webhook):
    return Job(wine, quorvel_dir, tmp_path, webhook)


@pytest.fixture
def temp_batch_files(wine):
    """The batch files in the user's temporary folder: none may stay after a run."""
    temp = wine.unix_path(wine.expand("%TEMP%"))
    return lambda: sorted(p.name for p in temp.glob("tmp*.cmd"))


def run_in_background(wine, args, timeout):
    result = {}
    thread = threading.Thread(target=lambda: result.update(done=wine.run(args, timeout=timeout)))
    thread.start()
    return thread, result


def test_a_program_that_ends_well_runs_its_script_and_ends(wine, job, temp_batch_files):
    job.configure()
    before = temp_batch_files()
    result = wine.run(job.args("/delay:0"), timeout=90)
    assert result.returncode == 0, result.stderr
    assert b"terminated" in result.stdout
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 5, 0)]
    assert json.loads(job.start_data()) == [wine.windows_path(job.program)]
    assert job.actions() == ["start", "end"]
    assert temp_batch_files() == before


def test_a_failing_program_shows_the_windows_error_and_the_launcher_stays(wine, job, tmp_path):
    job.configure(exit_code=1)
    process = wine.start(job.args("/delay:0"))
    try:
        box = wine.wait_for_message_box(title="Error", timeout=60)
        text = wine.message_text(box)
        wine.screenshot(tmp_path / "program-failed.png")
        first_line, _, rest = text.partition("\n\r")
        assert first_line == "Error Code 0x" + " " * 15 + "1:"
        assert rest.strip().endswith("FConfigLogger.LogEndError")
        wine.press(box, "OK")
        with pytest.raises(Exception):
            process.wait(timeout=2)
    finally:
        process.kill()
        process.wait(timeout=30)
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 3, 1)]
    assert job.actions() == ["start", "error=1"]
    assert not (job.script_dir / "out.txt").exists()


def test_an_untrusted_program_is_refused_and_the_launcher_ends(wine, job):
    job.configure(allow_unsafe=False)
    text, code = wine.answer_message_box(job.args(), title="Error!", timeout=60)
    assert text == UNSIGNED
    assert code == 0
    assert job.rows() == [(1, 0, 1, 0)]
    assert job.actions() == ["start", "error=11"]


def test_a_failing_script_is_an_error_of_the_run(wine, job, temp_batch_files):
    job.configure(script="exit /b 2")
    before = temp_batch_files()
    process = wine.start(job.args("/delay:0"))
    try:
        box = wine.wait_for_message_box(title="Error", timeout=60)
        assert wine.message_text(box).startswith("Error Code 0x" + " " * 15 + "2:")
        wine.press(box, "OK")
        wait_until(lambda: temp_batch_files() == before, 10, "the batch file to go")
    finally:
        process.kill()
        process.wait(timeout=30)
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 3, 2)]
    assert job.actions() == ["start", "error=2"]


def test_the_countdown_running_out_starts_the_script(wine, job, tmp_path):
    job.configure(delay=30)
    thread, result = run_in_background(wine, job.args("/delay:2"), timeout=90)
    wine.wait_for_window(lambda w: w["title"] == COUNTDOWN, timeout=60, what="the countdown")
    wine.screenshot(tmp_path / "countdown.png")
    thread.join(timeout=90)
    assert result["done"].returncode == 0
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 5, 0)]
    assert job.actions() == ["start", "end"]


def test_esc_during_the_countdown_skips_the_script_and_ends_the_run(wine, job):
    job.configure(delay=30)
    thread, result = run_in_background(wine, job.args(), timeout=90)
    wine.wait_for_window(lambda w: w["title"] == COUNTDOWN, timeout=60, what="the countdown")
    assert wine.run([wine.tool("wintool.exe"), "key", str(VK_ESCAPE)]).returncode == 0
    thread.join(timeout=90)
    assert b"terminated" in result["done"].stdout
    assert not (job.script_dir / "out.txt").exists()
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 6, 0), (4, 1, 5, 0)]
    assert job.actions() == ["start", "end"]
