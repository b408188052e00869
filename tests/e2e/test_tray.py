"""The launcher as the user starts it: a tray program that runs the job of /exec from end to
end, explains a missing or broken configuration, stays after a failure until Exit, and runs a
plugged-in drive's batch."""
import contextlib
import json
import shutil
import sqlite3
import subprocess
import time

import pytest

from editor_window import TITLE as EDITOR_TITLE
from log_database import TABLE
from plugged_drive import DRIVE_FILE, EJECT, LETTER
from settings_window import DEFAULT_SETTINGS_ITEM as DEFAULT_SETTINGS
from settings_window import TITLE as SETTINGS_TITLE
from wine_session import VK_ESCAPE, VK_RETURN, WaitTimeout, bounded_observation, wait_until

QUESTION = "Would you like to open the configuration editor now?"
# The tray menu's "Open configuration" and the editor's fields, by their control ids.
OPEN_CONFIGURATION = 201
IDENTIFIER, EXECUTABLE, PARAMETER = 102, 104, 110


def launcher(wine, *args):
    return [wine.program("Quorvel.exe"), *args]


def tray_window(wine):
    """The hidden main window, once the launcher has made it."""
    def find():
        out = wine.run([wine.tool("wintool.exe"), "find", "TMainForm"], timeout=30).stdout.split()
        return out[0].decode() if out else None
    return wait_until(find, 60, "the launcher's tray window")


def arrive(wine, hwnd):
    """The volume arrival Windows announces for the test's drive."""
    assert wine.run([wine.tool("wintool.exe"), "arrive", hwnd, LETTER]).returncode == 0


def close(wine, process, hwnd):
    """Exit, as the tray menu's item does: a close request to the hidden window."""
    assert wine.run([wine.tool("wintool.exe"), "close", hwnd]).returncode == 0
    return process.wait(timeout=30)


def test_exec_runs_the_job_from_end_to_end_and_ends(wine, job, tmp_path):
    job.configure()
    values = json.loads((job.quorvel_dir / "nightly.yaml").read_text(encoding="utf-8"))
    values["arguments"] = "4000 0"  # long enough to look at the tray while it runs
    (job.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")
    process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
    try:
        tray_window(wine)
        # The start balloon, beside the tray icon.
        wine.wait_for_window(lambda w: w["class"] == "tooltips_class32", timeout=30, what="the balloon")
        wine.screenshot(tmp_path / "job-running.png")
        assert process.wait(timeout=90) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert_complete_run(job)


def test_the_countdown_follows_the_dark_style(wine, job, tmp_path):
    job.configure(delay=30)
    settings = job.quorvel_dir / ".settings"
    settings.write_text(settings.read_text().replace("...\n", "dark_mode: true\n...\n"))
    process = wine.start(launcher(wine, "/exec:nightly"))
    try:
        window = wine.wait_for_window(lambda w: w["class"] == "Quorvel.DelayForm", timeout=60, what="the countdown")
        left, top, right, bottom = window["rect"]
        # Below the remaining time, away from every text: the window's own background, once the
        # window has been painted.
        seen = []

        def dark_background():
            seen.append(tuple(wine.screen_part(tmp_path / "countdown-dark.png", left + 20, bottom - 20, 1, 1)))
            return seen[-1] == (32, 32, 32) or None

        try:
            wait_until(dark_background, 30, "the dark background")
        except WaitTimeout:
            pytest.fail(f"the background stayed {seen[-1]}")
        wine.press_keys(VK_ESCAPE)
        assert process.wait(timeout=60) == 0
    finally:
        if process.poll() is None:
            process.kill()


def assert_complete_run(job):
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 5, 0)]
    assert job.actions() == ["start", "end"]


def test_a_temporary_folder_with_a_percent_sign_runs_the_script(wine, job, tmp_path):
    """A user name, and so the temporary folder, may hold a "%"."""
    job.configure(script="echo done> out.txt\rset TEMP> temp.txt")
    temp = tmp_path / "50%off"
    temp.mkdir()
    process = wine.start_with_temp_folder(launcher(wine, "/exec:nightly", "/delay:0"), temp)
    try:
        assert process.wait(timeout=90) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert_complete_run(job)
    # The script ran from a batch file in that folder, which is gone again.
    assert (job.script_dir / "temp.txt").read_text().strip() == "TEMP=" + wine.windows_path(temp)
    assert list(temp.glob("*.cmd")) == []


