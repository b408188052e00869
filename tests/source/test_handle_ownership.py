"""Handles are closed by their owner types in Win32.h/.cpp only: a handle closed by hand leaks
when an exception or an early return passes the closing line, or is closed twice."""
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
OWNERS = {"Win32.h", "Win32.cpp"}
CLOSING = re.compile(
    r"\b(?:CloseHandle|WinHttpCloseHandle|FindClose|FindCloseChangeNotification|UnmapViewOfFile|CoUninitialize"
    r"|DeleteObject|DeleteDC|DestroyIcon|DestroyMenu|UnhookWindowsHookEx|LocalFree|CoTaskMemFree|FreeLibrary"
    r"|SelectObject)\s*\(|->\s*Release\s*\(\s*\)"
)
# Files that still close by hand, each with why. Remove a file's line once it uses the owners.
NOT_YET = {}


def code_files():
    for path in sorted(ROOT.rglob("*")):
        parts = path.relative_to(ROOT).parts
        if path.suffix not in (".cpp", ".h") or any(p.startswith((".", "build")) or p in ("tests", "bench") for p in parts):
            continue
        yield path


def test_no_handle_is_closed_by_hand_outside_the_handle_layer():
    problems = []
    for path in code_files():
        if path.name in OWNERS or path.name in NOT_YET:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            code = line.split("//")[0]
            if CLOSING.search(code):
                problems.append(f"{path.relative_to(ROOT)}:{number}: {line.strip()}")
    assert not problems, "use the owner types of Win32.h:\n" + "\n".join(problems)
