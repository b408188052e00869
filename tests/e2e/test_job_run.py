"""One job run from end to end with the launcher's services: the program runs, is waited for,
a countdown may follow, the post-exit script runs; every step lands in log.db3 and at the
webhook, failures show the Windows error dialog and keep the launcher, a skipped script and a
refused program end it."""
import json

import pytest

from wine_session import VK_ESCAPE, bounded_observation, wait_until

COUNTDOWN = "Delayed script execution"
UNSIGNED = ('This application "tool.exe" is not digitally signed and will not be executed. '
            'Please set "Allow Unsafe" to true to enable')


@pytest.fixture
def temp_batch_files(wine):
    """The batch files in the user's temporary folder: none may stay after a run."""
    temp = wine.unix_path(wine.expand("%TEMP%"))
    return lambda: sorted(p.name for p in temp.glob("tmp*.cmd"))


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
        # The program has no window to answer: a bounded look once the message is gone.
        wait_until(lambda: not any(w["hwnd"] == box["hwnd"] for w in wine.windows()), 30, "the message to close")
        bounded_observation(lambda: process.poll() is None, 3, "still running")
    finally:
        process.kill()
        process.wait(timeout=30)
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 3, 1)]
    assert job.actions() == ["start", "error=1"]
    assert not (job.script_dir / "out.txt").exists()


def error_dialog(wine, job, tmp_path, name):
    """The Windows error dialog of a failed run: its first line and the system's reason."""
    process = wine.start(job.args("/delay:0"))
    try:
        box = wine.wait_for_message_box(title="Error", timeout=60)
        text = wine.message_text(box)
        wine.screenshot(tmp_path / name)
        wine.press(box, "OK")
    finally:
        process.kill()
        process.wait(timeout=30)
    first_line, _, rest = text.partition("\n\r")
    reason, _, _ = rest.partition("\n\r")
    return first_line, reason


@pytest.mark.parametrize("content", [b"echo not a program\r\n", b"", b"MZ"], ids=["text", "empty", "mz-only"])
def test_a_program_file_that_is_no_image_is_named_in_the_error(wine, job, tmp_path, content):
    job.configure()
    job.program.write_bytes(content)
    first_line, reason = error_dialog(wine, job, tmp_path, "no-image.png")
    assert first_line == "Error Code 0x" + " " * 14 + "C1:"
    assert wine.windows_path(job.program) in reason, reason
    assert "%" not in reason, reason
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 3, 193)]


@pytest.mark.parametrize("status", ["0xC0000005", "0xC0000135"])
def test_a_program_ending_with_an_ntstatus_code_gets_a_reason(wine, job, tmp_path, status):
    job.configure(exit_code=status)
    first_line, reason = error_dialog(wine, job, tmp_path, "ntstatus.png")
    assert first_line == "Error Code 0x" + " " * 8 + status[2:] + ":"
    assert reason.strip() and "%" not in reason, repr(reason)
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 3, int(status, 16))]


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
        wait_until(lambda: temp_batch_files() == before, 30, "the batch file to go")
    finally:
        process.kill()
        process.wait(timeout=30)
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 3, 2)]
    assert job.actions() == ["start", "error=2"]


def test_the_countdown_running_out_starts_the_script(wine, job, tmp_path):
    job.configure(delay=30)
    thread, result = wine.run_in_background(job.args("/delay:2"), timeout=90)
    wine.wait_for_window(lambda w: w["title"] == COUNTDOWN, timeout=60, what="the countdown")
    wine.screenshot(tmp_path / "countdown.png")
    thread.join(timeout=90)
    assert result["done"].returncode == 0
    assert (job.script_dir / "out.txt").read_bytes() == b"done\r\n"
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 4, 0), (4, 1, 5, 0)]
    assert job.actions() == ["start", "end"]


def test_esc_during_the_countdown_skips_the_script_and_ends_the_run(wine, job):
    job.configure(delay=30)
    thread, result = wine.run_in_background(job.args(), timeout=90)
    wine.wait_for_window(lambda w: w["title"] == COUNTDOWN, timeout=60, what="the countdown")
    wine.press_keys(VK_ESCAPE)
    thread.join(timeout=90)
    assert b"terminated" in result["done"].stdout
    assert not (job.script_dir / "out.txt").exists()
    assert job.rows() == [(1, 0, 1, 0), (2, 1, 2, 0), (3, 1, 6, 0), (4, 1, 5, 0)]
    assert job.actions() == ["start", "end"]
