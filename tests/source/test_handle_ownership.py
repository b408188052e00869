"""Handles are closed by their owner types in Win32.h/.cpp only: a handle closed by hand leaks
when an exception or an early return passes the closing line, or is closed twice."""
import re

from source_files import lines_matching

OWNERS = {"Win32.h", "Win32.cpp"}
CLOSING = re.compile(
    r"\b(?:CloseHandle|WinHttpCloseHandle|FindClose|FindCloseChangeNotification|UnmapViewOfFile|CoUninitialize"
    r"|DeleteObject|DeleteDC|DestroyIcon|DestroyMenu|UnhookWindowsHookEx|LocalFree|CoTaskMemFree|FreeLibrary"
    r"|SelectObject|ReleaseDC|EndPaint|DragFinish|sqlite3_close\w*|sqlite3_finalize)\s*\(|->\s*Release\s*\(\s*\)"
)


def test_no_handle_is_closed_by_hand_outside_the_handle_layer():
    problems = lines_matching(CLOSING, OWNERS)
    assert not problems, "use the owner types of Win32.h:\n" + "\n".join(problems)