def message_boxes(wine):
    return [w for w in wine.windows() if w["class"] == "#32770"]


def stays_until_exit(wine, process, hwnd):
    """The launcher goes on after a message: once its tray window answers again, it has not
    ended within a bounded look."""
    ping(wine, hwnd)
    bounded_observation(lambda: process.poll() is None, 3, "still running")


def message_then_exit(wine, process, title, screenshot=None):
    """The text of the message a failed run shows; once it is answered the launcher stays in the
    tray, until Exit ends it."""
    box = wine.wait_for_message_box(title=title, timeout=90)
    text = wine.message_text(box)
    if screenshot:
        wine.screenshot(screenshot)
    wine.press(box, "OK")
    hwnd = tray_window(wine)
    stays_until_exit(wine, process, hwnd)
    assert close(wine, process, hwnd) == 0
    return text


def ping(wine, hwnd):
    """Milliseconds until the window answered a sent message."""
    result = wine.run([wine.tool("wintool.exe"), "ping", hwnd], timeout=60)
    assert result.returncode == 0
    return int(result.stdout)


@contextlib.contextmanager
def write_lock(job):
    """Another program's connection to the job's log, inside a write transaction."""
    database = job.quorvel_dir / "Protocols" / "log.db3"
    database.parent.mkdir(parents=True, exist_ok=True)
    holder = sqlite3.connect(database, isolation_level=None)
    try:
        holder.execute(TABLE)
        holder.execute("BEGIN IMMEDIATE")
        yield holder
    finally:
        holder.close()


def test_a_locked_log_database_is_waited_for_once_and_reported_once(wine, job):
    job.configure()
    values = json.loads((job.quorvel_dir / "nightly.yaml").read_text(encoding="utf-8"))
    values["arguments"] = "4000 0"  # the tray is asked while the job runs and its start row waits
    (job.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")
    # Another program holds the write lock for the whole run.
    with write_lock(job):
        started = time.monotonic()
        process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
        try:
            # The rows wait beside the tray, never in its way.
            hwnd = tray_window(wine)
            answers = [ping(wine, hwnd) for _ in range(3)]
            assert max(answers) < 1000, answers
            box = wine.wait_for_message_box(title="Error!", timeout=90)
            elapsed = time.monotonic() - started
            assert wine.message_text(box).startswith("The run could not be recorded in the log: ")
            wine.press(box, "OK")
            assert process.wait(timeout=30) == 0
        finally:
            if process.poll() is None:
                process.kill()
    # One wait of ten seconds for the lock, not one per row of the run.
    assert elapsed < 25, f"the run took {elapsed:.0f}s"
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert job.actions() == ["start", "end"]


@contextlib.contextmanager
def unwritable(folder):
    """A folder that lets no one create a file in it: Linux's immutable flag, which binds root too."""
    if subprocess.run(["chattr", "+i", str(folder)], capture_output=True).returncode != 0:
        pytest.skip("no immutable flag on this file system")
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", str(folder)], check=True)


@contextlib.contextmanager
def log_fault(job, fault):
    """A log folder in which log.db3 cannot be opened: a folder of that name, or one that cannot
    be written."""
    folder = job.quorvel_dir / "Protocols"
    folder.mkdir(parents=True, exist_ok=True)
    if fault == "folder in place of the file":
        (folder / "log.db3").mkdir()
        yield
        return
    with unwritable(folder):
        yield


@pytest.mark.parametrize("fault, reason", [
    ("folder in place of the file", "it is a folder, not a file (14)"),
    ("folder not writable", "the file cannot be created in its folder: "),
])
def test_a_log_that_cannot_be_opened_is_reported_with_its_real_reason(wine, job, fault, reason):
    job.configure()
    with log_fault(job, fault):
        process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
        try:
            box = wine.wait_for_message_box(title="Error!", timeout=90)
            text = wine.message_text(box)
            wine.press(box, "OK")
            assert process.wait(timeout=30) == 0
        finally:
            if process.poll() is None:
                process.kill()
    log = wine.windows_path(job.quorvel_dir / "Protocols" / "log.db3")
    assert text.startswith(f'The run could not be recorded in the log: Log database error: Cannot open "{log}": '
                           f'{reason}'), text
    if fault == "folder not writable":
        # The system's own text for "access denied", whatever the language, then the code.
        assert text.endswith("(0x00000005) (14)"), text
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"


def test_a_start_row_that_met_a_longer_lock_still_opens_its_run(wine, job):
    """The start row meets a lock held for longer than its ten seconds' wait; it is kept and
    written first when the run's next row comes, while another program writes in short
    transactions, so the run stays whole and nothing is reported lost."""
    job.configure()
    values = json.loads((job.quorvel_dir / "nightly.yaml").read_text(encoding="utf-8"))
    values["arguments"] = "25000 0"
    (job.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")
    with write_lock(job) as holder:
        process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
        try:
            # "start" is reported right after the start row was handed to the log writer.
            deadline = time.monotonic() + 60
            while not job.actions():
                assert time.monotonic() < deadline, "no start reported"
                time.sleep(0.1)
            held_until = time.monotonic() + 11.5
            while time.monotonic() < held_until:
                assert process.poll() is None
                time.sleep(0.1)
            holder.execute("COMMIT")
            # As a second launcher or a notifier's reload writes: 100 ms held, 50 ms free.
            while process.poll() is None:
                holder.execute("BEGIN IMMEDIATE")
                time.sleep(0.1)
                holder.execute("COMMIT")
                time.sleep(0.05)
            assert process.wait(timeout=30) == 0
        finally:
            if process.poll() is None:
                process.kill()
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 5, 0)]
    assert job.actions() == ["start", "end"]


