"""The notifier on a log that is slow to read, with the real Dirrow.exe: another program holds the
file, or the log is old and large. The overview keeps answering, and a start with nothing to
report never shows a window."""
import contextlib
import os
import re
import shutil
import subprocess
import sqlite3
import threading
import time

import pytest

from log_database import held_lock
from notifier import history_lines, ping
from wine_session import wait_until


def test_the_overview_answers_at_once_while_another_program_holds_the_log(wine, notifier):
    notifier.create_database([(1, "nightly", 5, "2024-05-06 07:08:09")])
    notifier.configure("nightly")
    window = notifier.start()
    assert [c["text"] for c in window["controls"]].count("Execute now") == 1
    with held_lock(notifier.database):
        started = time.monotonic()
        wine.press(window, "Reload")
        # The reload meets the lock again and again while it is held; the window stays with us.
        answers = []
        while time.monotonic() - started < 15:
            answers.append(ping(wine, window["hwnd"]))
        assert max(answers) < 1000, answers
        # The tiles it showed stay meanwhile.
        assert [c["text"] for c in notifier.window()["controls"]].count("Execute now") == 1
    # Once the file is free again, the reload comes through: the new configuration gets its tile.
    notifier.configure("weekly")
    wait_until(lambda: len(notifier.buttons("Execute now")) == 2, 60, "the reload after the lock")
    notifier.stop()
    assert notifier.process.returncode == 0


def test_a_start_with_nothing_to_report_on_a_slow_log_shows_no_window(wine, notifier):
    """Nothing is overdue and /show is not given: while the read waits for another program's lock
    and the many tiles are built, no window may appear, not even an empty one; then the program
    ends by itself."""
    names = [f"job-{n:03d}" for n in range(60)]
    notifier.create_database()
    for name in names:
        notifier.configure(name, report_enabled=False)
    seen = []
    with held_lock(notifier.database) as holder:
        process = wine.start([wine.program("Dirrow.exe")])
        try:
            # Held for a while after the start, then freed, while another thread keeps looking.
            released = threading.Timer(6, lambda: holder.execute("ROLLBACK"))
            released.start()

            def ended_or_shown():
                seen.extend(w for w in wine.windows() if w["class"] == "Dirrow.MainForm")
                return process.poll() is not None or seen

            wait_until(ended_or_shown, 240, "the notifier's end", interval=0.05)
            released.join()
        finally:
            if process.poll() is None:
                process.kill()
    assert not seen, [(w["title"], len(w["controls"])) for w in seen]
    assert process.wait(timeout=60) == 0


def test_the_history_window_opens_at_once_while_another_program_holds_the_log(wine, notifier):
    """Display Log while another program holds the log: the window is there at once and both
    windows answer; the runs come once the file is free."""
    notifier.create_database([(1, "nightly", 7, "2024-05-06 07:08:09"), (2, "nightly", 7, "2024-05-07 07:08:09")])
    notifier.configure("nightly")
    window = notifier.start("/show")
    with held_lock(notifier.database):
        started = time.monotonic()
        wine.press(window, "Display Log")
        history = wine.wait_for_window(lambda w: w["title"] == "History", 30, "the history window")
        shown = time.monotonic() - started
        answers = [ping(wine, history["hwnd"]), ping(wine, window["hwnd"]), ping(wine, history["hwnd"])]
        # Still under the lock: nothing could be read yet.
        assert history_lines(next(w for w in wine.windows() if w["hwnd"] == history["hwnd"])) == ([], [])
        held = time.monotonic() - started
    # A wait for the lock would be 10 s; listing the windows takes its own time under load.
    assert shown < 5 and held < 10, (shown, held)
    assert max(answers) < 1000, answers
    filled = wine.wait_for_window(lambda w: w["hwnd"] == history["hwnd"] and len(history_lines(w)[0]) == 2, 60,
                                  "the runs after the lock")
    assert history_lines(filled)[1][0].startswith("❎ Script was skipped at")
    assert not [w for w in wine.windows() if w["class"] == "#32770"]
    assert wine.run([wine.tool("wintool.exe"), "close", str(history["hwnd"])]).returncode == 0
    wine.wait_for_window(lambda w: w["hwnd"] == window["hwnd"], 30, "the overview again")
    notifier.stop()
    assert notifier.process.returncode == 0


