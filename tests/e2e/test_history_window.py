"""The run-history window on a desktop: the runs of one configuration, oldest first and marked,
the newest selected with its events, and the window closing back to its caller."""
import sqlite3
import subprocess
import threading

import pytest

from log_database import TABLE
from notifier import DELETE_THIS_AND_OLDER, DETAIL_LIST, RUN_LIST, history_lines
from wine_session import output_when_done

ROWS = [
    (1, 0, "backup", 1, "2024-05-06 07:00:00.000", '["C:\\\\Tools\\\\backup.exe"]', 0),
    (2, 1, "backup", 2, "2024-05-06 07:01:00.000", '["60"]', 0),
    (3, 1, "backup", 4, "2024-05-06 07:01:05.000", "[]", 0),
    (4, 1, "backup", 5, "2024-05-06 07:03:05.000", "[]", 0),
    (5, 0, "backup", 7, "2024-05-07 09:30:00.000", "Skipped by user", 0),
    (6, 0, "other", 1, "2024-05-07 10:00:00.000", "[]", 0),
    (7, 0, "backup", 1, "2024-05-08 07:00:00.000", '["C:\\\\Tools\\\\backup.exe"]', 0),
    (8, 7, "backup", 2, "2024-05-08 07:00:30.000", '["30"]', 0),
    (9, 7, "backup", 4, "2024-05-08 07:00:31.000", "[]", 0),
    (10, 7, "backup", 3, "2024-05-08 07:00:40.000", "[]", 5),
]


def ping(wine, hwnd):
    """Milliseconds until the window answered a sent message."""
    result = wine.run([wine.tool("wintool.exe"), "ping", str(hwnd)], timeout=60)
    assert result.returncode == 0
    return int(result.stdout)


def write_log(quorvel_dir, rows, log_folder="Protocols"):
    """Settings with the log on, and a log.db3 of these rows in the log folder (its name is
    translated); returns the database's path."""
    quorvel_dir.mkdir(parents=True, exist_ok=True)
    (quorvel_dir / ".settings").write_bytes(b"log_enabled: true\n")
    database = quorvel_dir / log_folder / "log.db3"
    database.parent.mkdir(parents=True)
    with sqlite3.connect(database) as connection:
        connection.execute(TABLE)
        connection.executemany("INSERT INTO LogEntry VALUES(?,?,?,?,?,?,?,0)", rows)
    connection.close()
    return database


def test_the_window_shows_the_runs_and_the_newest_with_its_events(wine, quorvel_dir, tmp_path):
    database = write_log(quorvel_dir, ROWS)

    thread, result = wine.run_in_background([wine.tool("historywindow.exe"), "backup"], timeout=120)
    window = wine.wait_for_window(
        lambda w: w["title"] == "History" and any(t.startswith("Script started at") for t in history_lines(w)[1]),
        what="the history window")
    left, top, right, bottom = window["rect"]
    assert right - left >= 906
    texts = [c["text"] for c in window["controls"]]
    assert "Log for application backup" in texts
    details = history_lines(window)[1]
    started = next(i for i, t in enumerate(details) if t.startswith("Application started at"))
    assert details[started + 1] == "  C:\\Tools\\backup.exe"
    assert details[started + 2].startswith("Application successfully ended at") and "after 30 seconds" in details[
        started + 2]
    assert details[started + 3].startswith("Script started at")
    assert details[started + 4] == "Application ended with error after 40 seconds"
    assert details[started + 5].startswith("❎ A windows error occured: ") and details[started + 5].endswith("(5)")
    wine.screenshot(tmp_path / "history.png")

    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    assert "closed" in output_when_done(thread, result)
    # Showing the history changes nothing in the log.
    with sqlite3.connect(database) as connection:
        assert connection.execute("SELECT COUNT(*) FROM LogEntry").fetchone()[0] == len(ROWS)
    connection.close()