def test_a_run_deleted_from_the_log_while_it_runs_gets_no_further_rows(wine, job):
    """The notifier's history deletes the run while its program runs. The run's later rows would
    point to a row of their own, the deleted start row's ID drawn again for the first of them; they
    are not written, and the run itself goes on to its end."""
    job.configure()
    values = json.loads((job.quorvel_dir / "nightly.yaml").read_text(encoding="utf-8"))
    values["arguments"] = "12000 0"
    (job.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")
    database = job.quorvel_dir / "Protocols" / "log.db3"

    def delete_run():
        """As the history window deletes a run, once its start row is in the file: that row and
        every row that points to it."""
        if not database.exists():
            return None
        deleter = sqlite3.connect(database, isolation_level=None, timeout=30)
        try:
            deleter.execute("BEGIN IMMEDIATE")
            rows = deleter.execute("SELECT ID, ParentId, EventId FROM LogEntry").fetchall()
            if not rows:
                return None
            assert rows == [(1, 0, 1)], "the program is still running"
            deleter.execute("DELETE FROM LogEntry WHERE Identifier = 'nightly' AND (ID = 1 OR ParentId = 1)")
            deleter.execute("COMMIT")
            return True
        except sqlite3.OperationalError:  # no table yet
            return None
        finally:
            deleter.close()

    process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
    try:
        wait_until(delete_run, 60, "the start row to be deleted")
        assert process.wait(timeout=90) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert job.rows() == []
    assert job.actions() == ["start", "end"]


def test_a_program_ending_while_the_end_steps_box_is_open_starts_no_script(wine, job):
    """Exit while the job's program runs and another program holds the log: the end step tells
    of the lost rows in a box. The program ends while that box is open; its end is not taken for
    a reason to run the script, and the run's loss stays told once."""
    job.configure()
    values = json.loads((job.quorvel_dir / "nightly.yaml").read_text(encoding="utf-8"))
    values["arguments"] = "20000 0"  # ends while the box, due 10 s after the start, is open
    (job.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")
    with write_lock(job):
        process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
        try:
            hwnd = tray_window(wine)
            wait_until(lambda: job.actions() or None, 60, "the start reported")
            assert wine.run([wine.tool("wintool.exe"), "close", hwnd]).returncode == 0
            box = wine.wait_for_message_box(title="Error!", timeout=60)
            assert wine.message_text(box).startswith("The run could not be recorded in the log: ")
            wait_until(lambda: not wine.running(job.program) or None, 60, "the program's end")
            # The program's end reaches the launcher within a poll of its wait.
            bounded_observation(lambda: not (job.script_dir / "out.txt").exists(), 3, "no script")
            assert [w["hwnd"] for w in message_boxes(wine)] == [box["hwnd"]]
            wine.press(box, "OK")
            assert process.wait(timeout=30) == 0
        finally:
            if process.poll() is None:
                process.kill()
    assert not (job.script_dir / "out.txt").exists()
    assert job.actions() == ["start", "error=1223"]


def test_a_missing_configuration_is_named_and_the_launcher_ends(wine, quorvel_dir):
    text, code = wine.answer_message_box(launcher(wine, "/exec:nowhere"), title="Quorvel", timeout=60)
    assert text == 'Configuration "nowhere" not found. Exiting Quorvel.'
    assert code == 0


def test_an_invalid_configuration_lists_its_errors_and_no_ends(wine, job, tmp_path):
    job.configure()
    job.program.unlink()
    text, code = wine.answer_message_box(launcher(wine, "/exec:nightly"), title="Quorvel", button="No",
                                         screenshot=tmp_path / "invalid.png", timeout=60)
    message, _, rest = text.partition("\r\n\r\n")
    assert message == "Error in config file nightly"
    errors, _, question = rest.rpartition("\r\n\r\n")
    assert wine.windows_path(job.program) in errors
    assert question == QUESTION
    assert code == 0
    assert not (job.script_dir / "out.txt").exists()


UNLOADABLE = "The configuration file could not be loaded. Please check the parameters of Quorvel"


@pytest.mark.parametrize("fault", ["too large", "held open", "tab indent"])
def test_a_configuration_that_cannot_be_loaded_says_why_asks_and_no_ends(wine, job, tmp_path, fault):
    job.configure()
    configuration = job.quorvel_dir / "nightly.yaml"
    holder = None
    if fault == "too large":
        configuration.write_bytes(configuration.read_bytes() + b"\n" + b"#" * (10 * 1024 * 1024) + b"\n")
        reason = "too large"
    elif fault == "held open":
        holder = wine.hold(configuration)
        reason = "(0x00000020)"
    else:
        configuration.write_text(f"exeFile: {wine.windows_path(job.program)}\n\tscript: echo done\n")
        reason = "(line 2, column 1)"
    process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
    try:
        box = wine.wait_for_message_box(title="Error!", timeout=60)
        message, _, below = wine.message_text(box).partition("\n")
        wine.screenshot(tmp_path / "unloadable.png")
        wine.press(box, "OK")
        # No messages about the values that were never read, no run: the question how to go on.
        question = wine.wait_for_message_box(title="Quorvel", timeout=60)
        asked = wine.message_text(question)
        wine.press(question, "No")
        code = process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
        if holder:
            holder.kill()
            holder.wait(timeout=30)
    assert message == UNLOADABLE
    assert reason in below, below
    assert asked == "Error in config file nightly\r\n\r\n" + QUESTION
    assert code == 0
    assert not (job.script_dir / "out.txt").exists()
    assert job.actions() == []


def test_a_configuration_that_cannot_be_loaded_answered_yes_opens_the_editor_after_one_message(wine, job, tmp_path):
    """The load has said why the file cannot be read; the editor opened on Yes does not read it
    again only to say the same once more."""
    job.configure()
    (job.quorvel_dir / "nightly.yaml").write_text(f"exeFile: {wine.windows_path(job.program)}\n\tscript: echo\n")
    process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
    try:
        box = wine.wait_for_message_box(title="Error!", timeout=60)
        assert wine.message_text(box).startswith(UNLOADABLE)
        wine.press(box, "OK")
        question = wine.wait_for_message_box(title="Quorvel", timeout=60)
        wine.press(question, "Yes")
        wine.wait_for_window(lambda w: w["title"] == EDITOR_TITLE and len(w["controls"]) > 20, 60, "the editor")
        hwnd = tray_window(wine)
        ping(wine, hwnd)
        bounded_observation(lambda: not message_boxes(wine), 3, "no second message")
        wine.screenshot(tmp_path / "editor-after-unloadable.png")
        stays_until_exit(wine, process, hwnd)
        assert close(wine, process, hwnd) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert not (job.script_dir / "out.txt").exists()
    assert job.actions() == []


def test_a_failing_program_shows_the_error_and_the_launcher_stays_until_exit(wine, job, tmp_path):
    job.configure(exit_code=1)
    process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
    try:
        assert message_then_exit(wine, process, "Error").startswith("Error Code 0x" + " " * 15 + "1:")
    finally:
        if process.poll() is None:
            process.kill()
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 3, 1)]
    assert job.actions() == ["start", "error=1"]


