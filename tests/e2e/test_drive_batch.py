"""A plugged-in drive's batch: the drive file at its root is checked, the user is asked where
the file wants it, the script runs from the drive and the user is reminded to eject it."""
import pytest

from plugged_drive import DRIVE_FILE, EJECT, LETTER

QUESTION = "A drive has been inserted and recognized. Would you like to start the batch now?"
PERCENT_PAIR = ("The script name under \u201cthen.execute\u201d holds two \u201c%\u201d signs: the command interpreter would "
                "put the value of a variable in place of the text between them. The batch is not executed.")
WRONG_LETTER = "The drive was mounted under an incorrect drive letter. The batch is not executed."


def arrive(wine, drive, password="/password:Abc123", letter=LETTER, confirm="false", exit_code=0, lang=None):
    (drive / ".quorvel.yaml").write_text(DRIVE_FILE.format(letter=letter, confirm=confirm), encoding="utf-8")
    env = dict(wine.env, EXIT_CODE=str(exit_code), LANG=lang or wine.env["LANG"])
    args = [wine.tool("drivebatch.exe"), *([password] if password else []), LETTER]
    return wine.start(args, env=env)


def answer(wine, process, title, button="OK"):
    try:
        box = wine.wait_for_message_box(title=title)
    except Exception:
        process.kill()
        raise
    text = wine.message_text(box)
    wine.press(box, button)
    return text


def test_confirmed_batch_runs_in_the_drive_root_and_reminds_to_eject(wine, drive, tmp_path):
    process = arrive(wine, drive, confirm="true")
    assert answer(wine, process, "Confirm", "Yes") == QUESTION
    box = wine.wait_for_message_box(title="Batch finished")
    wine.screenshot(tmp_path / "eject-reminder.png")
    assert wine.message_text(box) == EJECT
    assert (drive / "where.txt").read_bytes() == f"{LETTER}:\\\r\n".encode()
    wine.press(box, "OK")
    assert process.wait(timeout=30) == 0


def test_answer_no_runs_nothing(wine, drive):
    process = arrive(wine, drive, confirm="TRUE")
    assert answer(wine, process, "Confirm", "No") == QUESTION
    assert process.wait(timeout=30) == 0
    assert not (drive / "where.txt").exists()


# The catalogue has no entry for the dialog's caption nor one that matches its template, so the
# error dialog reads the same in German.
@pytest.mark.parametrize("lang", ["en_US.UTF-8", "de_DE.UTF-8"])
def test_failing_script_shows_its_exit_code_as_a_windows_error(wine, drive, lang):
    process = arrive(wine, drive, exit_code=2, lang=lang)
    text = answer(wine, process, "Error")
    first_line, _, system_text = text.partition("\n\r")
    assert first_line == "Error Code 0x" + " " * 15 + "2:"
    assert system_text.strip()
    assert process.wait(timeout=30) == 0


def test_wrong_drive_letter_is_refused_with_its_message(wine, drive):
    process = arrive(wine, drive, letter="E")
    assert answer(wine, process, "Quorvel") == WRONG_LETTER
    assert process.wait(timeout=30) == 0
    assert not (drive / "where.txt").exists()


@pytest.mark.parametrize("password", [None, "/password:abc123"], ids=["no-switch", "other-case"])
def test_other_password_is_refused_without_a_word(wine, drive, password):
    process = arrive(wine, drive, password=password)
    assert process.wait(timeout=60) == 0
    assert not [w for w in wine.windows() if w["class"] == "#32770"]
    assert not (drive / "where.txt").exists()


# Names that pass every check of the drive file and that the interpreter splits or reads as
# syntax unless the whole command is quoted once more.
# "^" and a single "%" are literal there too ("&" as well on Windows; Wine's interpreter splits at it).
@pytest.mark.parametrize("script", ["s\\a,b;c=d.cmd", "my scripts\\run (1).cmd", "a^b.cmd", "100%.cmd"],
                         ids=["separators", "brackets", "caret", "single-percent"])
def test_a_script_name_with_separators_or_brackets_runs(wine, drive, script):
    (drive / script.replace("\\", "/")).parent.mkdir(parents=True, exist_ok=True)
    (drive / script.replace("\\", "/")).write_bytes(b"cd > where.txt\r\n")
    drive_file = DRIVE_FILE.format(letter=LETTER, confirm="false").replace("my scripts\\run me.cmd", script)
    (drive / ".quorvel.yaml").write_text(drive_file, encoding="utf-8")
    process = wine.start([wine.tool("drivebatch.exe"), "/password:Abc123", LETTER])
    assert answer(wine, process, "Batch finished") == EJECT
    assert process.wait(timeout=30) == 0
    assert (drive / "where.txt").read_bytes() == f"{LETTER}:\\\r\n".encode()


def test_a_script_name_with_a_percent_pair_is_refused_with_its_reason(wine, drive, tmp_path):
    (drive / "%OS%.cmd").write_bytes(b"cd > where.txt\r\n")
    drive_file = DRIVE_FILE.format(letter=LETTER, confirm="false").replace("my scripts\\run me.cmd", "'%OS%.cmd'")
    (drive / ".quorvel.yaml").write_text(drive_file, encoding="utf-8")
    process = wine.start([wine.tool("drivebatch.exe"), "/password:Abc123", LETTER])
    wine.wait_for_message_box(title="Quorvel")
    wine.screenshot(tmp_path / "percent-pair.png")
    assert answer(wine, process, "Quorvel") == PERCENT_PAIR
    assert process.wait(timeout=30) == 0
    assert not (drive / "where.txt").exists()