def write_old_log(database, rows):
    """A log as an older launcher left it, without the notifier's indexes: runs of four rows of
    200 configurations in turn, a minute apart."""
    with contextlib.closing(sqlite3.connect(database)) as db, db:
        db.execute(
            f"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {rows}) "
            "INSERT INTO LogEntry SELECT i, CASE WHEN i % 4 = 1 THEN 0 ELSE i - (i - 1) % 4 END, "
            "'job-' || ((i - 1) / 4 % 200), (i - 1) % 4 + 1, "
            "strftime('%Y-%m-%d %H:%M:%f', 1700000000 + i * 60, 'unixepoch'), '[\"x\"]', 0, 0 FROM n")


def log_state(database):
    """The objects of the log file besides its rows, its row count and a checksum of every row."""
    with contextlib.closing(sqlite3.connect(database, timeout=30)) as db:
        objects = sorted(db.execute("SELECT type, name, tbl_name FROM sqlite_master").fetchall())
        count, checksum = db.execute(
            "SELECT COUNT(*), SUM((rowid * 1000003 + ID * 7919 + ParentId * 31 + EventId * 131 + "
            "length(Identifier) * 17 + unicode(substr(Identifier, -1)) * 19 + length(StartTime) * 23 + "
            "length(EventData) * 29) % 1000000007) FROM LogEntry WHERE Identifier <> 'writer'").fetchone()
        written = db.execute("SELECT COUNT(*) FROM LogEntry WHERE Identifier = 'writer'").fetchone()[0]
    return objects, count, checksum, written


INDEXED = [("index", "LogEntryIdentifier", "LogEntry"), ("index", "LogEntryRun", "LogEntry"),
           ("index", "LogEntryRunEvent", "LogEntry"), ("index", "sqlite_autoindex_LogEntry_1", "LogEntry"),
           ("table", "LogEntry", "LogEntry")]


UNINDEXED = [("index", "sqlite_autoindex_LogEntry_1", "LogEntry"), ("table", "LogEntry", "LogEntry")]


def one_start_beside_a_paced_writer(wine, notifier, tmp_path):
    """One silent start of the notifier while a writer adds a row every 0.25 s, waiting for the
    lock with SQLite's own busy handler as any SQLite program does, until the start has ended. The
    writer's longest wait must stay within two seconds; returns the number of rows it wrote."""
    stop = tmp_path / "stop-writing"
    thread, writer = wine.run_in_background(
        [wine.tool("logwriter.exe"), wine.windows_path(notifier.database), "100000", "writer", "--pace", "250",
         wine.windows_path(stop)], 900)
    started = time.monotonic()
    assert wine.run([wine.program("Dirrow.exe")], timeout=900).returncode == 0
    ran = time.monotonic() - started
    stop.touch()
    thread.join()
    done = writer["done"]
    figures = done.stdout.decode(errors="replace").strip()
    assert done.returncode == 0, (done.stderr.decode(errors="replace"), figures)
    written, longest = map(int, re.fullmatch(r"(\d+) rows, the longest wait (\d+) ms;.*", figures).groups())
    assert longest < 2000, f"{figures} (beside a start of {ran:.1f} s)"
    return written


def test_one_start_indexes_an_old_log_while_a_writer_beside_it_gets_the_lock_within_two_seconds(
        wine, notifier, tmp_path):
    """An old log of 60,000 rows, whose every index takes a statement of many pages: one silent
    start of the notifier gives it all its indexes, and the writer beside it loses no row."""
    notifier.create_database()
    write_old_log(notifier.database, 60000)
    objects, count, checksum, _ = log_state(notifier.database)
    assert objects == UNINDEXED
    notifier.configure("nightly", report_enabled=False)
    written = one_start_beside_a_paced_writer(wine, notifier, tmp_path)
    assert log_state(notifier.database) == (INDEXED, count, checksum, written)


