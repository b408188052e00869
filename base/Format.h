#pragma once
// printf-style formatting with the template semantics the program's texts use:
// %s, %d, %u, %x (upper-case hex), %f with width, precision and "-" for left alignment,
// and %% for a percent sign. Every argument is type-checked against its directive, so a
// translated template that asks for the wrong kind of value raises EFormatError instead of
// reading garbage.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "Quorvel.Exceptions.h"

class EFormatError : public Exception {
public:
  using Exception::Exception;
};

class FormatArg {
public:
  FormatArg(int value) : FValue(static_cast<int64_t>(value)) {}
  FormatArg(long value) : FValue(static_cast<int64_t>(value)) {}
  FormatArg(unsigned value) : FValue(static_cast<int64_t>(value)) {}
  FormatArg(unsigned long value) : FValue(static_cast<int64_t>(value)) {}
  FormatArg(long long value) : FValue(static_cast<int64_t>(value)) {}
  FormatArg(double value) : FValue(value) {}
  FormatArg(const wchar_t* value) : FValue(std::wstring(value)) {}
  FormatArg(std::wstring value) : FValue(std::move(value)) {}
  FormatArg(bool) = delete;

  const std::variant<int64_t, double, std::wstring>& Value() const { return FValue; }

private:
  std::variant<int64_t, double, std::wstring> FValue;
};

// The locale rule for %f: the user's decimal separator, set once at start-up.
struct TFormatSettings {
  wchar_t DecimalSeparator = L'.';
};
TFormatSettings& FormatSettings();

std::wstring Format(const std::wstring& templ, std::initializer_list<FormatArg> args);
