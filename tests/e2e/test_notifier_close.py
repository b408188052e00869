"""Closing the overview, with the real Dirrow.exe, whatever the close meets: a reload that waits
for another program's lock on the log, or a watch that fires during a burst of saves. The window
answers until it goes, and the program ends within a bounded time."""
import contextlib
import os
import sqlite3
import threading
import time

import pytest

from wine_session import wait_until

TILES = 20
# What a close may take at most on a loaded 2-core machine: the monitor's and the read's bounded
# stops and the program's end step, with room to spare.
CLOSE_BOUND_S = 30


def ping(wine, window):
    result = wine.run([wine.tool("wintool.exe"), "ping", str(window["hwnd"])], timeout=60)
    assert result.returncode == 0, "the window did not answer within 30 s"
    return int(result.stdout.decode().strip())


def save(path, text):
    temporary = path.with_name(path.name + ".new")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


@contextlib.contextmanager
def reload_under_a_lock(notifier, window, path, text):
    """Another program holds the log's exclusive lock while a saved configuration brings a reload,
    which then waits for the lock."""
    holder = sqlite3.connect(notifier.database, isolation_level=None, check_same_thread=False)
    try:
        holder.execute("BEGIN EXCLUSIVE")
        save(path, text.replace("tool.exe", "missing.exe"))
        yield
    finally:
        holder.close()


@contextlib.contextmanager
def watch_firing(notifier, window, path, text):
    """Saves of one configuration go on, 0.1 s apart, while the window is closed."""
    stop = threading.Event()

    def burst():
        while not stop.is_set():
            save(path, text)
            stop.wait(0.1)

    saving = threading.Thread(target=burst)
    saving.start()
    try:
        yield
    finally:
        stop.set()
        saving.join()


@pytest.mark.parametrize("what_the_close_meets", [reload_under_a_lock, watch_firing])
def test_a_close_ends_the_program_within_a_bound_and_the_window_answers_meanwhile(wine, notifier,
                                                                                   what_the_close_meets):
    notifier.create_database()
    for number in range(TILES):
        notifier.configure(f"job {number:02}")
    window = notifier.start("/show")
    wait_until(lambda: len(notifier.buttons("Execute now")) == TILES or None, 60, "every tile")
    path = notifier.quorvel_dir / "job 00.yaml"
    text = path.read_text(encoding="utf-8")
    with what_the_close_meets(notifier, window, path, text):
        # Long enough for the monitor to report the change and the reload to be under way.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            assert ping(wine, window) < 3000
        closed = time.monotonic()
        wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])])
        wait_until(lambda: notifier.process.poll() is not None or None, CLOSE_BOUND_S, "the program's end")
        assert time.monotonic() - closed < CLOSE_BOUND_S
    assert notifier.process.returncode == 0