def test_a_run_with_thousands_of_rows_shows_at_once_with_the_rows_left_out_counted(wine, quorvel_dir, tmp_path):
    rows = 3000
    write_log(quorvel_dir, [(1, 0, "backup", 1, "2024-05-06 07:00:00.000", "[]", 0)] + [
        (2 + n, 1, "backup", 2, "2024-05-06 07:01:00.000", '["60"]', 0) for n in range(rows)])

    thread, result = wine.run_in_background([wine.tool("historywindow.exe"), "backup"], timeout=120)
    window = wine.wait_for_window(lambda w: w["title"] == "History" and history_lines(w)[1], 30, "the history window")
    details = history_lines(window)[1]
    # The start line, the first thousand rows, and a line that counts the rest.
    assert details[0].startswith("Application started at")
    assert len(details) == 1 + 1000 + 1
    assert all(line.startswith("Application successfully ended at") for line in details[1:-1])
    assert details[-1] == f"{rows - 1000} more rows of this run are not shown"
    wine.screenshot(tmp_path / "history.png")
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    assert "closed" in output_when_done(thread, result)


@pytest.mark.parametrize("lang, log_folder, left_out, line", [
    ("en_US.UTF-8", "Protocols", 1, "1 more row of this run is not shown"),
    ("de_DE.UTF-8", "Protokolle", 1, "1 weitere Zeile dieses Laufs wird nicht angezeigt"),
    ("de_DE.UTF-8", "Protokolle", 2, "2 weitere Zeilen dieses Laufs werden nicht angezeigt"),
])
def test_the_rows_left_out_are_counted_in_the_singular_or_the_plural(wine, quorvel_dir, lang, log_folder, left_out,
                                                                     line):
    write_log(quorvel_dir, [(1, 0, "backup", 1, "2024-05-06 07:00:00.000", "[]", 0)] + [
        (2 + n, 1, "backup", 2, "2024-05-06 07:01:00.000", '["60"]', 0) for n in range(1000 + left_out)],
        log_folder)
    thread, result = wine.run_in_background([wine.tool("historywindow.exe"), "backup"], timeout=120,
                                            env=dict(wine.env, LANG=lang))
    window = wine.wait_for_window(lambda w: w["class"] == "Dirrow.LogForm" and history_lines(w)[1]
                                  and len(history_lines(w)[1]) == 1 + 1000 + 1, 30, "the history window")
    assert history_lines(window)[1][-1] == line
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    assert "closed" in output_when_done(thread, result)


def test_the_window_shrinks_no_further_than_its_controls_stay_apart(wine, quorvel_dir, tmp_path):
    write_log(quorvel_dir, ROWS)
    thread, result = wine.run_in_background([wine.tool("historywindow.exe"), "backup"], timeout=120)
    window = wine.wait_for_window(lambda w: w["title"] == "History" and history_lines(w)[1], 30, "the history window")
    left, top = window["rect"][:2]
    assert wine.run([wine.tool("wintool.exe"), "move", str(window["hwnd"]), str(left), str(top), "100",
                     "80"]).returncode == 0
    wine.run([wine.tool("wintool.exe"), "ping", str(window["hwnd"])])
    shown = next(w for w in wine.windows() if w["hwnd"] == window["hwnd"])
    rects = {c["class"]: c["rect"] for c in shown["controls"]}
    title = next(c["rect"] for c in shown["controls"] if c["text"] == "Log for application backup")
    runs, details = (next(c["rect"] for c in shown["controls"] if c["id"] == i) for i in (RUN_LIST, DETAIL_LIST))
    status = rects["msctls_statusbar32"]
    # The title above both lists, the lists side by side with room to show lines, the bar below.
    assert title[3] <= runs[1] and runs[2] <= details[0] < details[2] and runs[3] <= status[1], (title, runs, status)
    assert runs[3] - runs[1] >= 5 * 19 and details[2] - details[0] >= 200, (runs, details)
    wine.screenshot(tmp_path / "history-smallest.png")
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    assert "closed" in output_when_done(thread, result)


