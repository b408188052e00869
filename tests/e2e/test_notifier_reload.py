"""The overview's reload after changes of the configuration folder, with the real Dirrow.exe: a
burst of saves leads to one reload once it has settled, the window answers meanwhile, and a file
caught half written is read again before the user is told."""
import os
import threading
import time

import pytest

from file_reads import FileReads
from wine_session import wait_until

TILES = 60
# How long a broken file stays unwritten before the notifier tells about it.
TELL_QUIET_S = 2


def save(path, text):
    """As an editor saves: the whole text into a new file that then replaces the old one."""
    temporary = path.with_name(path.name + ".new")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


def ping(wine, window):
    """How long the window took to answer a sent message, in seconds."""
    result = wine.run([wine.tool("wintool.exe"), "ping", str(window["hwnd"])], timeout=60)
    assert result.returncode == 0, "the window did not answer within 30 s"
    return int(result.stdout.decode().strip()) / 1000


def shows_error(notifier):
    return "ERROR" in [c["text"] for c in notifier.window()["controls"]]


def one_reload(wine, notifier, window, path, text, reads):
    """Saves the configuration with its program missing and waits for its tile to say so: the
    longest the window kept a message waiting meanwhile (how long one reload takes on this
    machine, as loaded as it is now), and how often that reload read the file."""
    before = reads.count(path.name)
    save(path, text.replace("tool.exe", "missing.exe"))
    answers = []

    def reloaded():
        answers.append(ping(wine, window))
        return shows_error(notifier) or None

    wait_until(reloaded, 60, "the reload")
    return max(answers), reads.count(path.name) - before


def test_a_burst_of_saves_is_one_reload_and_the_window_answers_meanwhile(wine, notifier):
    notifier.create_database()
    for number in range(TILES):
        notifier.configure(f"job {number:02}")
    window = notifier.start()
    wait_until(lambda: len(notifier.buttons("Execute now")) == TILES or None, 60, "every tile")
    path = notifier.quorvel_dir / "job 00.yaml"
    other = notifier.quorvel_dir / "job 01.yaml"
    text = path.read_text(encoding="utf-8")
    with FileReads(path.parent) as reads:
        one_answer, reads_per_reload = one_reload(wine, notifier, window, path, text, reads)
        # A loaded machine makes one reload of so many tiles take seconds; back to back reloads
        # would take several times as long.
        longest_answer = max(3, 2 * one_answer)
        before = reads.count(path.name)

        def burst():
            for _ in range(20):
                save(path, text)
                time.sleep(0.25)

        saving = threading.Thread(target=burst)
        answers = []
        saving.start()
        while saving.is_alive():
            answers.append(ping(wine, window))
        saving.join()
        # The window answers throughout, also right after the last save, instead of running one
        # reload per save back to back.
        answers.append(ping(wine, window))
        assert max(answers) < longest_answer, (answers, longest_answer)
        wait_until(lambda: not shows_error(notifier) or None, 30, "the reload after the burst")
        # The burst brought one reload once it had settled (two when it outlasts the longest
        # wait), and the one after it, not one per save; and only the saved file was read again.
        assert reads.count(path.name) - before <= 3 * reads_per_reload, (reads.count(path.name) - before,
                                                                         reads_per_reload)
        assert reads.count(other.name) == 0
    assert len(notifier.buttons("Execute now")) == TILES
    notifier.stop()


