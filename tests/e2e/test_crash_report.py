"""An error nobody handles ends the program with a message that says where the report is,
and the report names the error."""
import pytest


@pytest.mark.parametrize("how, described_as", [
    ("exception", "nobody handles this"),
    ("access", "Exception 0xC0000005"),
])
def test_an_unhandled_error_writes_bugreport_and_tells_the_user(wine, quorvel_dir, how, described_as):
    text, exit_code = wine.answer_message_box([wine.tool("crasher.exe"), how], title="Crasher")
    report = quorvel_dir / "bugreport.txt"
    assert exit_code == 1
    assert described_as in text
    assert wine.windows_path(report) in text
    content = report.read_text(encoding="utf-8")
    assert content.startswith("Crasher crashed at ")
    assert described_as in content