def test_exit_during_a_script_that_never_ends_ends_the_launcher_at_once(wine, job):
    """Exit is acted on at once, not when the script's wait is over; the script, the backup
    itself, goes on on its own, and the run is reported as cancelled."""
    sleeper = wine.windows_path(job.program)
    job.configure(script="\r".join([":loop", "if exist stop.txt goto done", "echo x>> ticks.txt",
                                     f'"{sleeper}" 200', "goto loop", ":done"]))
    ticks = job.script_dir / "ticks.txt"
    # Removing the last icon from Wine's notification area takes it about 2 s (for any program,
    # as it hides its window then): that share of the end is the system's, the launcher's own
    # share gets 2 s.
    removal = wine.run([wine.tool("wintool.exe"), "trayremoval"])
    assert removal.returncode == 0
    bound = int(removal.stdout) / 1000 + 2
    process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
    try:
        hwnd = tray_window(wine)
        wait_until(lambda: ticks.exists() or None, 60, "the script running")
        assert wine.run([wine.tool("wintool.exe"), "close", hwnd]).returncode == 0
        exit_chosen = time.monotonic()
        assert process.wait(timeout=60) == 0
        assert time.monotonic() - exit_chosen < bound
        # The launcher is gone; the script still runs.
        count = len(ticks.read_text())
        wait_until(lambda: len(ticks.read_text()) > count or None, 30, "the script going on")
    finally:
        (job.script_dir / "stop.txt").write_text("")
        if process.poll() is None:
            process.kill()
    assert [row[2] for row in job.rows()] == [1, 2, 4]
    assert job.actions() == ["start", "error=1223"]


