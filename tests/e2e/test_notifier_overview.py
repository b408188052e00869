"""The notifier's overview with the real Dirrow.exe: it ends without a window when nothing needs
attention, shows one tile per configuration when one is overdue or with /show, and its tiles
skip a run, run the script at once and delete a configuration after a confirmation; its
description follows the window's width whole."""

import pytest

from wine_session import wait_until


def test_without_configuration_and_log_it_ends_without_a_window(wine, notifier):
    result = wine.run([wine.program("Dirrow.exe")], timeout=60)
    assert result.returncode == 0
    assert not notifier.database.exists()


def test_nothing_overdue_ends_without_a_window(wine, notifier):
    notifier.create_database()
    notifier.configure("quiet", report_enabled=False)
    result = wine.run([wine.program("Dirrow.exe")], timeout=60)
    assert result.returncode == 0


def test_an_overdue_configuration_shows_the_window_with_its_tile(wine, notifier, tmp_path):
    notifier.create_database()
    notifier.configure("nightly")
    window = notifier.start()
    texts = [c["text"] for c in window["controls"]]
    assert texts.count("Execute now") == 1
    assert "nightly" in texts and "never" in texts and "OK" in texts
    wine.screenshot(tmp_path / "overview.png")
    notifier.stop()
    assert notifier.process.returncode == 0
    # The position is kept for the next start.
    assert "Dirrow.MainForm" in (notifier.quorvel_dir / ".settings").read_text(encoding="utf-8")


def test_show_opens_the_window_with_nothing_overdue(notifier):
    notifier.create_database()
    notifier.configure("quiet", report_enabled=False)
    window = notifier.start("/show")
    assert [c["text"] for c in window["controls"]].count("Skip execution") == 1
    notifier.stop()


def test_skip_adds_a_skipped_row_and_resets_the_time(wine, notifier):
    notifier.create_database([(1, "nightly", 5, "2020-01-01 10:00:00")])
    notifier.configure("nightly")
    window = notifier.start()
    assert any(c["text"].endswith("hours") and c["text"] != "0 days, 0 hours" for c in window["controls"])
    wine.press(window, "Skip execution")
    wait_until(lambda: len(notifier.rows()) == 2, 30, "the skipped row")
    assert notifier.rows()[1][:3] == ("nightly", 7, "Skipped by user")
    wait_until(lambda: notifier.buttons("0 days, 0 hours") or None, 30, "the reset time")
    notifier.stop()


def test_execute_now_runs_the_script_and_logs_the_run(wine, notifier):
    notifier.create_database()
    script_dir = notifier.configure("nightly")
    window = notifier.start()
    wine.press(window, "Execute now")
    wait_until(lambda: len(notifier.rows()) == 3 or None, 60, "the rows of the manual run")
    assert (script_dir / "out.txt").read_text().strip() == "done"
    rows = notifier.rows()
    assert [(r[0], r[1]) for r in rows] == [("nightly", 1), ("nightly", 4), ("nightly", 5)]
    assert "Batch started manually by Dirrow" in rows[0][2]
    notifier.stop()


def test_a_failing_script_is_logged_as_error_and_end(wine, notifier):
    notifier.create_database()
    notifier.configure("nightly", script="exit /b 3")
    window = notifier.start()
    wine.press(window, "Execute now")
    wait_until(lambda: len(notifier.rows()) == 4 or None, 60, "the rows of the failed run")
    assert [r[1] for r in notifier.rows()] == [1, 4, 3, 2]
    notifier.stop()


@pytest.mark.parametrize("answer", ["Yes", "No"])
def test_delete_removes_file_and_tile_only_after_confirmation(wine, notifier, answer):
    notifier.create_database()
    notifier.configure("alpha")
    notifier.configure("beta")
    window = notifier.start()
    assert len(notifier.buttons("Delete config")) == 2
    wine.press(window, "Delete config")
    box = wine.wait_for_message_box(title="Confirm")
    text = wine.message_text(box)
    name = "alpha" if "for alpha on disk" in text else "beta"
    assert text.startswith(f"Warning! This will delete the configuration file for {name} on disk.")
    wine.press(box, answer)
    if answer == "Yes":
        wait_until(lambda: len(notifier.buttons("Delete config")) == 1 or None, 30, "one tile left")
        assert not (notifier.quorvel_dir / f"{name}.yaml").exists()
    else:
        wait_until(lambda: not any(w["class"] == "#32770" for w in wine.windows()) or None, 30, "the box closed")
        assert len(notifier.buttons("Delete config")) == 2
        assert (notifier.quorvel_dir / f"{name}.yaml").exists()
    notifier.stop()