def test_a_file_caught_half_written_is_read_again_before_the_user_is_told(wine, notifier):
    path, text, window = start_without_beta(notifier)
    assert len(notifier.buttons("Execute now")) == 1
    def outcome():
        if any(w["class"] == "#32770" for w in wine.windows()):
            return "a message"
        return "the tile" if len(notifier.buttons("Execute now")) == 2 else None

    # Written in two parts, as a slow writer does: the first part alone is no YAML. It appears at
    # once, and the rest follows only once the notifier has read the file so, half written.
    half = path.with_name(path.name + ".new")
    half.write_text(text[: len(text) // 2], encoding="utf-8")
    with FileReads(path.parent) as reads:
        os.replace(half, path)
        wait_until(lambda: reads.count(path.name), 60, "the notifier to read the half-written file", interval=0.02)
        with open(path, "a", encoding="utf-8") as stream:
            stream.write(text[len(text) // 2:])
        assert wait_until(outcome, 60, "the new tile or a message") == "the tile"
        # Read half written, then again whole.
        assert reads.count(path.name) >= 2
    assert "ERROR" not in [c["text"] for c in notifier.window()["controls"]]
    assert ping(wine, window) < 3
    notifier.stop()


def message_boxes(wine):
    return [w for w in wine.windows() if w["class"] == "#32770"]


def start_without_beta(notifier):
    """The overview of "alpha" alone: the path and text of a valid "beta" to write meanwhile, and
    the window."""
    notifier.create_database()
    notifier.configure("alpha")
    notifier.configure("beta")
    path = notifier.quorvel_dir / "beta.yaml"
    text = path.read_text(encoding="utf-8")
    path.unlink()
    return path, text, notifier.start()


def test_a_file_left_half_written_brings_one_message_however_often_the_folder_changes(wine, notifier):
    path, text, _ = start_without_beta(notifier)
    path.write_text(text[: len(text) // 2] + '\nbroken: "never closed\n', encoding="utf-8")
    box = wine.wait_for_message_box(timeout=60)
    assert "beta.yaml" in wine.message_text(box)
    wine.press(box, "OK")
    wait_until(lambda: not message_boxes(wine) or None, 30, "the message to go")
    # Further bursts in the folder read the same broken file again: no message repeats.
    for number, name in enumerate(["gamma", "delta"]):
        notifier.configure(name)
        wait_until(lambda: len(notifier.buttons("Execute now")) == 3 + number or None, 60, f"the tile of {name}")
        with pytest.raises(AssertionError):
            wait_until(lambda: message_boxes(wine) or None, 5, "another message")
    notifier.stop()


def test_a_file_written_slowly_brings_no_message_once_it_is_valid(wine, notifier):
    path, text, _ = start_without_beta(notifier)
    seen = []
    done = threading.Event()

    def watch():
        while not done.is_set():
            seen.extend(message_boxes(wine))

    watching = threading.Thread(target=watch)
    watching.start()
    # Ten parts over five seconds; most of them alone are no YAML.
    with open(path, "w", encoding="utf-8") as stream:
        step = len(text) // 10 + 1
        for start in range(0, len(text), step):
            stream.write(text[start:start + step])
            stream.flush()
            time.sleep(0.5)
    wait_until(lambda: len(notifier.buttons("Execute now")) == 2
               and "ERROR" not in [c["text"] for c in notifier.window()["controls"]] or None, 60, "the valid tile")
    # Long enough for a message about a part of the file to have come.
    time.sleep(2 * TELL_QUIET_S)
    done.set()
    watching.join()
    assert not seen and not message_boxes(wine)
    notifier.stop()


@pytest.mark.parametrize("reload", ["the Reload button", "a change of the folder"])
def test_a_file_held_open_while_it_was_read_is_read_again_once_let_go(wine, notifier, tmp_path, reload):
    notifier.create_database()
    notifier.configure("alpha")
    notifier.configure("beta")
    window = notifier.start("/show")
    wait_until(lambda: len(notifier.buttons("Execute now")) == 2 or None, 60, "both tiles")
    path = notifier.quorvel_dir / "beta.yaml"
    # Another program saves the file and keeps it open without sharing while the notifier reads it.
    holder = wine.hold(path)
    try:
        with open(path, "a", encoding="utf-8") as stream:
            stream.write("\n")
        box = wine.wait_for_message_box(timeout=60)
        assert "beta.yaml" in wine.message_text(box)
        wine.press(box, "OK")
        assert shows_error(notifier)
        wine.screenshot(tmp_path / "held.png")
    finally:
        holder.kill()
        holder.wait(timeout=30)
    # Let go without a further write: the next reload reads it again.
    if reload == "the Reload button":
        wine.press(window, "Reload")
    else:
        notifier.configure("gamma")
        wait_until(lambda: len(notifier.buttons("Execute now")) == 3 or None, 60, "the tile of gamma")
    wait_until(lambda: not shows_error(notifier) or None, 60, "the tile to show the configuration")
    assert len(notifier.buttons("Execute now")) == (3 if reload == "a change of the folder" else 2)
    wine.screenshot(tmp_path / "let-go.png")
    notifier.stop()
