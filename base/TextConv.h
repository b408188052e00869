#pragma once
// UTF-8 <-> UTF-16 conversion without the Windows API. Invalid UTF-8 sequences become
// U+FFFD; unpaired surrogates are written as U+FFFD in UTF-8. Where wchar_t has 32 bits (the
// base library's tests on Linux), wide strings hold UTF-32 instead.
#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring AsciiLower(std::wstring text);
