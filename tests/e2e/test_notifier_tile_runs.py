"""A tile's runs and skips with the real Dirrow.exe: every run keeps all its rows whatever is
pressed meanwhile, rows that missed their wait for another program's lock reach the log once the
lock has gone, and the window never waits for the log."""
import sqlite3
import time

import pytest

from log_database import TABLE, held_lock
from notifier import ping
from wine_session import wait_until

# Longer than a row's wait for the file (ten seconds), so that the rows miss it.
LOCK_SECONDS = 15


def log_rows(notifier):
    with sqlite3.connect(notifier.database) as db:
        return db.execute("SELECT ID, ParentId, EventId, EventData FROM LogEntry ORDER BY ID").fetchall()


def runs(rows):
    """Each run's event ids by its start row, in order, and the rows that belong to no run."""
    by_start = {row[0]: [] for row in rows if row[2] == 1 and row[1] == 0}
    alone = []
    for row in rows:
        if row[1] in by_start:
            by_start[row[1]].append(row[2])
        elif row[2] != 1:
            alone.append(row[2])
    return list(by_start.values()), alone


def waiting_script(wine, notifier):
    """A script that runs until the test creates go.txt in its folder."""
    pause = f'"{wine.windows_path(notifier.program)}" 200'
    return "\r".join([":wait", "if exist go.txt goto done", pause, "goto wait", ":done"])


def press(wine, notifier, button):
    wine.press(notifier.window(), button)


def started_runs(notifier, count):
    return lambda: [r[2] for r in log_rows(notifier)].count(4) == count or None


@pytest.mark.parametrize("presses", [
    # A double click on "Execute now", then "Skip execution" while both runs go on.
    ["Execute now", "Execute now", "Skip execution"],
    ["Execute now", "Skip execution", "Execute now"],
])
def test_every_manual_run_keeps_all_its_rows_whatever_is_pressed_meanwhile(wine, notifier, presses):
    notifier.create_database()
    script_dir = notifier.configure("nightly", script=waiting_script(wine, notifier))
    notifier.start()
    executed = 0
    for button in presses:
        press(wine, notifier, button)
        if button == "Execute now":
            executed += 1
        elif button == "Skip execution":
            # The runs started before it have begun their scripts; the skip is in the log.
            wait_until(started_runs(notifier, executed), 60, f"{executed} scripts started")
            wait_until(lambda: 7 in [r[2] for r in log_rows(notifier)] or None, 60, "the skip row")
    wait_until(started_runs(notifier, executed), 60, f"{executed} scripts started")
    (script_dir / "go.txt").write_text("")
    wait_until(lambda: [r[2] for r in log_rows(notifier)].count(5) == executed or None, 60, "every run's end")
    rows = log_rows(notifier)
    # Row 5 comes only from a script that ended well.
    assert runs(rows) == ([[4, 5]] * executed, [7]), rows
    assert not (notifier.quorvel_dir / "bugreport.txt").exists()
    notifier.stop()
    assert notifier.process.returncode == 0


def test_rows_that_missed_their_wait_reach_the_log_once_the_lock_has_gone(wine, notifier):
    notifier.create_database()
    script_dir = notifier.configure("nightly")
    notifier.start()
    with held_lock(notifier.database) as holder:
        press(wine, notifier, "Execute now")
        pressed = time.monotonic()
        wait_until(lambda: (script_dir / "out.txt").exists(), 60, "the script's end")
        # Held past the rows' wait: they are kept, not written and not lost.
        time.sleep(max(0.0, LOCK_SECONDS - (time.monotonic() - pressed)))
        assert holder.execute("SELECT COUNT(*) FROM LogEntry").fetchone() == (0,)
    # Nothing else happens: no press, no close; the kept rows are written by themselves.
    wait_until(lambda: len(log_rows(notifier)) == 3 or None, 10, "the run's rows after the lock")
    assert runs(log_rows(notifier)) == ([[4, 5]], [])
    assert not any(w["class"] == "#32770" for w in wine.windows())
    notifier.stop()
    assert notifier.process.returncode == 0


@pytest.mark.parametrize("lock", ["exclusive", "reserved", "reader"])
def test_a_skip_under_another_programs_lock_keeps_the_window_answering_and_reaches_the_log(wine, notifier, lock):
    notifier.create_database([(1, "nightly", 5, "2020-01-01 10:00:00")])
    notifier.configure("nightly")
    window = notifier.start()
    with held_lock(notifier.database, lock) as holder:
        wine.press(window, "Skip execution")
        pressed = time.monotonic()
        answers = []
        while time.monotonic() - pressed < LOCK_SECONDS:
            answers.append(ping(wine, window["hwnd"]))
        print(f"longest answer: {max(answers)} ms of {len(answers)}")
        assert max(answers) < 1000, answers
        # The skip's own time is known: the tile shows it at once.
        assert notifier.buttons("0 days, 0 hours")
        assert holder.execute("SELECT EventId FROM LogEntry").fetchall() == [(5,)]
    wait_until(lambda: len(log_rows(notifier)) == 2 or None, 10, "the skip row after the lock")
    assert log_rows(notifier)[1][1:] == (0, 7, "Skipped by user")
    assert not any(w["class"] == "#32770" for w in wine.windows())
    notifier.stop()
    assert notifier.process.returncode == 0


def write_old_log(database, rows):
    """`rows` rows of other jobs and no index, as an old launcher left the log; written by SQL in
    one statement, which takes seconds."""
    database.parent.mkdir(parents=True, exist_ok=True)
    with sqlite3.connect(database) as db:
        db.execute(TABLE)
        db.execute("INSERT INTO LogEntry VALUES(1,0,'nightly',5,'2020-01-01 10:00:00','[]',0,0)")
        db.execute("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO LogEntry SELECT i, 0, 'job-' || (i % 200), 7, '2024-01-01 10:00:00', "
                   "'Skipped by user', 0, 0 FROM n", (rows,))
    db.close()


def test_a_skip_on_a_big_log_without_indexes_keeps_the_window_answering(wine, notifier):
    write_old_log(notifier.database, 2_000_000)
    notifier.configure("nightly")
    # Another program writes while the notifier starts, so that it cannot add the indexes: the
    # log stays one that is read as a whole.
    with held_lock(notifier.database, "reserved"):
        window = notifier.start()
    wine.press(window, "Skip execution")
    pressed = time.monotonic()
    answers = []
    while time.monotonic() - pressed < 10:
        answers.append(ping(wine, window["hwnd"]))
    print(f"longest answer: {max(answers)} ms of {len(answers)}")
    assert max(answers) < 1000, answers
    assert notifier.buttons("0 days, 0 hours")
    wait_until(lambda: events_of(notifier, "nightly") == [5, 7] or None, 30, "the skip row")
    notifier.stop()
    assert notifier.process.returncode == 0


def events_of(notifier, identifier):
    with sqlite3.connect(notifier.database) as db:
        return [r[0] for r in db.execute("SELECT EventId FROM LogEntry WHERE Identifier = ? ORDER BY ID",
                                         (identifier,))]
