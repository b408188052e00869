#pragma once
// Text rules of the utility service that need no Windows call: lines joined and split at
// carriage returns, the password rule, the time-stamp text and the error-dialog text.
#include <cstdint>
#include <optional>
#include <string>

#include "Quorvel.Exceptions.h"

std::wstring RemoveTrailingCR(const std::wstring& text);
std::wstring JoinLinesWithCR(const TStrings& lines);
TStrings SplitLinesAtCR(const std::wstring& text);
// The lines of an edit control's text: breaks are CR LF, CR or LF; a break at the end gives
// no further line.
TStrings SplitLinesAtBreaks(const std::wstring& text);

// A decimal 32-bit integer with an optional sign and nothing else; anything else, or a value
// out of range, does not convert.
std::optional<int32_t> TextToInt32(const std::wstring& text);

// At least 6 UTF-16 units with an ASCII lower-case letter, upper-case letter and digit.
bool IsComplexPassword(const std::wstring& password);

struct TDateTimeParts {
  int Year, Month, Day, Hour, Minute, Second;
};
// "yyyy-mm-dd hh_nn_ss"
std::wstring NowStringOf(const TDateTimeParts& time);

// The text as it stands when it has at most `maxLength` UTF-16 units; otherwise its start,
// never a half character, followed by "…". Messages quote outside values through it, so that
// a huge or broken value cannot flood a message box.
std::wstring ShortPrefix(const std::wstring& text, size_t maxLength = 40);

// The system's message with trailing control characters, blanks and full stops removed.
std::wstring TrimSystemMessage(const std::wstring& message);

// A system message with its numbered inserts (%1 to %99, with any !format! after the number)
// filled: %1 with `fileName`; every other insert, and %1 when no file name is given, is left
// out together with one blank beside it, so no raw "%1" reaches the user.
std::wstring FillMessageInserts(const std::wstring& message, const std::wstring& fileName);

// The template (translated by the caller), filled with the code and the system message,
// with the caller's information after two LF CR pairs when there is any.
std::wstring Win32ErrorDialogText(const std::wstring& templ, uint32_t code, const std::wstring& systemMessage,
                                  const std::wstring& information);

// The untranslated template: note LF before CR.
inline const wchar_t* const Win32ErrorTemplate = L"Error Code 0x%16x:\n\r%s";

// The caption of the error dialogs. The catalogue has no entry for it, so it reads the same in
// every language.
inline const wchar_t* const ErrorDialogCaption = L"Error";