def test_a_log_too_large_to_index_in_time_is_read_as_it_is_and_keeps_nothing_half_built(wine, notifier, tmp_path):
    """An old log of a million rows, whose index would hold the write lock for many seconds: the
    statement is given up within the writer's bound, the log keeps only whole indexes of ours (on
    a slow machine none), every row of the writer is in it and the old rows are there as they
    were."""
    notifier.create_database()
    write_old_log(notifier.database, 1000000)
    objects, count, checksum, _ = log_state(notifier.database)
    assert objects == UNINDEXED
    notifier.configure("nightly", report_enabled=False)
    written = one_start_beside_a_paced_writer(wine, notifier, tmp_path)
    objects, *rest = log_state(notifier.database)
    assert set(objects) <= set(INDEXED) and set(UNINDEXED) <= set(objects), objects
    assert rest == [count, checksum, written]
    with contextlib.closing(sqlite3.connect(notifier.database)) as db:
        assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]


@contextlib.contextmanager
def log_folder_on_a_small_disk(notifier, tmp_path, size):
    """The log's folder on a disk of its own of `size` bytes, which the test can enlarge."""
    disk = tmp_path / "small disk"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(disk)]).returncode != 0:
        pytest.skip("a disk of its own needs the right to mount one")
    try:
        folder = notifier.database.parent
        for file in folder.iterdir():
            shutil.move(str(file), disk)
        folder.rmdir()
        folder.symlink_to(disk)

        def enlarge(new_size):
            subprocess.run(["mount", "-o", f"remount,size={new_size}", str(disk)], check=True)

        yield enlarge
    finally:
        subprocess.run(["umount", "-l", str(disk)])


def test_a_disk_without_room_for_the_indexes_keeps_nothing_of_the_build_until_it_has_the_room(
        wine, notifier, tmp_path):
    """An old log on a disk with room for a good part of its indexes but not for all of them: a start
    leaves the log exactly as it was, with nothing begun that the launchers' inserts would then
    carry; once the disk has the room, the next start gives the log all its indexes."""
    notifier.create_database()
    write_old_log(notifier.database, 60000)
    objects, count, checksum, _ = log_state(notifier.database)
    assert objects == UNINDEXED
    notifier.configure("nightly", report_enabled=False)
    size = os.path.getsize(notifier.database)
    with log_folder_on_a_small_disk(notifier, tmp_path, size * 23 // 10) as enlarge:
        assert wine.run([wine.program("Dirrow.exe")], timeout=600).returncode == 0
        assert log_state(notifier.database) == (UNINDEXED, count, checksum, 0)
        with contextlib.closing(sqlite3.connect(notifier.database)) as db:
            assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
        enlarge(size * 4)
        assert wine.run([wine.program("Dirrow.exe")], timeout=600).returncode == 0
        assert log_state(notifier.database) == (INDEXED, count, checksum, 0)


def test_closing_the_window_stops_the_index_build_at_once_and_leaves_only_whole_indexes(wine, notifier):
    """The user closes the overview while an old log of 300,000 rows gets its indexes: the notifier
    ends within seconds, since the statement that makes an index is interrupted and undone rather
    than waited for, and the log keeps only whole indexes of ours and all its rows."""
    notifier.create_database()
    write_old_log(notifier.database, 300000)
    objects, count, checksum, _ = log_state(notifier.database)
    assert objects == UNINDEXED
    notifier.configure("nightly", report_enabled=False)
    # The build begins as the window shows its tiles.
    window = notifier.start("/show")
    closed = time.monotonic()
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    assert notifier.process.wait(timeout=60) == 0
    ended = time.monotonic() - closed
    # Closing the window and the program's end take their own time under Wine; the build would
    # have had twelve seconds more.
    assert ended < 5, f"the notifier ended {ended:.1f} s after its window was closed"
    objects, *rest = log_state(notifier.database)
    assert set(UNINDEXED) <= set(objects) <= set(INDEXED), objects
    assert rest == [count, checksum, 0]