def test_exit_during_the_script_leaves_its_batch_file_to_it(wine, job, tmp_path):
    """Windows' command interpreter reads a batch file from disk line by line while it runs: after
    Exit the script's file (and the name reserved for it) stays, also after the script has ended,
    since the launcher that would remove it has gone. The script reads its own file at its end."""
    temp = tmp_path / "temp"
    temp.mkdir()
    sleeper = wine.windows_path(job.program)
    job.configure(script="\r".join([":loop", "if exist stop.txt goto done", "echo x>> ticks.txt",
                                     f'"{sleeper}" 200', "goto loop", ":done", 'copy /y "%~f0" seen.cmd',
                                     "echo done> out.txt"]))
    ticks = job.script_dir / "ticks.txt"
    process = wine.start_with_temp_folder(launcher(wine, "/exec:nightly", "/delay:0"), temp)
    try:
        hwnd = tray_window(wine)
        wait_until(lambda: ticks.exists() or None, 60, "the script running")
        batch = sorted(path.name for path in temp.iterdir())
        assert len(batch) == 2 and batch[1] == batch[0] + ".cmd", batch
        assert wine.run([wine.tool("wintool.exe"), "close", hwnd]).returncode == 0
        assert process.wait(timeout=60) == 0
        count = len(ticks.read_text())
        wait_until(lambda: len(ticks.read_text()) > count or None, 30, "the script going on")
        assert sorted(path.name for path in temp.iterdir()) == batch
    finally:
        (job.script_dir / "stop.txt").write_text("")
        if process.poll() is None:
            process.kill()
    wait_until(lambda: (job.script_dir / "out.txt").exists() or None, 30, "the script's end")
    assert (job.script_dir / "seen.cmd").read_bytes() == (temp / batch[1]).read_bytes()
    # Nothing removes it once the interpreter has let go of it.
    bounded_observation(lambda: sorted(path.name for path in temp.iterdir()) == batch, 3, "the batch file kept")
    assert [row[2] for row in job.rows()] == [1, 2, 4]


