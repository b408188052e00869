// Test helper: lists the visible top-level windows with their controls (a list box with its lines,
// whether a button is the default one) and the work area of the monitor each is on as JSON, and presses
// a button of a window by its text. Used by the end-to-end tests to read and answer dialogs.
//   wintool list   ("client" is the client area in screen coordinates, "focus" the handle of the
//       control with the keyboard focus in the window's thread, 0 for none)
//   wintool press <hwnd> <button text>
//   wintool close <hwnd>
//   wintool command <hwnd> <id>   (a menu item's or a button's command, as the window receives it)
//   wintool key <virtual-key code>...   (down in order and up in reverse, as typed on the keyboard:
//       "key 16 9" is Shift+Tab; sent once a window is in front, exit code 1 when not all
//       went within thirty seconds)
//   wintool focus <hwnd>   (the control with the keyboard focus in the window's thread as JSON:
//       its handle, id, class, text, screen rectangle and the id of its parent; null when no
//       control has it)
//   wintool syscommand <hwnd> minimize|restore   (as the caption's buttons and the task bar do)
//   wintool move <hwnd> <left> <top> <width> <height>   (as dragging the frame does)
//   wintool redraw <hwnd>   (the whole window painted anew, as after it was covered)
//   wintool settext <hwnd> <control id> <text>   (a control's text, as if typed)
//   wintool find <window class>   (every top-level window of the class, hidden ones too)
//   wintool arrive <hwnd> <drive letter>   (the volume arrival Windows announces for a drive)
//   wintool ping <hwnd>   (sends a message the window answers at once and prints how many
//       milliseconds the answer took; exit code 1 when none came within 30 seconds)
//   wintool hold <file> <seconds>   (opens the file without sharing, as another program may, then
//       creates <file>.held and keeps the file open for the given time)
//   wintool trayremoval   (adds a notification-area icon, removes it again and prints how many
//       milliseconds the removal took: the system's share of a tray program's end, when the
//       icon is the only one)
//   wintool fromlink <link file> <program> [arguments...]   (starts the program as the shell does
//       for a shortcut, waits up to a minute for its end and returns its exit code)
#include <windows.h>
#include <dbt.h>
#include <shellapi.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string RectJson(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  char text[64];
  std::snprintf(text, sizeof text, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
  return text;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (const char byte : Utf8(text)) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::wstring ClassOf(HWND hwnd);

// Reads the text Windows keeps with the window, without sending it a message: a program that
// is still starting up does not answer messages yet. Only edit controls keep their text to
// themselves and are asked, with a short time-out.
std::wstring TextOf(HWND hwnd) {
  if (ClassOf(hwnd) != L"Edit") {
    wchar_t text[4096];
    const int length = ::InternalGetWindowText(hwnd, text, 4096);
    return std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0);
  }
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 1000,
                        &copied);
  text.resize(copied);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256];
  const int length = ::GetClassNameW(hwnd, name, 256);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring WithoutAmpersands(std::wstring text) {
  std::erase(text, L'&');
  return text;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// The lines of a list box as a JSON array, asked with a short time-out.
std::string ListItems(HWND list) {
  std::string items = "[";
  DWORD_PTR count = 0;
  if (::SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 1000, &count) && count != DWORD_PTR(LB_ERR)) {
    for (WPARAM i = 0; i < count && i < 5000; ++i) {
      DWORD_PTR length = 0;
      if (!::SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 1000, &length) || length > 100000) break;
      std::wstring text(length + 1, L'\0');
      DWORD_PTR copied = 0;
      ::SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 1000,
                            &copied);
      text.resize(std::min<size_t>(copied, length));
      if (i) items += ',';
      items += Json(text);
    }
  }
  return items + "]";
}

