/*
 * Builds the run loggers' texts. ValuesToJson joins strings that JsonString quotes and escapes,
 * and FloatToText formats a double through the C library and then trims it.
 */
#include "Quorvel.LogText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TextConv.h"

namespace {

std::wstring JsonString(const std::wstring& value) {
  struct TEscape {
    wchar_t Character;
    const wchar_t* Text;
  };
  // Searched linearly for each character, and only these eight characters are replaced.
  static const TEscape escapes[] = {{L'"', L"\\\""}, {L'\\', L"\\\\"}, {L'/', L"\\/"},  {L'\b', L"\\b"},
                                    {L'\t', L"\\t"}, {L'\n', L"\\n"},  {L'\f', L"\\f"}, {L'\r', L"\\r"}};
  std::wstring out = L"\"";
  for (const wchar_t c : value) {
    const auto escape =
        std::find_if(std::begin(escapes), std::end(escapes), [c](const TEscape& e) { return e.Character == c; });
    if (escape != std::end(escapes))
      out += escape->Text;
    else
      out += c;
  }
  return out + L"\"";
}

// Drops trailing zeros of a fraction, and the separator when nothing is left after it.
std::string TrimFraction(std::string digits) {
  if (digits.find('.') == std::string::npos) return digits;
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

}  // namespace

std::wstring ValuesToJson(const TStringArray& values) {
  std::wstring out = L"[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += L',';
    out += JsonString(values[i]);
  }
  return out + L"]";
}

std::wstring FloatToText(double value, wchar_t decimalSeparator) {
  if (std::isnan(value)) return L"NAN";
  if (std::isinf(value)) return value > 0 ? L"INF" : L"-INF";
  if (value == 0) return L"0";
  char buffer[400];
  // Rounded to 15 significant digits first, so that the exponent is that of the rounded value.
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  char* exponentText = std::strchr(buffer, 'e');
  const int exponent = std::atoi(exponentText + 1);
  std::string text;
  // Example: 1.5 prints as "1.50000000000000e+00" with exponent 0, so the fixed form is trimmed to
  // "1.5". 1E20 has exponent 20, and its mantissa trims to "1", giving "1E20".
  if (exponent < -5 || exponent >= 15) {
    *exponentText = '\0';
    text = TrimFraction(buffer) + "E" + std::to_string(exponent);
  } else {
    // 14 minus the exponent decimals keep 15 significant digits. For example, 1E-5 gets 19
    // decimals and trims to "0.00001".
    std::snprintf(buffer, sizeof buffer, "%.*f", 14 - exponent, value);
    text = TrimFraction(buffer);
  }
  std::wstring wide = Utf8ToWide(text);
  // The digits are ASCII, so the conversion maps one to one and only the point is swapped.
  for (auto& c : wide)
    if (c == L'.') c = decimalSeparator;
  return wide;
}
