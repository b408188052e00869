#pragma once
// One row of table LogEntry: a step of a job run, a manual run or a skipped run.
#include <cstdint>
#include <string>

#include "DateTimeText.h"
#include "Quorvel.Exceptions.h"

// A row that breaks a column rule; nothing was written.
class ELogEntryInvalid : public Exception {
public:
  using Exception::Exception;
};

class TLogEntry {
public:
  static constexpr const wchar_t* TableName = L"LogEntry";
  static constexpr size_t IdentifierMaxLength = 255;

  // Drawn by the data layer when the row is inserted; 0 before.
  int32_t ID() const { return FID; }
  int64_t ParentId() const { return FParentId; }
  void SetParentId(int64_t value) { FParentId = value; }
  const std::wstring& Identifier() const { return FIdentifier; }
  void SetIdentifier(const std::wstring& value) { FIdentifier = value; }
  int32_t EventId() const { return FEventId; }
  void SetEventId(int32_t value) { FEventId = value; }
  TDateTime StartTime() const { return FStartTime; }
  void SetStartTime(TDateTime value) { FStartTime = value; }
  const std::wstring& EventData() const { return FEventData; }
  void SetEventData(const std::wstring& value) { FEventData = value; }
  int64_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(int64_t value) { FErrorCode = value; }
  int32_t VersionID() const { return FVersionID; }

  // The checks before an insert: Identifier and EventData not empty, Identifier at most
  // 255 characters, StartTime set. Raises ELogEntryInvalid naming the column.
  void Validate() const;

private:
  friend class TTContext;
  int32_t FID = 0;
  int64_t FParentId = 0;
  std::wstring FIdentifier;
  int32_t FEventId = 0;
  TDateTime FStartTime = 0;
  std::wstring FEventData;
  int64_t FErrorCode = 0;
  int32_t FVersionID = 0;
};