def test_a_temporary_folder_that_cannot_be_written_is_named_and_its_code_reported(wine, job, tmp_path):
    """The script's batch file cannot be made: the message names the folder and the system's
    reason, and the log and the webhook carry the system's code, not one that stands for any."""
    job.configure()
    temp = tmp_path / "temp"
    temp.mkdir()
    with unwritable(temp):
        process = wine.start_with_temp_folder(launcher(wine, "/exec:nightly", "/delay:0"), temp)
        try:
            text = message_then_exit(wine, process, "Quorvel", tmp_path / "temp-not-writable.png")
        finally:
            if process.poll() is None:
                process.kill()
    named = f'The script\'s batch file could not be created in the folder "{wine.windows_path(temp)}\\": '
    assert text.startswith(named), text
    # The system's own text for "access denied", whatever the language, then the code.
    assert text.endswith(" (0x00000005)") and len(text) > len(named) + len(" (0x00000005)"), text
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 3, 5)]
    assert job.actions() == ["start", "error=5"]
    assert list(temp.iterdir()) == []


def type_new_configuration(wine, job, editor):
    """A new configuration "Evening", typed into the editor and not saved."""
    wine.press(editor, "New Configuration")
    for control, text in [(IDENTIFIER, "Evening"), (EXECUTABLE, wine.windows_path(job.program)),
                          (PARAMETER, "--quiet")]:
        assert wine.run([wine.tool("wintool.exe"), "settext", str(editor["hwnd"]), str(control),
                         text]).returncode == 0


def unsaved_question(wine):
    question = wine.wait_for_message_box(title=EDITOR_TITLE, timeout=60)
    assert wine.message_text(question) == 'The configuration "Evening" has unsaved changes. Discard them?'
    return question


def keep_save_and_exit(wine, job, process, hwnd, editor, question):
    """No to the editor's question: the launcher stays with the edits, which can be saved; with
    nothing unsaved left, Exit asks nothing and ends it."""
    wine.press(question, "No")
    stays_until_exit(wine, process, hwnd)
    wine.press(editor, "Save")
    saved = job.quorvel_dir / "Evening.yaml"
    wait_until(lambda: saved.exists() and "--quiet" in saved.read_text(encoding="utf-8"), 30,
               "the configuration to be saved")
    assert close(wine, process, hwnd) == 0


def open_editor(wine, hwnd):
    assert wine.run([wine.tool("wintool.exe"), "command", hwnd, str(OPEN_CONFIGURATION)]).returncode == 0
    return wine.wait_for_window(lambda w: w["title"] == EDITOR_TITLE and len(w["controls"]) > 20, 60, "the editor")


@pytest.mark.parametrize("answer", ["No", "Yes"])
def test_exit_asks_about_unsaved_edits_in_the_editor_and_no_keeps_them(wine, job, answer):
    """Exit asks every window, as the end of a run does: No keeps the launcher with the edits,
    which can then be saved; Yes gives them up and ends it."""
    job.configure()
    process = wine.start(launcher(wine))
    try:
        hwnd = tray_window(wine)
        editor = open_editor(wine, hwnd)
        type_new_configuration(wine, job, editor)
        assert wine.run([wine.tool("wintool.exe"), "close", hwnd]).returncode == 0
        question = unsaved_question(wine)
        if answer == "No":
            keep_save_and_exit(wine, job, process, hwnd, editor, question)
        else:
            wine.press(question, "Yes")
            assert process.wait(timeout=60) == 0
            assert not (job.quorvel_dir / "Evening.yaml").exists()
    finally:
        if process.poll() is None:
            process.kill()


