/*
 * Format walks the template one character at a time and copies plain text. For each directive it
 * parses the "-" flag, the width and the precision, then takes the next argument in order. It
 * checks that argument's variant type against the directive and converts it with IntegerText,
 * FloatText or a truncated copy. Pad then aligns the result. FormatSettings is a shared
 * function-local object whose separator FloatText reads on every %f. Every malformed or mismatched
 * directive ends in Fail, which throws EFormatError naming the template.
 */
#include "Format.h"

#include <cmath>
#include <cstdio>
#include <cwctype>
#include <vector>

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

namespace {

[[noreturn]] void Fail(const std::wstring& templ) {
  throw EFormatError(L"Format '" + templ + L"' invalid or incompatible with argument");
}

std::wstring Pad(std::wstring text, int width, bool leftAlign) {
  if (width > 0 && static_cast<int>(text.size()) < width) {
    const std::wstring fill(static_cast<size_t>(width) - text.size(), L' ');
    text = leftAlign ? text + fill : fill + text;
  }
  return text;
}

// Digits are inserted at the front, so the most significant digit ends up first; the do-while runs
// once for zero, giving "0".
std::wstring Digits(uint64_t value, unsigned base) {
  static const wchar_t* symbols = L"0123456789ABCDEF";
  std::wstring out;
  do {
    out.insert(out.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  return out;
}

std::wstring IntegerText(const FormatArg& arg, wchar_t kind, int precision) {
  const int64_t value = std::get<int64_t>(arg.Value());
  bool negative = false;
  uint64_t magnitude;
  if (kind == L'd') {
    negative = value < 0;
    // Negating value + 1 and adding one afterwards avoids overflow for INT64_MIN: -(INT64_MIN + 1)
    // is INT64_MAX, and adding 1 after the cast gives 2^63.
    magnitude = negative ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  } else if (value < 0 && value >= INT32_MIN) {
    magnitude = static_cast<uint32_t>(value);  // a 32-bit integer shown as its bit pattern
  } else {
    magnitude = static_cast<uint64_t>(value);
  }
  std::wstring digits = Digits(magnitude, kind == L'x' ? 16 : 10);
  // Precision zero-pads the digits before the sign is added: %.5d of -42 gives "-00042".
  if (precision > static_cast<int>(digits.size()))
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), L'0');
  return negative ? L"-" + digits : digits;
}

std::wstring FloatText(double value, int precision) {
  // With no precision given, two decimals are used; anything above 18 is cut to 18.
  if (precision < 0) precision = 2;
  if (precision > 18) precision = 18;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
  std::wstring text(buffer, buffer + std::char_traits<char>::length(buffer));
  // Every point that snprintf writes is replaced by the configured separator.
  for (auto& c : text)
    if (c == L'.') c = FormatSettings().DecimalSeparator;
  return text;
}

int ReadNumber(const std::wstring& templ, size_t& i) {
  int number = 0;
  while (i < templ.size() && templ[i] >= L'0' && templ[i] <= L'9') {
    number = number * 10 + (templ[i] - L'0');
    // Widths or precisions above 10000 fail here, which keeps the accumulation from overflowing
    // and the padding bounded.
    if (number > 10000) Fail(templ);
    ++i;
  }
  return number;
}

}  // namespace

std::wstring Format(const std::wstring& templ, std::initializer_list<FormatArg> argList) {
  const std::vector<FormatArg> args(argList);
  size_t next = 0;
  std::wstring out;
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != L'%') {
      out.push_back(templ[i]);
      continue;
    }
    // A "%" at the very end of the template has no directive and fails.
    if (++i >= templ.size()) Fail(templ);
    if (templ[i] == L'%') {
      out.push_back(L'%');
      continue;
    }
    const bool leftAlign = templ[i] == L'-';
    if (leftAlign) ++i;
    const int width = ReadNumber(templ, i);
    int precision = -1;
    if (i < templ.size() && templ[i] == L'.') {
      ++i;
      precision = ReadNumber(templ, i);
    }
    // Running out of arguments fails, but arguments left over after the template ends are ignored.
    if (i >= templ.size() || next >= args.size()) Fail(templ);
    // Lower-casing makes %X behave the same as %x; hex digits come out upper case either way
    // because Digits uses upper-case symbols.
    const wchar_t kind = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(templ[i])));
    const FormatArg& arg = args[next++];
    std::wstring text;
    switch (kind) {
      case L'd':
      case L'u':
      case L'x':
        if (!std::holds_alternative<int64_t>(arg.Value())) Fail(templ);
        text = IntegerText(arg, kind, precision);
        break;
      case L'f':
        if (!std::holds_alternative<double>(arg.Value())) Fail(templ);
        text = FloatText(std::get<double>(arg.Value()), precision);
        break;
      case L's':
        if (!std::holds_alternative<std::wstring>(arg.Value())) Fail(templ);
        text = std::get<std::wstring>(arg.Value());
        // For %s, precision truncates: %.3s of "abcdef" gives "abc".
        if (precision >= 0 && static_cast<int>(text.size()) > precision) text.resize(static_cast<size_t>(precision));
        break;
      default: Fail(templ);
    }
    // Width pads with blanks on the side chosen by "-"; text longer than the width is kept whole.
    out += Pad(std::move(text), width, leftAlign);
  }
  return out;
}
