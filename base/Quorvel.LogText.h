#pragma once
// The texts the run loggers write that need no Windows call: the JSON array of a row's
// event data and the elapsed seconds as the user reads them.
#include <string>
#include <vector>

using TStringArray = std::vector<std::wstring>;

// A JSON array of strings without any blank: ["a","b"], or [] for no values. Quote,
// backslash and solidus are escaped, as are backspace, tab, line feed, form feed and
// carriage return; every other character, non-ASCII included, stays as it is.
std::wstring ValuesToJson(const TStringArray& values);

// The general number form with up to 15 significant digits and the given decimal
// separator: 1.5 gives "1.5", 2 gives "2", 1E-6 and 1E20 take the exponent form.
std::wstring FloatToText(double value, wchar_t decimalSeparator);
