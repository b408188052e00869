"""The launcher refuses a wrong combination of switches with a message box and ends."""
import pytest

RULE_1 = ("The /exec and /monitor options are mutually exclusive. If both options are specified, "
          "/exec:<AppId> has priority.")
RULE_2 = "The monitoring function needs a password, none given"
RULE_3 = "Passwords need 6 characters with at least one lowercase and uppercase letter and one digit."
RULE_4 = "You cannot use the /exec: parameter along with /config"


@pytest.mark.parametrize("args, message", [
    (["/exec:a", "/monitor"], RULE_1),
    (["/monitor"], RULE_2),
    (["/monitor", "/password:weak"], RULE_3),
    (["/config", "/exec:x"], RULE_4),
], ids=["exec-with-monitor", "monitor-without-password", "weak-password", "config-with-exec"])
def test_rejected_command_line_shows_the_rule_and_ends(wine, quorvel_dir, tmp_path, args, message):
    text, exit_code = wine.answer_message_box([wine.program("Quorvel.exe"), *args], title="Quorvel",
                                              screenshot=tmp_path / "message-box.png")
    assert text == message
    assert exit_code == 0