def test_directory_changes_reload_the_tiles_and_the_last_deletion_ends_it(notifier):
    notifier.create_database()
    notifier.configure("alpha")
    notifier.start()
    notifier.configure("beta")
    wait_until(lambda: len(notifier.buttons("Delete config")) == 2 or None, 30, "the new tile")
    (notifier.quorvel_dir / "alpha.yaml").unlink()
    (notifier.quorvel_dir / "beta.yaml").unlink()
    # No configuration left: the reload that follows ends the program.
    assert notifier.process.wait(timeout=60) == 0


def test_execute_now_runs_the_script_from_a_temporary_folder_with_a_percent_sign(wine, notifier, tmp_path):
    notifier.create_database()
    script_dir = notifier.configure("nightly", script="echo done> out.txt\rset TEMP> temp.txt")
    temp = tmp_path / "50%off"
    temp.mkdir()
    notifier.process = wine.start_with_temp_folder([wine.program("Dirrow.exe")], temp)
    wine.press(notifier.window(), "Execute now")
    wait_until(lambda: len(notifier.rows()) == 3 or None, 60, "the rows of the manual run")
    assert (script_dir / "out.txt").read_text().strip() == "done"
    assert (script_dir / "temp.txt").read_text().strip() == "TEMP=" + wine.windows_path(temp)
    assert [r[1] for r in notifier.rows()] == [1, 4, 5]
    notifier.stop()


def test_closing_the_window_during_a_manual_run_ends_the_program_after_the_run(wine, notifier):
    notifier.create_database()
    # The script runs until the test lets it end, so that the window is closed while it runs.
    pause = f'"{wine.windows_path(notifier.program)}" 200'
    script_dir = notifier.configure("nightly", script="\r".join(
        [":wait", "if exist go.txt goto done", pause, "goto wait", ":done", "echo done> out.txt"]))
    window = notifier.start()
    wine.press(window, "Execute now")
    wait_until(lambda: [r[1] for r in notifier.rows()] == [1, 4] or None, 60, "the script started")
    wine.run([wine.tool("wintool.exe"), "close", str(window["hwnd"])])
    # The window goes at once; the program stays until the script has ended and is logged.
    wait_until(lambda: not any(w["hwnd"] == window["hwnd"] for w in wine.windows()) or None, 30,
               "the window gone")
    assert notifier.process.poll() is None
    (script_dir / "go.txt").write_text("")
    assert notifier.process.wait(timeout=60) == 0
    assert [r[1] for r in notifier.rows()] == [1, 4, 5]
    assert (script_dir / "out.txt").read_text().strip() == "done"
    assert not (notifier.quorvel_dir / "bugreport.txt").exists()


def test_a_manual_run_whose_batch_file_cannot_be_written_is_logged_as_failed(wine, notifier, tmp_path):
    notifier.create_database()
    notifier.configure("nightly")
    # No temporary folder: the batch file has nowhere to go.
    notifier.process = wine.start_with_temp_folder([wine.program("Dirrow.exe")], tmp_path / "no temporary folder")
    try:
        window = notifier.window()
        wine.press(window, "Execute now")
        box = wine.wait_for_message_box(title="Dirrow")
        assert wine.message_text(box)
        wine.press(box, "OK")
        wait_until(lambda: len(notifier.rows()) == 4 or None, 30, "the rows of the failed run")
        rows = notifier.rows()
        assert [(r[0], r[1]) for r in rows] == [("nightly", 1), ("nightly", 4), ("nightly", 3), ("nightly", 2)]
        # The failed run can be looked at in the history.
        wait_until(lambda: all(b["enabled"] for b in notifier.buttons("Display Log")) or None, 30,
                   "Display Log enabled")
        assert not (tmp_path / "no temporary folder").exists()
    finally:
        notifier.stop()


