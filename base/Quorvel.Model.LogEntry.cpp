/*
 * Checks a log row's columns in a fixed order and raises the first failure. The sentence passes
 * through Tr, while the column names in it stay untranslated.
 */
#include "Quorvel.Model.LogEntry.h"

#include "Format.h"
#include "GnuGetText.h"

void TLogEntry::Validate() const {
  const auto fail = [](const wchar_t* column) {
    throw ELogEntryInvalid(Format(Tr(L"The column \"%s\" of the log entry must not be empty"), {column}));
  };
  if (FIdentifier.empty()) fail(L"Identifier");
  if (FIdentifier.size() > IdentifierMaxLength)
    throw ELogEntryInvalid(Format(Tr(L"The column \"%s\" of the log entry is longer than %d characters"),
                                  {L"Identifier", static_cast<int>(IdentifierMaxLength)}));
  if (FStartTime == 0) fail(L"StartTime");
  if (FEventData.empty()) fail(L"EventData");
}
