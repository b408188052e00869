"""An error nobody handles ends the program with a message that says where the report is,
and the report names the error and where it happened, readable with the symbols that the
programs keep in a file beside them."""
import re
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

NM = shutil.which("x86_64-w64-mingw32-nm")


def image_base(program):
    data = Path(program).read_bytes()
    optional_header = struct.unpack_from("<I", data, 0x3C)[0] + 24
    return struct.unpack_from("<Q", data, optional_header + 24)[0]


def function_at(symbols_file, address):
    """The text symbol with the greatest address not above `address`, from the symbols file."""
    listing = subprocess.run([NM, "--defined-only", str(symbols_file)], capture_output=True, text=True,
                             timeout=60, check=True).stdout
    functions = [(int(value, 16), name) for value, kind, name in
                 (line.split(maxsplit=2) for line in listing.splitlines() if len(line.split()) == 3)
                 if kind in "Tt"]
    return max((f for f in functions if f[0] <= address), default=(0, None))[1]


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


@pytest.mark.skipif(not NM, reason="needs the mingw-w64 binutils")
def test_the_reported_place_of_a_fault_names_the_function_through_the_symbols_file(wine, quorvel_dir):
    wine.answer_message_box([wine.tool("crasher.exe"), "access"], title="Crasher")
    content = (quorvel_dir / "bugreport.txt").read_text(encoding="utf-8")
    offset = int(re.search(r"\(crasher\.exe\+0x([0-9a-f]+)\)", content).group(1), 16)
    program = Path(wine.tool("crasher.exe"))
    assert function_at(program.with_name("crasher.exe.debug"), image_base(program) + offset) == "wmain"


@pytest.mark.skipif(not NM, reason="needs the mingw-w64 binutils")
@pytest.mark.parametrize("name", ["Quorvel.exe", "Dirrow.exe"])
def test_the_programs_ship_without_symbols_which_are_kept_beside_them(wine, name):
    program = Path(wine.program(name))
    sections = subprocess.run([NM.replace("-nm", "-objdump"), "-h", str(program)], capture_output=True, text=True,
                              timeout=60, check=True).stdout
    assert not re.search(r"\s\.debug_", sections)
    assert ".gnu_debuglink" in sections
    assert f"{name}.debug\0".encode() in program.read_bytes()
    listing = subprocess.run([NM, str(program)], capture_output=True, text=True, timeout=60)
    assert "no symbols" in listing.stderr
    assert " wWinMain" in subprocess.run([NM, str(program) + ".debug"], capture_output=True, text=True,
                                         timeout=60, check=True).stdout
