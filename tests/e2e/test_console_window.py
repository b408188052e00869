"""A console program started by the launcher gets a console window of its own, which is found
by its title and minimised when asked. That window exists only on a desktop, so the unit
tests that check it run here, under the virtual display, with the test program detached
from its console."""


def test_console_window_is_found_and_minimised_only_when_asked(wine):
    result = wine.run([wine.tool("CreateProcessTests.exe"), "--gtest_filter=*CreateProcessOnADesktop*"],
                      timeout=120)
    output = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, output
    assert "[  PASSED  ] 2 tests." in output, output
    assert "SKIPPED" not in output, output
