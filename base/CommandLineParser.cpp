/*
 * Turns switch elements into TSwitchValues one at a time. ParseSwitches hands each element to
 * ApplySwitch, which strips the prefix, lowercases the name and fills the matching field, using
 * ParseInteger for the delay. A flag must come without a value and a text switch must have one; an
 * unknown name or a malformed value ends the parse.
 */
#include "CommandLineParser.h"

#include <algorithm>
#include <optional>

#include "TextConv.h"

namespace {

std::optional<int32_t> ParseInteger(const std::wstring& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  // A lone sign or an empty text has no digits, so it is refused.
  if (i == text.size()) return std::nullopt;
  // A number beyond 32 bits stays at the nearest end of the range, so that the validator can
  // refuse a delay that is too long instead of it being dropped or wrapped.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
    // Capping at INT32_MAX + 1 keeps the product from overflowing and lets a minus sign reach
    // INT32_MIN exactly: "-2147483648" gives INT32_MIN and "99999999999" gives INT32_MAX.
    value = std::min(value * 10 + (text[i] - L'0'), int64_t(INT32_MAX) + 1);
  }
  value = negative ? -value : value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Applies one element; false when the element is not accepted.
bool ApplySwitch(const std::wstring& element, TSwitchValues& values) {
  size_t start;
  // This is checked before the one-character prefixes because "--delay" also starts with "-"; with
  // start 1 its name would begin with "-" and match nothing.
  if (element.rfind(L"--", 0) == 0)
    start = 2;
  else if (!element.empty() && (element[0] == L'/' || element[0] == L'-'))
    start = 1;
  else
    return false;
  // When neither separator occurs, npos minus start still takes the rest as the name, so "/SHOW"
  // gives "show" with no value.
  const size_t separator = element.find_first_of(L":=", start);
  const std::wstring name = AsciiLower(element.substr(start, separator - start));
  const bool hasValue = separator != std::wstring::npos;
  const std::wstring value = hasValue ? element.substr(separator + 1) : std::wstring();

  bool* flag = name == L"config"        ? &values.config
               : name == L"monitor"     ? &values.monitor
               : name == L"localconfig" ? &values.localconfig
               : name == L"show"        ? &values.show
                                        : nullptr;
  if (flag) {
    if (hasValue) return false;
    *flag = true;
    return true;
  }
  std::wstring* text = name == L"exec" ? &values.exec : name == L"password" ? &values.password : nullptr;
  if (text) {
    if (!hasValue) return false;
    *text = value;
    return true;
  }
  if (name == L"delay") {
    const auto number = hasValue ? ParseInteger(value) : std::nullopt;
    if (!number) return false;
    values.delay = *number;
    return true;
  }
  return false;
}

}  // namespace

TSwitchValues ParseSwitches(const std::vector<std::wstring>& arguments) {
  TSwitchValues values;
  for (const auto& element : arguments)
    if (!ApplySwitch(element, values)) break;
  return values;
}
