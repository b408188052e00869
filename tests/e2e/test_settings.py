"""The launcher reads or creates .settings at start and writes it back at its end, also when
the command line is rejected; a broken or unwritable .settings is reported and kept."""
import os

import pytest

# A rejected command line: the launcher shows the rule and ends without a window.
REJECTED = ["/monitor"]
REJECTED_MESSAGE = "The monitoring function needs a password, none given"


@pytest.fixture(scope="module")
def default_editor(wine):
    """Where the path search of Windows finds notepad.exe, as cmd sees it."""
    result = wine.run(["cmd", "/c", "for %i in (notepad.exe) do @echo %~$PATH:i"])
    path = result.stdout.decode("utf-8", "replace").strip()
    assert path.lower().endswith("notepad.exe"), path
    return path


def settings_text(editor, delay=0, log=True, tray=False, dark=False, minimized=False, webhook="", positions=""):
    flag = lambda value: "true" if value else "false"
    return (f"---\ndefault_post_exit_delay: {delay}\ndefault_script: kopia snapshot create .\n"
            f"log_enabled: {flag(log)}\ntray_message_disabled: {flag(tray)}\ndefault_editor: {editor}\n"
            f"dark_mode: {flag(dark)}\nshow_batch_minimized: {flag(minimized)}\n"
            f"webhook:{' ' + webhook if webhook else ''}\n{positions}...\n").encode()


def answer(wine, process, captions):
    """Answers the message boxes with the given captions in order and returns their texts."""
    texts = []
    try:
        for caption in captions:
            box = wine.wait_for_message_box(title=caption)
            texts.append(wine.message_text(box))
            wine.press(box, "OK")
        assert process.wait(timeout=30) == 0
    finally:
        if process.poll() is None:
            process.kill()
    return texts


def test_first_start_creates_the_default_settings_and_the_log_folder(wine, quorvel_dir, default_editor, tmp_path):
    process = wine.start([wine.program("Quorvel.exe"), *REJECTED])
    box = wine.wait_for_message_box(title="Quorvel")
    assert (quorvel_dir / ".settings").read_bytes() == settings_text(default_editor)  # written at start
    wine.screenshot(tmp_path / "first-start.png")
    wine.press(box, "OK")
    assert process.wait(timeout=30) == 0
    assert (quorvel_dir / ".settings").read_bytes() == settings_text(default_editor)
    assert (quorvel_dir / "Protocols").is_dir()
    assert not list(quorvel_dir.rglob("log.db3"))
    assert sorted(p.name for p in quorvel_dir.iterdir()) == [".settings", "Protocols"]


def test_unusual_values_are_rewritten_by_the_rules_of_the_file(wine, quorvel_dir, default_editor):
    quorvel_dir.mkdir(parents=True)
    (quorvel_dir / ".settings").write_bytes(
        b"default_post_exit_delay: 4294967297\nlog_enabled: yes\ndark_mode: yes\n"
        b"tray_message_disabled: TRUE\nunknown_key: something\ndefault_editor: C:\\nowhere\\editor.exe\n"
        b"webhook: http://127.0.0.1/hook\ncontrol_pos:\n  Quorvel.AppConfigForm: 120,80,900,600,Normal\n")
    process = wine.start([wine.program("Quorvel.exe"), *REJECTED])
    assert answer(wine, process, ["Quorvel"]) == [REJECTED_MESSAGE]
    assert (quorvel_dir / ".settings").read_bytes() == settings_text(
        default_editor, delay=1, log=True, tray=True, dark=False, webhook="http://127.0.0.1/hook",
        positions="control_pos:\n  Quorvel.AppConfigForm: 120,80,900,600,Normal\n")
    assert (quorvel_dir / "Protocols").is_dir()


@pytest.mark.parametrize("broken", [
    b"default_post_exit_delay: [1,\nlog_enabled: false\n",
    b"# only a comment\n",
    b"dark_mode: \xff\xfe\n",
], ids=["not-yaml", "no-document", "not-utf8"])
def test_a_broken_settings_file_is_reported_and_survives(wine, quorvel_dir, broken, tmp_path):
    quorvel_dir.mkdir(parents=True)
    (quorvel_dir / ".settings").write_bytes(broken)
    process = wine.start([wine.program("Quorvel.exe"), *REJECTED])
    box = wine.wait_for_message_box(title="Error!")
    text = wine.message_text(box)
    wine.screenshot(tmp_path / "broken-settings.png")
    wine.press(box, "OK")
    assert answer(wine, process, ["Quorvel"]) == [REJECTED_MESSAGE]
    assert wine.windows_path(quorvel_dir / ".settings").lower() in text.lower()
    assert (quorvel_dir / ".settings").read_bytes() == broken


def test_a_default_delay_the_countdown_cannot_hold_is_told_naming_the_settings_file(wine, quorvel_dir, default_editor):
    quorvel_dir.mkdir(parents=True)
    (quorvel_dir / ".settings").write_bytes(settings_text(default_editor, delay=214748365))
    process = wine.start([wine.program("Quorvel.exe"), *REJECTED])
    error, message = answer(wine, process, ["Error!", "Quorvel"])
    assert message == REJECTED_MESSAGE
    assert error == (f'The settings file "{wine.windows_path(quorvel_dir / ".settings")}" holds a value out of '
                     'range:\nThe configuration variable "default_post_exit_delay" must not be greater than '
                     '214748364.\n\nThe program uses the longest delay the countdown holds instead: 214748364 '
                     'seconds.'), error
    assert (quorvel_dir / ".settings").read_bytes() == settings_text(default_editor, delay=214748364)


def test_a_settings_file_that_cannot_be_replaced_is_reported_at_the_end_and_kept(wine, quorvel_dir):
    quorvel_dir.mkdir(parents=True)
    settings = quorvel_dir / ".settings"
    settings.write_bytes(b"dark_mode: true\n")
    os.chmod(settings, 0o444)  # read-only for Windows
    try:
        process = wine.start([wine.program("Quorvel.exe"), *REJECTED])
        message, error = answer(wine, process, ["Quorvel", "Error!"])
        assert message == REJECTED_MESSAGE
        assert wine.windows_path(settings).lower() in error.lower()
        assert settings.read_bytes() == b"dark_mode: true\n"
        assert sorted(p.name for p in quorvel_dir.iterdir()) == [".settings", "Protocols"]
    finally:
        os.chmod(settings, 0o644)


def test_a_settings_file_held_open_by_another_program_is_reported_with_the_sharing_violation(wine, quorvel_dir):
    """The message names the real Windows error (32), not one that making the message left."""
    quorvel_dir.mkdir(parents=True)
    settings = quorvel_dir / ".settings"
    settings.write_bytes(b"dark_mode: true\n")
    holder = wine.hold(settings)
    try:
        process = wine.start([wine.program("Quorvel.exe"), *REJECTED])
        error, message = answer(wine, process, ["Error!", "Quorvel"])
    finally:
        holder.kill()
        holder.wait(timeout=30)
    assert message == REJECTED_MESSAGE
    assert wine.windows_path(settings).lower() in error.lower()
    assert "(0x00000020)" in error, error
    assert settings.read_bytes() == b"dark_mode: true\n"