int List() {
  std::vector<HWND> windows;
  ::EnumWindows(
      [](HWND hwnd, LPARAM list) -> BOOL {
        if (::IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  std::ostringstream out;
  out << "[";
  for (size_t i = 0; i < windows.size(); ++i) {
    const HWND hwnd = windows[i];
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& w = monitor.rcWork;
    RECT c{};
    ::GetClientRect(hwnd, &c);
    ::MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&c), 2);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    const HWND focus =
        ::GetGUIThreadInfo(::GetWindowThreadProcessId(hwnd, nullptr), &thread) ? thread.hwndFocus : nullptr;
    out << (i ? ",\n" : "\n") << "{\"hwnd\":" << reinterpret_cast<uintptr_t>(hwnd) << ",\"pid\":" << pid
        << ",\"class\":" << Json(ClassOf(hwnd)) << ",\"title\":" << Json(TextOf(hwnd)) << ",\"rect\":[" << r.left << ","
        << r.top << "," << r.right << "," << r.bottom << "],\"work\":[" << w.left << "," << w.top << "," << w.right
        << "," << w.bottom << "],\"client\":[" << c.left << "," << c.top << "," << c.right << "," << c.bottom
        << "],\"focus\":" << reinterpret_cast<uintptr_t>(focus) << ",\"controls\":[";
    const auto children = Children(hwnd);
    for (size_t k = 0; k < children.size(); ++k) {
      const HWND child = children[k];
      out << (k ? "," : "") << "{\"hwnd\":" << reinterpret_cast<uintptr_t>(child) << ",\"id\":" << ::GetDlgCtrlID(child)
          << ",\"class\":" << Json(ClassOf(child)) << ",\"text\":" << Json(TextOf(child))
          << ",\"visible\":" << (::IsWindowVisible(child) ? "true" : "false")
          << ",\"enabled\":" << (::IsWindowEnabled(child) ? "true" : "false") << ",\"rect\":" << RectJson(child);
      if (ClassOf(child) == L"ListBox") out << ",\"items\":" << ListItems(child);
      // Whether a button is a push button, and one drawn with the default frame, which Enter presses.
      if (ClassOf(child) == L"Button") {
        const auto type = ::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
        out << ",\"push\":" << (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? "true" : "false")
            << ",\"default\":" << (type == BS_DEFPUSHBUTTON ? "true" : "false");
      }
      out << "}";
    }
    out << "]}";
  }
  out << "\n]\n";
  const std::string text = out.str();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Press(HWND window, const std::wstring& buttonText) {
  for (const HWND child : Children(window)) {
    if (WithoutAmpersands(TextOf(child)) != WithoutAmpersands(buttonText)) continue;
    // A dialog answers a button through WM_COMMAND from that button.
    const int id = ::GetDlgCtrlID(child);
    // Its own parent: a button nested in a child window reports to that child.
    ::PostMessageW(::GetParent(child), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(child));
    return 0;
  }
  std::fprintf(stderr, "no control with that text\n");
  return 1;
}

int Key(const std::vector<WORD>& virtualKeys) {
  std::vector<INPUT> keys(virtualKeys.size() * 2);
  for (size_t index = 0; index < virtualKeys.size(); ++index) {
    INPUT& down = keys[index];
    INPUT& up = keys[keys.size() - 1 - index];
    down.type = up.type = INPUT_KEYBOARD;
    down.ki.wVk = up.ki.wVk = virtualKeys[index];
    up.ki.dwFlags = KEYEVENTF_KEYUP;
  }
  // Keys typed while no window is in front reach nobody, and Wine then refuses some of them:
  // what is not sent goes once a window is in front, within thirty seconds (a loaded machine may
  // take that long to bring a new window to the front).
  size_t sent = 0;
  const DWORD start = ::GetTickCount();
  while (sent < keys.size()) {
    if (::GetForegroundWindow())
      sent += ::SendInput(static_cast<UINT>(keys.size() - sent), keys.data() + sent, sizeof(INPUT));
    if (sent == keys.size()) break;
    if (::GetTickCount() - start > 30000) {
      std::fprintf(stderr, "SendInput: %zu of %zu inputs sent, error %lu\n", sent, keys.size(), ::GetLastError());
      return 1;
    }
    ::Sleep(50);
  }
  return 0;
}

int Focus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return 1;
  const HWND focus = info.hwndFocus;
  if (!focus || focus == window || !::IsChild(window, focus)) {
    std::printf("null\n");
    return 0;
  }
  const std::string text = "{\"hwnd\":" + std::to_string(reinterpret_cast<uintptr_t>(focus)) +
                           ",\"id\":" + std::to_string(::GetDlgCtrlID(focus)) + ",\"class\":" + Json(ClassOf(focus)) +
                           ",\"text\":" + Json(TextOf(focus)) + ",\"rect\":" + RectJson(focus) +
                           ",\"parent\":" + std::to_string(::GetDlgCtrlID(::GetParent(focus))) + "}\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Find(const std::wstring& className) {
  for (HWND window = ::FindWindowExW(nullptr, nullptr, className.c_str(), nullptr); window;
       window = ::FindWindowExW(nullptr, window, className.c_str(), nullptr))
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return 0;
}

// The handler may open a dialog and wait in it, so the tool does not wait for the answer.
int Arrive(HWND window, wchar_t letter) {
  DEV_BROADCAST_VOLUME record{};
  record.dbcv_size = sizeof record;
  record.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  record.dbcv_unitmask = 1u << (::towupper(letter) - L'A');
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&record), SMTO_ABORTIFHUNG,
                        2000, &result);
  return ::IsWindow(window) ? 0 : 1;
}

