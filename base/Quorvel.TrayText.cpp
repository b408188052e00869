/*
 * Builds the tray window's visible strings from translated templates (Tr) filled in by Format: the
 * job balloons, the menu's status line and two questions, all with CR LF line breaks.
 */
#include "Quorvel.TrayText.h"

#include "Format.h"
#include "GnuGetText.h"

std::optional<std::wstring> BalloonText(int messageIndex, const std::wstring& exeFile) {
  // An index outside 0..BalloonCount-1 yields no balloon instead of reading past the table.
  if (messageIndex < 0 || messageIndex >= BalloonCount) return std::nullopt;
  // The catalogue keeps line feeds; the balloon gets CR LF.
  const std::wstring texts[BalloonCount] = {Tr(L"Start application %s"),
                                            Tr(L"Application %s finished.\nStarting batch file")};
  std::wstring text;
  // Each line feed becomes CR LF, so "finished.\nStarting" turns into "finished.\r\nStarting".
  for (const wchar_t c : texts[messageIndex]) text += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
  // Backslash, slash and a drive colon all end a folder: "C:\Tools\app.exe" and "C:app.exe" both
  // give "app.exe".
  const auto slash = exeFile.find_last_of(L"\\/:");
  return Format(text, {slash == std::wstring::npos ? exeFile : exeFile.substr(slash + 1)});
}

std::wstring StatusText(const std::wstring& execId, int seconds, const std::wstring& current) {
  if (execId.empty()) return Tr(L"Status: Waiting for user");
  if (seconds <= 0) return current;
  // Whole minutes and the remaining seconds: 125 seconds give 2 and 5.
  return Format(Tr(L"Status: Application running for %d:%0.2d minutes"), {seconds / 60, seconds % 60});
}

std::wstring ConfigErrorQuestion(const std::wstring& message, const TStrings& errors) {
  std::wstring text = message + L"\r\n\r\n";
  for (const auto& line : errors) text += line + L"\r\n";
  // A file that could not be read has no lines: one blank line, not two, before the question.
  if (!errors.empty()) text += L"\r\n";
  return text + Tr(L"Would you like to open the configuration editor now?");
}

std::wstring ShortcutDeleteQuestion(const std::wstring& message) {
  return Format(L"%s\r\n%s", {message, Tr(L"Would you like to delete the invalid shortcut?")});
}
