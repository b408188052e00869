"""The notifier with broken input, the real Dirrow.exe: a configuration file that cannot be read
or names no file, and log rows that cannot be read, cost only themselves. The other tiles, the
problem count and the history window work on, and no message quotes a huge value."""
import datetime
import sqlite3

import pytest

from notifier import history_lines
from wine_session import wait_until

# The table as another writer may have made it: the same columns, without NOT NULL.
LAX_TABLE = ("CREATE TABLE LogEntry(ID INT,ParentId BIGINT,Identifier NVARCHAR(255),EventId INT,"
             "StartTime DATETIME,EventData TEXT,ErrorCode BIGINT,VersionID INT,PRIMARY KEY (ID));")
HUGE = 10 << 20


def stamp(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + f"{moment.microsecond // 1000:03d}"


def message_boxes(wine):
    return [w for w in wine.windows() if w["class"] == "#32770"]


def texts(window):
    return [c["text"] for c in window["controls"]]


@pytest.mark.parametrize("bad", ["..", "con", "NUL", ""])
def test_a_file_that_names_no_configuration_costs_only_its_own_tile(wine, notifier, bad, tmp_path):
    notifier.create_database()
    notifier.configure("nightly")
    (notifier.quorvel_dir / f"{bad}.yaml").write_text("exeFile: x\n")
    window = notifier.start()
    shown = texts(window)
    # Both tiles are built: the good one as it is, the bad one marked and without a message box.
    assert shown.count("Execute now") == 2
    assert "nightly" in shown and "OK" in shown and "ERROR" in shown
    assert not message_boxes(wine)
    # The bad tile cannot run a script, and skips only under a name the log can take.
    assert sorted(b["enabled"] for b in notifier.buttons("Execute now")) == [False, True]
    assert sorted(b["enabled"] for b in notifier.buttons("Skip execution")) == [bad != "", True]
    wine.screenshot(tmp_path / "overview.png")
    notifier.stop()


def test_a_file_that_is_not_yaml_costs_only_its_own_tile(wine, notifier):
    notifier.create_database()
    notifier.configure("nightly")
    (notifier.quorvel_dir / "broken.yaml").write_bytes(b"exeFile: [unclosed\n\x00\xff")
    notifier.process = wine.start([wine.program("Dirrow.exe")])
    # The file is told about once, by name, although the count and its tile both read it.
    box = wine.wait_for_message_box(title="Error!", timeout=60)
    assert "broken.yaml" in wine.message_text(box)
    wine.press(box, "OK")
    shown = texts(notifier.window())
    assert not message_boxes(wine)
    assert shown.count("Execute now") == 2
    assert "nightly" in shown and "broken" in shown and "ERROR" in shown
    notifier.stop()


def test_log_rows_that_cannot_be_read_are_left_out_of_tiles_and_history(wine, notifier, tmp_path):
    now = datetime.datetime.now()
    newest = now - datetime.timedelta(hours=25, minutes=30)
    older = now - datetime.timedelta(days=3)
    big = 2 ** 40
    rows = [
        # A finished run with ordinary IDs.
        (1, 0, "nightly", 1, stamp(older), '["C:\\\\Tools\\\\tool.exe"]', 0),
        (2, 1, "nightly", 2, stamp(older), '["60"]', 0),
        (3, 1, "nightly", 4, stamp(older), "[]", 0),
        (4, 1, "nightly", 5, stamp(older), "[]", 0),
        # A skip whose ID is the first run's ID plus 2^32: read as 32 bits, the two would be one.
        (2 ** 32 + 1, 0, "nightly", 7, stamp(older + datetime.timedelta(days=1)), "Skipped by user", 0),
        # The newest run: 64-bit IDs and a huge program path.
        (big, 0, "nightly", 1, stamp(newest - datetime.timedelta(seconds=60)), '["' + "y" * HUGE + '"]', 0),
        (big + 1, big, "nightly", 2, stamp(newest - datetime.timedelta(seconds=30)), '["30"]', 0),
        (big + 2, big, "nightly", 4, stamp(newest - datetime.timedelta(seconds=29)), "[]", 0),
        (big + 3, big, "nightly", 5, stamp(newest), "[]", 0),
        # Rows nobody can read: another date format, empty, NULL, a huge text with a date in front.
        (10, 0, "nightly", 5, "31.12.2024 10:00", "[]", 0),
        (11, 0, "nightly", 7, "", "Skipped by user", 0),
        (12, 0, "nightly", 7, None, "Skipped by user", 0),
        (13, 0, "nightly", 5, stamp(now) + "x" * HUGE, "[]", 0),
    ]
    notifier.database.parent.mkdir(parents=True, exist_ok=True)
    with sqlite3.connect(notifier.database) as db:
        db.execute(LAX_TABLE)
        db.executemany("INSERT INTO LogEntry VALUES(?,?,?,?,?,?,?,0)", rows)
    db.close()
    notifier.configure("nightly")
    window = notifier.start("/show")
    shown = texts(window)
    # The last run is the newest readable one, not "never" and not a bad row's "now".
    assert "1 days, 1 hours" in shown and "OK" in shown
    assert not message_boxes(wine)

    wine.press(window, "Display Log")
    history = wine.wait_for_window(
        lambda w: w["title"] == "History" and any(t.startswith("Script started at") for t in history_lines(w)[1]),
        60, "the history window")
    assert "Log for application nightly" in texts(history)
    details = history_lines(history)[1]
    started = next(i for i, t in enumerate(details) if t.startswith("Application started at"))
    # The huge path is cut to what a line can hold.
    assert details[started + 1].startswith("  yyyy") and len(details[started + 1]) <= 1001
    assert "after 30 seconds" in details[started + 2]
    assert details[started + 4].startswith("✅ Action finished at") and "(took 29 seconds)" in details[started + 4]
    left, top, right, bottom = history["rect"]
    assert right - left >= 906 and right - left < 2000
    wine.screenshot(tmp_path / "history.png")
    assert wine.run([wine.tool("wintool.exe"), "close", str(history["hwnd"])]).returncode == 0
    wait_until(lambda: not any(w["title"] == "History" for w in wine.windows()) or None, 30, "the history closed")
    notifier.stop()