int Ping(HWND window) {
  const DWORD before = ::GetTickCount();
  DWORD_PTR result = 0;
  const bool answered = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
  std::printf("%lu\n", ::GetTickCount() - before);
  return answered ? 0 : 1;
}

int FromLink(const std::wstring& link, int argc, wchar_t** argv) {
  std::wstring commandLine;
  for (int index = 0; index < argc; ++index)
    commandLine += (index ? L" \"" : L"\"") + std::wstring(argv[index]) + L"\"";
  std::wstring title = link;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_TITLEISLINKNAME;
  startup.lpTitle = title.data();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 255;
  ::CloseHandle(process.hThread);
  DWORD code = 254;
  if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int Hold(const std::wstring& file, DWORD seconds) {
  const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE marker = ::CreateFileW((file + L".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) ::CloseHandle(marker);
  ::Sleep(seconds * 1000);
  ::CloseHandle(held);
  return 0;
}

int TrayRemoval() {
  const HWND window = ::CreateWindowExW(0, L"STATIC", L"tray", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_ICON;
  icon.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  bool removed = false;
  if (::Shell_NotifyIconW(NIM_ADD, &icon)) {
    const DWORD before = ::GetTickCount();
    removed = ::Shell_NotifyIconW(NIM_DELETE, &icon);
    std::printf("%lu\n", ::GetTickCount() - before);
  }
  ::DestroyWindow(window);
  return removed ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // What is printed reaches the output file at once, not only at a clean end of the process.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"list") return List();
  if (command == L"press" && argc == 4)
    return Press(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))), argv[3]);
  if (command == L"command" && argc == 4) {
    // A menu item's or a button's command, as the window receives it when the user picks it.
    return ::PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))),
                          WM_COMMAND, MAKEWPARAM(std::wcstoul(argv[3], nullptr, 10), 0), 0)
               ? 0
               : 1;
  }
  if (command == L"close" && argc == 3) {
    ::PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))), WM_CLOSE, 0, 0);
    return 0;
  }
  if (command == L"settext" && argc == 5) {
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10)));
    const HWND control = ::GetDlgItem(window, static_cast<int>(std::wcstol(argv[3], nullptr, 10)));
    DWORD_PTR result = 0;
    const bool set = control && ::SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]),
                                                      SMTO_ABORTIFHUNG, 5000, &result);
    return set && result ? 0 : 1;
  }
  if (command == L"fromlink" && argc >= 4) return FromLink(argv[2], argc - 3, argv + 3);
  if (command == L"find" && argc == 3) return Find(argv[2]);
  if (command == L"hold" && argc == 4) return Hold(argv[2], std::wcstoul(argv[3], nullptr, 10));
  if (command == L"arrive" && argc == 4)
    return Arrive(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))), argv[3][0]);
  if (command == L"trayremoval") return TrayRemoval();
  if (command == L"ping" && argc == 3)
    return Ping(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))));
  if (command == L"key" && argc >= 3) {
    std::vector<WORD> keys;
    for (int index = 2; index < argc; ++index)
      keys.push_back(static_cast<WORD>(std::wcstoul(argv[index], nullptr, 10)));
    return Key(keys);
  }
  if (command == L"syscommand" && argc == 4) {
    const WPARAM which = std::wstring(argv[3]) == L"minimize" ? SC_MINIMIZE : SC_RESTORE;
    ::PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))), WM_SYSCOMMAND,
                   which, 0);
    return 0;
  }
  if (command == L"move" && argc == 7) {
    const auto number = [&](int index) { return static_cast<int>(std::wcstol(argv[index], nullptr, 10)); };
    return ::SetWindowPos(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))), nullptr,
                          number(3), number(4), number(5), number(6), SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
  }
  if (command == L"redraw" && argc == 3) {
    return ::RedrawWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))), nullptr,
                          nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW)
               ? 0
               : 1;
  }
  if (command == L"focus" && argc == 3)
    return Focus(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10))));
  std::fprintf(stderr,
               "usage: wintool list | press <hwnd> <text> | command <hwnd> <id> | close <hwnd> | key <vk>... | focus "
               "<hwnd> | settext <hwnd> <id> "
               "<text> | find <class> | arrive <hwnd> <letter> | ping <hwnd> | hold <file> <seconds> | fromlink <link> "
               "<program> [args]\n");
  return 2;
}
