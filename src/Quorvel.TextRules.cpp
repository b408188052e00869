/*
 * Small text helpers: lines joined and split at carriage returns, a password strength test, a
 * timestamp text, and the trimming and layout of Windows error messages.
 */
#include "Quorvel.TextRules.h"

#include "Format.h"

std::wstring RemoveTrailingCR(const std::wstring& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == L'\r') --end;
  return text.substr(0, end);
}

std::wstring JoinLinesWithCR(const TStrings& lines) {
  std::wstring joined;
  for (const auto& line : lines) joined += line + L'\r';
  // Trailing empty lines are lost in the join: {"a", ""} becomes "a\r\r" and then "a".
  return RemoveTrailingCR(joined);
}

TStrings SplitLinesAtCR(const std::wstring& text) {
  TStrings lines;
  // Empty text gives no lines at all, so {""} joined and split again comes back as {}.
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t cr = text.find(L'\r', start);
    if (cr == std::wstring::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, cr - start));
    // Each CR ends a line, so "a\r" gives {"a", ""} and "a\r\rb" gives {"a", "", "b"}.
    start = cr + 1;
  }
}

bool IsComplexPassword(const std::wstring& password) {
  // The password needs at least six characters and at least one ASCII lower-case letter, one
  // upper-case letter and one digit; letters outside ASCII count for none of these.
  if (password.size() < 6) return false;
  bool lower = false, upper = false, digit = false;
  for (const wchar_t c : password) {
    lower = lower || (c >= L'a' && c <= L'z');
    upper = upper || (c >= L'A' && c <= L'Z');
    digit = digit || (c >= L'0' && c <= L'9');
    if (lower && upper && digit) return true;
  }
  return false;
}

std::wstring NowStringOf(const TDateTimeParts& t) {
  // Underscores stand between the time fields; Windows file names cannot contain colons.
  return Format(L"%.4d-%.2d-%.2d %.2d_%.2d_%.2d", {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second});
}

std::wstring TrimSystemMessage(const std::wstring& message) {
  size_t end = message.size();
  while (end > 0 && (message[end - 1] < 0x20 || message[end - 1] == L' ' || message[end - 1] == L'.')) --end;
  return message.substr(0, end);
}

std::wstring Win32ErrorDialogText(const std::wstring& templ, uint32_t code, const std::wstring& systemMessage,
                                  const std::wstring& information) {
  // The template takes the code first and the system message second.
  std::wstring text = Format(templ, {code, systemMessage});
  if (!information.empty()) text += L"\n\r\n\r" + information;
  return text;
}
