"""The history window's deletes and closes with the real Dirrow.exe on a large log: a deletion that
is stopped half-way (the history window closed, the notifier closed, the process killed) leaves
every run whole or gone, and a close lets the windows go at once and the program end soon, whatever
the history window was reading or deleting."""
import contextlib
import sqlite3
import time

import pytest

from log_database import TABLE
from notifier import DELETE_THIS_AND_OLDER, history_lines
from wine_session import wait_until

# What a close may take on a loaded 2-core machine: the windows are to go within a second, the
# program to end within a few.
WINDOWS_GONE_S = 3
PROGRAM_ENDED_S = 10

# The job's runs lie in blocks of the log, each run's rows together as a launcher writes them,
# the rest of a block other jobs' skips.
BLOCK_ROWS = 4000
RUN_ROWS = 1000

INDEXES = ["CREATE INDEX LogEntryIdentifier ON LogEntry(Identifier, EventId, StartTime)",
           "CREATE INDEX LogEntryRun ON LogEntry(Identifier, ParentId, Id, StartTime)",
           "CREATE INDEX LogEntryRunEvent ON LogEntry(Identifier, ParentId, EventId, ErrorCode, StartTime) "
           "WHERE EventId BETWEEN 3 AND 7"]


def write_log(notifier, rows, indexed):
    """A log of `rows` rows whose job "backup" has one successful run (events 1, 2..., 4, 5) of
    RUN_ROWS rows in every block. Without indexes it is one that the notifier leaves as it is
    (another table holds one of its index names), so that only the history's read goes through it."""
    notifier.database.parent.mkdir(parents=True, exist_ok=True)
    with contextlib.closing(sqlite3.connect(notifier.database)) as db, db:
        db.execute(TABLE)
        db.execute(
            f"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {rows}), "
            f"b(i, o) AS (SELECT i, (i - 1) % {BLOCK_ROWS} FROM n) "
            f"INSERT INTO LogEntry SELECT i, CASE WHEN o = 0 OR o >= {RUN_ROWS} THEN 0 ELSE i - o END, "
            f"CASE WHEN o < {RUN_ROWS} THEN 'backup' ELSE 'job-' || (i % 200) END, "
            f"CASE WHEN o = 0 THEN 1 WHEN o = {RUN_ROWS - 2} THEN 4 WHEN o = {RUN_ROWS - 1} THEN 5 "
            f"WHEN o < {RUN_ROWS} THEN 2 ELSE 7 END, "
            "strftime('%Y-%m-%d %H:%M:%f', 1700000000 + i * 60, 'unixepoch'), '[]', 0, 0 FROM b")
        if indexed:
            for statement in INDEXES:
                db.execute(statement)
        else:
            db.execute("CREATE TABLE Other(x)")
            db.execute("CREATE INDEX LogEntryRun ON Other(x)")
    return rows // BLOCK_ROWS


def backup_rows(database):
    with contextlib.closing(sqlite3.connect(database, timeout=30)) as db:
        return db.execute("SELECT COUNT(*) FROM LogEntry WHERE Identifier = 'backup'").fetchone()[0]


def runs_whole_or_gone(database):
    """The job's runs as the file holds them: run id -> rows, for every run that is not whole (its
    start row with all RUN_ROWS rows) nor gone (no row at all); and the number of whole runs."""
    with contextlib.closing(sqlite3.connect(database, timeout=30)) as db:
        groups = db.execute(
            "SELECT CASE WHEN ParentId = 0 THEN Id ELSE ParentId END AS run, COUNT(*), SUM(ParentId = 0) "
            "FROM LogEntry WHERE Identifier = 'backup' GROUP BY run").fetchall()
    broken = {run: (rows, starts) for run, rows, starts in groups if (rows, starts) != (RUN_ROWS, 1)}
    return broken, len(groups) - len(broken)


def gone(wine, hwnds):
    return not any(w["hwnd"] in hwnds for w in wine.windows())


def open_history(wine, notifier, runs):
    """The notifier with its overview and the job's history window, all runs listed."""
    notifier.configure("backup")
    window = notifier.start("/show")
    wine.press(window, "Display Log")
    history = wine.wait_for_window(lambda w: w["title"] == "History" and len(history_lines(w)[0]) == runs, 120,
                                   "the history window with every run")
    return window, history