def test_a_deletion_on_a_large_old_log_leaves_a_launcher_every_row_and_the_window_answering(wine, quorvel_dir):
    """"This and older" on a log of a million rows without the notifier's indexes, whose runs'
    rows lie all over the file, while another program holds the file for its first seconds: a
    launcher writing beside the deletion keeps every row, the window answers meanwhile, and exactly
    the runs' rows go."""
    rows = 1_000_000
    # The old run first, so that each row's ID is its row id, as the programs write them.
    database = write_log(quorvel_dir, [(1, 0, "backup", 1, "2024-05-06 06:00:00.000", "[]", 0)])
    with sqlite3.connect(database) as connection:
        # Other jobs' skipped runs; every thousandth row is one of the old run's rows (run 1).
        connection.execute(
            "WITH RECURSIVE n(id) AS (SELECT 2 UNION ALL SELECT id + 1 FROM n WHERE id < ?) "
            "INSERT INTO LogEntry SELECT id, CASE WHEN id % 1000 = 0 THEN 1 ELSE 0 END, "
            "CASE WHEN id % 1000 = 0 THEN 'backup' ELSE 'job-' || (id % 200) END, "
            "CASE WHEN id % 1000 = 0 THEN 2 ELSE 7 END, '2024-05-06 07:00:00.000', '[]', 0, 0 FROM n", (rows,))
        connection.executemany("INSERT INTO LogEntry VALUES(?,?,?,?,?,?,?,0)", [
            (rows + 1, 0, "backup", 1, "2024-05-07 07:00:00.000", "[]", 0),
            (rows + 2, rows + 1, "backup", 2, "2024-05-07 07:01:00.000", '["60"]', 0)])
        others = connection.execute("SELECT COUNT(*) FROM LogEntry WHERE Identifier <> 'backup'").fetchone()[0]
    connection.close()

    thread, result = wine.run_in_background([wine.tool("historywindow.exe"), "backup"], timeout=600)
    window = wine.wait_for_window(
        lambda w: w["title"] == "History" and len(history_lines(w)[0]) == 2 and history_lines(w)[1], 300,
        "the two runs")
    # "This and older" on the newest run, which is selected; a launcher starts beside it.
    holder = sqlite3.connect(database, isolation_level=None, check_same_thread=False)
    holder.execute("BEGIN EXCLUSIVE")
    released = threading.Timer(3, holder.close)
    released.start()
    assert wine.run([wine.tool("wintool.exe"), "command", str(window["hwnd"]), str(DELETE_THIS_AND_OLDER)]
                    ).returncode == 0
    launcher = subprocess.Popen(["wine", wine.tool("logwriter.exe"), wine.windows_path(database), "300", "launcher-run"],
                                env=wine.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    answers = []

    def backup_rows():
        with sqlite3.connect(database, timeout=30) as reader:
            count = reader.execute("SELECT COUNT(*) FROM LogEntry WHERE Identifier = 'backup'").fetchone()[0]
        reader.close()
        return count

    while backup_rows() or launcher.poll() is None:
        answers.append(ping(wine, window["hwnd"]))
        assert len(answers) < 2000, "the deletion did not end"
    released.join()
    assert launcher.wait(timeout=60) == 0, launcher.stderr.read()
    assert max(answers) < 1000, answers
    with sqlite3.connect(database) as connection:
        assert connection.execute("SELECT COUNT(*) FROM LogEntry WHERE Identifier = 'launcher-run'").fetchone()[0] == 300
        assert connection.execute("SELECT COUNT(*) FROM LogEntry WHERE Identifier NOT IN ('backup', 'launcher-run')"
                                  ).fetchone()[0] == others
    connection.close()
    wine.wait_for_window(lambda w: w["hwnd"] == window["hwnd"] and not history_lines(w)[0], 60, "the emptied list")
    assert wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])]).returncode == 0
    assert "closed" in output_when_done(thread, result)