@pytest.mark.parametrize("exit_meanwhile", [False, True], ids=["no-exit", "exit-while-asked"])
def test_unsaved_edits_in_the_editor_are_asked_about_before_the_run_ends_the_launcher(wine, job, exit_meanwhile):
    """The editor, opened from the tray while the job runs, holds a new configuration that was
    not saved when the run ends: the editor's question comes before the launcher ends, and kept,
    the edits are still there to be saved; the launcher then stays until Exit. Exit chosen while
    that question is open asks nothing more: the answer No keeps the launcher for both."""
    job.configure(delay=600)  # the script starts, and the run ends, when the test says so
    process = wine.start(launcher(wine, "/exec:nightly"))
    try:
        hwnd = tray_window(wine)
        wine.wait_for_window(lambda w: w["class"] == "Quorvel.DelayForm", timeout=60, what="the countdown")
        editor = open_editor(wine, hwnd)
        type_new_configuration(wine, job, editor)
        # Enter, which the countdown takes from any window: the script runs and the run ends.
        wine.press_keys(VK_RETURN)
        question = unsaved_question(wine)
        if exit_meanwhile:
            assert wine.run([wine.tool("wintool.exe"), "close", hwnd]).returncode == 0
            # The tray's messages are handled in the order they came: once the settings window
            # that the next one asks for is there, Exit has been handled.
            assert wine.run([wine.tool("wintool.exe"), "command", hwnd, str(DEFAULT_SETTINGS)]).returncode == 0
            wine.wait_for_window(lambda w: w["title"] == SETTINGS_TITLE and len(w["controls"]) > 20, 60,
                                 "the settings window")
            assert [w["hwnd"] for w in message_boxes(wine)] == [question["hwnd"]]
        keep_save_and_exit(wine, job, process, hwnd, editor, question)
    finally:
        if process.poll() is None:
            process.kill()
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert [row[2] for row in job.rows()] == [1, 2, 4, 5]
    assert job.actions() == ["start", "end"]


def test_an_arriving_drive_runs_its_batch_in_the_tray(wine, quorvel_dir, drive, tmp_path):
    (drive / ".quorvel.yaml").write_text(DRIVE_FILE.format(letter=LETTER, confirm="false"), encoding="utf-8")
    process = wine.start(launcher(wine, "/monitor", "/password:Abc123"), env=dict(wine.env, EXIT_CODE="0"))
    try:
        hwnd = tray_window(wine)
        arrive(wine, hwnd)
        box = wine.wait_for_message_box(title="Batch finished", timeout=60)
        wine.screenshot(tmp_path / "drive-batch.png")
        assert wine.message_text(box) == EJECT
        assert (drive / "where.txt").read_bytes() == f"{LETTER}:\\\r\n".encode()
        wine.press(box, "OK")
        stays_until_exit(wine, process, hwnd)
        assert close(wine, process, hwnd) == 0
    finally:
        if process.poll() is None:
            process.kill()


def test_exit_chosen_while_the_drive_question_is_open_ends_the_launcher_after_it(wine, quorvel_dir, drive):
    (drive / ".quorvel.yaml").write_text(DRIVE_FILE.format(letter=LETTER, confirm="true"), encoding="utf-8")
    process = wine.start(launcher(wine, "/monitor", "/password:Abc123"))
    try:
        hwnd = tray_window(wine)
        arrive(wine, hwnd)
        box = wine.wait_for_message_box(title="Confirm", timeout=60)
        # Exit while the question waits: the question's own loop sees the request.
        assert wine.run([wine.tool("wintool.exe"), "close", hwnd]).returncode == 0
        wine.press(box, "No")
        assert process.wait(timeout=30) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert not (drive / "where.txt").exists()


def test_a_drive_arriving_during_a_drive_batch_is_handled_after_it(wine, quorvel_dir, drive):
    """The system's call only takes note of a drive; a second arrival while the first batch asks
    its question opens no second question inside the first, but one after it."""
    (drive / ".quorvel.yaml").write_text(DRIVE_FILE.format(letter=LETTER, confirm="true"), encoding="utf-8")
    process = wine.start(launcher(wine, "/monitor", "/password:Abc123"))
    try:
        hwnd = tray_window(wine)
        arrive(wine, hwnd)
        first = wine.wait_for_message_box(title="Confirm", timeout=60)
        arrive(wine, hwnd)
        ping(wine, hwnd)
        bounded_observation(lambda: [w["hwnd"] for w in message_boxes(wine)] == [first["hwnd"]], 3,
                            "the first question alone")
        wine.press(first, "No")
        second = wait_until(lambda: next((w for w in wine.windows() if w["title"] == "Confirm"
                                          and w["hwnd"] != first["hwnd"]), None), 30, "the second question")
        wine.press(second, "No")
        wait_until(lambda: not message_boxes(wine), 30, "the second question to close")
        ping(wine, hwnd)
        bounded_observation(lambda: not message_boxes(wine), 3, "without a third question")
        assert close(wine, process, hwnd) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert not (drive / "where.txt").exists()