DESCRIPTION = "Some data backups have not been executed"


def description_and_view(wine, window):
    shown = next(w for w in wine.windows() if w["hwnd"] == window["hwnd"])
    label = next(c for c in shown["controls"] if c["text"].startswith(DESCRIPTION))
    view = next(c for c in shown["controls"] if c["class"] == "Dirrow.ScrollBox")
    return label["rect"], view["rect"]


def resize(wine, window, width):
    left, top, _, bottom = window["rect"]
    assert wine.run([wine.tool("wintool.exe"), "move", str(window["hwnd"]), str(left), str(top), str(width),
                     str(bottom - top)]).returncode == 0
    shown = wait_until(lambda: next((w for w in wine.windows() if w["hwnd"] == window["hwnd"]
                                     and w["rect"][2] - w["rect"][0] == width), None), 30, "the new width")
    settled_pixels(wine, window, shown["rect"])


def settled_pixels(wine, window, rect):
    """The screen inside rect once the window's paint has reached it: the same on two looks, each
    after the window has answered (and so gone back to its loop, which puts its drawing on the
    screen)."""
    looks = [None]

    def same_again():
        assert wine.run([wine.tool("wintool.exe"), "ping", str(window["hwnd"])], timeout=60).returncode == 0
        looks.append(wine.pixels(rect))
        return looks[-1] if looks[-1] == looks[-2] else None

    return wait_until(same_again, 60, "the paint to reach the screen", interval=0.3)


def test_the_description_follows_the_width_whole_and_leaves_no_fragments(wine, notifier, tmp_path):
    notifier.create_database()
    notifier.configure("nightly")
    window = notifier.start()
    label, _ = description_and_view(wine, window)
    designed = label[3] - label[1]

    # Narrow: the text wraps to more lines, and the panel grows to hold them above the tiles.
    resize(wine, window, 420)
    label, view = description_and_view(wine, window)
    assert label[3] - label[1] > designed and label[3] <= view[1], (label, view)
    wine.screenshot(tmp_path / "overview-narrow.png")

    # Wide again: what is on the screen is what a fresh paint of the window shows.
    resize(wine, window, 1100)
    label, view = description_and_view(wine, window)
    assert label[3] - label[1] == designed
    after_resize = settled_pixels(wine, window, label)
    assert wine.run([wine.tool("wintool.exe"), "redraw", str(window["hwnd"])]).returncode == 0
    assert settled_pixels(wine, window, label) == after_resize, "fragments of the narrow text are left beside the description"
    wine.screenshot(tmp_path / "overview-wide.png")
    notifier.stop()


def test_the_window_shrinks_no_further_than_its_controls_stay_apart(wine, notifier, tmp_path):
    notifier.create_database()
    notifier.configure("nightly")
    window = notifier.start()
    left, top = window["rect"][:2]
    # As far as dragging the frame goes.
    assert wine.run([wine.tool("wintool.exe"), "move", str(window["hwnd"]), str(left), str(top), "100",
                     "80"]).returncode == 0
    wine.run([wine.tool("wintool.exe"), "ping", str(window["hwnd"])])
    shown = next(w for w in wine.windows() if w["hwnd"] == window["hwnd"])
    label, view = description_and_view(wine, window)
    reload = next(c for c in shown["controls"] if c["text"] == "Reload")["rect"]
    tile = next(c for c in shown["controls"] if c["class"] == "Dirrow.NotificationFrame")["rect"]
    # The description above the tiles, Reload below them, and one whole tile wide.
    assert label[3] <= view[1] < view[3] <= reload[1] and reload[3] <= shown["rect"][3], (label, view, reload)
    assert view[2] - view[0] >= tile[2] - tile[0], (view, tile)
    wine.screenshot(tmp_path / "overview-smallest.png")
    notifier.stop()
