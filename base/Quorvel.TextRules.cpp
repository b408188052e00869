/*
 * Holds pure text helpers: line joining and splitting, integer parsing, the password rule, the
 * time stamp, truncation, and the shaping of system error messages for dialogs. Each function
 * works on its arguments alone, with no shared state.
 */
#include "Quorvel.TextRules.h"

#include <limits>

#include "Format.h"

std::wstring RemoveTrailingCR(const std::wstring& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == L'\r') --end;
  return text.substr(0, end);
}

std::wstring JoinLinesWithCR(const TStrings& lines) {
  std::wstring joined;
  // Every line gets a CR and the trailing run is then stripped, so empty lines at the end are
  // dropped: {"a", ""} joins to "a".
  for (const auto& line : lines) joined += line + L'\r';
  return RemoveTrailingCR(joined);
}

TStrings SplitLinesAtCR(const std::wstring& text) {
  TStrings lines;
  // Empty text gives no line, while "a\r" gives "a" followed by an empty line.
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t cr = text.find(L'\r', start);
    if (cr == std::wstring::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
}

TStrings SplitLinesAtBreaks(const std::wstring& text) {
  TStrings lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // CR LF counts as one break, while LF CR counts as two.
    start = end + (text.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::optional<int32_t> TextToInt32(const std::wstring& text) {
  size_t position = (!text.empty() && (text[0] == L'-' || text[0] == L'+')) ? 1 : 0;
  if (position == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; position < text.size(); ++position) {
    if (text[position] < L'0' || text[position] > L'9') return std::nullopt;
    value = value * 10 + (text[position] - L'0');
    // The bound stops the loop before int64 could overflow and still admits "-2147483648". A
    // positive value that large is refused once the sign is applied.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (text[0] == L'-') value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

bool IsComplexPassword(const std::wstring& password) {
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
  return Format(L"%.4d-%.2d-%.2d %.2d_%.2d_%.2d", {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second});
}

std::wstring ShortPrefix(const std::wstring& text, size_t maxLength) {
  if (text.size() <= maxLength) return text;
  size_t length = maxLength;
  // A high surrogate whose partner is cut off would be half a character.
  if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  return text.substr(0, length) + L"\u2026";
}

std::wstring TrimSystemMessage(const std::wstring& message) {
  size_t end = message.size();
  while (end > 0 && (message[end - 1] < 0x20 || message[end - 1] == L' ' || message[end - 1] == L'.')) --end;
  return message.substr(0, end);
}

std::wstring FillMessageInserts(const std::wstring& message, const std::wstring& fileName) {
  const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  std::wstring text;
  size_t i = 0;
  while (i < message.size()) {
    // A "%" not followed by a digit 1 to 9, such as "%0" or a "%" at the end, is copied as it
    // stands.
    if (message[i] != L'%' || i + 1 >= message.size() || !isDigit(message[i + 1]) || message[i + 1] == L'0') {
      text += message[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < message.size() && end < i + 3 && isDigit(message[end])) ++end;
    const bool first = end == i + 2 && message[i + 1] == L'1';
    if (end < message.size() && message[end] == L'!') {
      const size_t close = message.find(L'!', end + 1);
      if (close != std::wstring::npos) end = close + 1;
    }
    if (first && !fileName.empty()) {
      text += fileName;
    } else if (!text.empty() && text.back() == L' ') {
      text.pop_back();
    } else if (end < message.size() && message[end] == L' ') {
      ++end;
    }
    i = end;
  }
  return text;
}

std::wstring Win32ErrorDialogText(const std::wstring& templ, uint32_t code, const std::wstring& systemMessage,
                                  const std::wstring& information) {
  // The code fills the template's first placeholder and the system message its second.
  std::wstring text = Format(templ, {code, systemMessage});
  if (!information.empty()) text += L"\n\r\n\r" + information;
  return text;
}