@pytest.mark.parametrize("answer", ["Yes", "No"])
def test_a_shortcut_to_a_missing_configuration_is_offered_for_deletion(wine, quorvel_dir, tmp_path, answer):
    link = tmp_path / "Nightly backup.lnk"
    link.write_bytes(b"L\0\0\0")
    link_path = wine.windows_path(link)
    process = wine.start([wine.tool("wintool.exe"), "fromlink", link_path, wine.program("Quorvel.exe"),
                          "/exec:nowhere"])
    try:
        box = wine.wait_for_message_box(title="Quorvel", timeout=60)
        text = wine.message_text(box)
        wine.press(box, answer)
        assert process.wait(timeout=60) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert text == ('The configuration file "nowhere.yaml" was not found\r\n'
                    "Would you like to delete the invalid shortcut?")
    assert link.exists() == (answer == "No")


def mark_as_gui_program(path):
    """Subsystem 2 in the image header: the sleeper then starts without a console."""
    image = bytearray(path.read_bytes())
    header = int.from_bytes(image[0x3C:0x40], "little")
    image[header + 0x5C:header + 0x5E] = (2).to_bytes(2, "little")
    path.write_bytes(bytes(image))


@pytest.mark.parametrize("kind", ["console", "slow GUI"])
def test_the_tray_answers_while_a_job_starts_and_runs(wine, job, kind):
    """The wait for the program's start-up (its console window, or its first idle moment)
    runs beside the tray, not in its way: a message sent to the tray window is answered at
    once all along."""
    job.configure()
    values = json.loads((job.quorvel_dir / "nightly.yaml").read_text(encoding="utf-8"))
    if kind == "console":
        values["arguments"] = "8000 0"
    else:
        mark_as_gui_program(job.program)
        values["arguments"] = "8000 0 7000"  # busy for 7 s before it first waits for input
    (job.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")
    process = wine.start(launcher(wine, "/exec:nightly", "/delay:0"))
    try:
        hwnd = tray_window(wine)
        answers = []
        for _ in range(3):
            result = wine.run([wine.tool("wintool.exe"), "ping", hwnd], timeout=60)
            assert result.returncode == 0
            answers.append(int(result.stdout))
        assert max(answers) < 1000, answers
        assert process.wait(timeout=90) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 5, 0)]


@pytest.mark.parametrize("beside", ["alone", "monitor launcher", "notifier"])
def test_a_by_path_job_beside_the_launcher_ends(wine, job, tmp_path, beside):
    """No instance of the launcher's program (this one, a permanent one for drives) nor the
    notifier's beside it lies in the job's folder as part of the job."""
    folder = tmp_path / "apps"
    folder.mkdir()
    own_launcher = folder / "Quorvel.exe"
    shutil.copy(wine.program("Quorvel.exe"), own_launcher)
    shutil.copy(job.program, folder / "tool.exe")
    job.program = folder / "tool.exe"
    job.program_dir = folder
    job.configure()
    values = json.loads((job.quorvel_dir / "nightly.yaml").read_text(encoding="utf-8"))
    values["monitor_method"] = "emByProcessPath"
    (job.quorvel_dir / "nightly.yaml").write_text(json.dumps(values), encoding="utf-8")
    other = None
    if beside == "monitor launcher":
        other = wine.start([str(own_launcher), "/monitor", "/password:Abc123"])
        tray_window(wine)
    elif beside == "notifier":
        # The notifier's program file beside the launcher; the sleeper stands in for it, since the
        # notifier itself ends at once without a log to report on.
        shutil.copy(job.program, folder / "Dirrow.exe")
        other = wine.start([str(folder / "Dirrow.exe"), "120000", "0"])
        wait_until(lambda: wine.running(folder / "Dirrow.exe"), 60, "the notifier to run before the job starts")
    process = wine.start([str(own_launcher), "/exec:nightly", "/delay:0"])
    try:
        try:
            assert process.wait(timeout=60) == 0
        except subprocess.TimeoutExpired:
            pytest.fail(f"the launcher has not ended; the run's rows: {job.rows()}, the windows: {wine.windows()}")
    finally:
        for started in (process, other):
            if started and started.poll() is None:
                started.kill()
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 5, 0)]
