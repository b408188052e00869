"""The notifier reads the settings and the command line, ends at once without a window when
logging is disabled, and otherwise opens its own connection to an existing log database."""
import sqlite3

from log_database import TABLE
from wine_session import wait_until


def write_settings(quorvel_dir, log_enabled):
    quorvel_dir.mkdir(parents=True, exist_ok=True)
    (quorvel_dir / ".settings").write_bytes(f"log_enabled: {'true' if log_enabled else 'false'}\n".encode())


def log_database(quorvel_dir):
    return quorvel_dir / "Protocols" / "log.db3"


def test_with_logging_disabled_it_ends_at_once_after_reading_the_settings(wine, quorvel_dir):
    write_settings(quorvel_dir, log_enabled=False)
    result = wine.run([wine.program("Dirrow.exe"), "/show"], timeout=60)
    assert result.returncode == 0
    # Read at start and written back in full at the end.
    settings = (quorvel_dir / ".settings").read_text(encoding="utf-8")
    assert "log_enabled: false\n" in settings and "dark_mode: false\n" in settings
    assert (quorvel_dir / "Protocols").is_dir()
    assert not log_database(quorvel_dir).exists()


def test_with_logging_enabled_it_opens_the_log_database_and_changes_nothing(wine, quorvel_dir):
    write_settings(quorvel_dir, log_enabled=True)
    log_database(quorvel_dir).parent.mkdir(parents=True)
    with sqlite3.connect(log_database(quorvel_dir)) as connection:
        connection.execute(TABLE)
        connection.execute("INSERT INTO LogEntry VALUES(1,0,'job',1,'2024-05-06 07:08:09','[]',0,0)")
    connection.close()
    before = log_database(quorvel_dir).read_bytes()
    result = wine.run([wine.program("Dirrow.exe")], timeout=60)
    assert result.returncode == 0
    assert log_database(quorvel_dir).read_bytes() == before


def test_a_log_database_that_cannot_be_read_is_reported_and_kept(wine, quorvel_dir, tmp_path):
    write_settings(quorvel_dir, log_enabled=True)
    log_database(quorvel_dir).parent.mkdir(parents=True)
    broken = b"this is no database " * 300
    log_database(quorvel_dir).write_bytes(broken)
    text, exit_code = wine.answer_message_box([wine.program("Dirrow.exe")], title="Dirrow",
                                              screenshot=tmp_path / "broken-database.png")
    assert text.startswith("Log database error: ") and "not a database" in text
    assert exit_code == 0
    assert log_database(quorvel_dir).read_bytes() == broken


def test_an_unreadable_log_is_reported_and_without_show_the_notifier_ends(wine, quorvel_dir, tmp_path):
    """With a configuration to show, both the reload and the data module tell about the file;
    nothing was counted and /show was not given, so no empty window stays open."""
    write_settings(quorvel_dir, log_enabled=True)
    (quorvel_dir / "nightly.yaml").write_text('{"exeFile": "C:\\\\nowhere.exe", "report_enabled": true}\n')
    log_database(quorvel_dir).parent.mkdir(parents=True)
    log_database(quorvel_dir).write_bytes(b"this is no database\n")
    process = wine.start([wine.program("Dirrow.exe")])
    try:
        texts, seen = [], set()

        def next_box_or_end():
            if process.poll() is not None:
                return "ended"
            return next((w for w in wine.windows()
                         if w["class"] == "#32770" and w["title"] == "Dirrow" and w["hwnd"] not in seen), None)

        # Each box told, the program must end by itself: no window was asked for.
        while (box := wait_until(next_box_or_end, 60, "a message box or the end")) != "ended":
            seen.add(box["hwnd"])
            texts.append(wine.message_text(box))
            wine.press(box, "OK")
        assert process.wait(timeout=30) == 0
    finally:
        if process.poll() is None:
            process.kill()
    assert texts and all("not a database" in text for text in texts), texts