def close_and_time(wine, notifier, window, history, what):
    """Closes the history window or the notifier as a user does; the seconds until the windows had
    gone, and until the program had ended (None while it goes on, as after the history window)."""
    if what == "killed":
        notifier.process.kill()
        notifier.process.wait(timeout=60)
        return 0, 0
    target = history if what == "history_closed" else window
    # Counted from the tool's end, which posts the close as it ends: its own start takes a second
    # or more under Wine on a loaded machine.
    assert wine.run([wine.tool("wintool.exe"), "close", str(target["hwnd"])]).returncode == 0
    closed = time.monotonic()
    hwnds = {history["hwnd"]} if what == "history_closed" else {history["hwnd"], window["hwnd"]}
    wait_until(lambda: gone(wine, hwnds), 120, f"the windows to go ({what})", interval=0.02)
    windows_gone = time.monotonic() - closed
    if what == "history_closed":
        print(f"{what}: history window gone after {windows_gone:.2f} s")
        return windows_gone, None
    wait_until(lambda: notifier.process.poll() is not None, 120, "the program's end", interval=0.05)
    ended = time.monotonic() - closed
    print(f"{what}: windows gone after {windows_gone:.2f} s, program ended after {ended:.2f} s")
    return windows_gone, ended


@pytest.mark.parametrize("what", ["history_closed", "notifier_closed", "killed"])
def test_a_deletion_stopped_half_way_leaves_every_run_whole_or_gone(wine, notifier, what):
    """"This and older" on the newest of 150 runs of a thousand rows each, among 600,000 rows,
    stopped once the first rows have gone: afterwards each run has all its rows or none, and a new
    history window marks none of the runs left as failed, all of which were successful."""
    runs = write_log(notifier, 150 * BLOCK_ROWS, indexed=True)
    window, history = open_history(wine, notifier, runs)
    assert wine.run([wine.tool("wintool.exe"), "command", str(history["hwnd"]), str(DELETE_THIS_AND_OLDER)]
                    ).returncode == 0
    wait_until(lambda: backup_rows(notifier.database) < runs * RUN_ROWS, 120, "the deletion's first rows' end",
               interval=0.05)
    windows_gone, ended = close_and_time(wine, notifier, window, history, what)
    if what == "history_closed":
        # The overview is back and answers; the notifier's own end follows.
        wine.wait_for_window(lambda w: w["hwnd"] == window["hwnd"], 30, "the overview again")
        notifier.stop()
    assert notifier.process.returncode is not None
    broken, whole = runs_whole_or_gone(notifier.database)
    assert not broken, f"{len(broken)} runs neither whole nor gone, e.g. {sorted(broken.items())[:5]}"
    # Stopped half-way: some runs went, some are still there.
    assert 0 < whole < runs, whole
    assert windows_gone < WINDOWS_GONE_S and (ended is None or ended < PROGRAM_ENDED_S), (
        f"{what}: windows gone after {windows_gone:.1f} s, program ended after {ended} s")

    thread, result = wine.run_in_background([wine.tool("historywindow.exe"), "backup"], timeout=300)
    shown = wine.wait_for_window(lambda w: w["title"] == "History" and len(history_lines(w)[0]) == whole, 120,
                                 "the runs that are left")
    assert not [line for line in history_lines(shown)[0] if line.startswith("❎")], history_lines(shown)[0]
    assert wine.run([wine.tool("wintool.exe"), "close", str(shown["hwnd"])]).returncode == 0
    thread.join(timeout=120)


@pytest.mark.parametrize("what", ["history_closed", "notifier_closed"])
def test_a_close_during_a_long_history_read_lets_the_windows_go_at_once(wine, notifier, what):
    """The history of a job on an old log of a million rows, read piece by piece without the
    index: closed while the read goes on, the windows go within a second or so and the program
    ends within a few."""
    write_log(notifier, 1_000_000, indexed=False)
    notifier.configure("backup")
    window = notifier.start("/show")
    wine.press(window, "Display Log")
    # The newest runs are listed while the older part of the log is still being read.
    history = wine.wait_for_window(lambda w: w["title"] == "History" and history_lines(w)[0], 120,
                                   "the first runs")
    count = next(c["text"] for c in history["controls"] if c["class"] == "msctls_statusbar32")
    assert not count, f"the read ended before the close: {count}"
    windows_gone, ended = close_and_time(wine, notifier, window, history, what)
    if what == "history_closed":
        wine.wait_for_window(lambda w: w["hwnd"] == window["hwnd"], 30, "the overview again")
        started = time.monotonic()
        notifier.stop()
        ended = time.monotonic() - started
    assert windows_gone < WINDOWS_GONE_S and ended < PROGRAM_ENDED_S, (
        f"{what}: windows gone after {windows_gone:.1f} s, program ended after {ended:.1f} s")
    assert notifier.process.returncode == 0
