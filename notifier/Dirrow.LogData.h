#pragma once
// The run history of one configuration in memory: one LogEntry row with its child rows, and
// the runs keyed by their row ID, in the order read. Also the texts the history window shows
// for them. Nothing here needs a window.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DateTimeText.h"
#include "Quorvel.LogText.h"

class ILogData;
using TLogDataPairs = std::vector<std::pair<int64_t, std::shared_ptr<ILogData>>>;

class ILogData {
public:
  virtual ~ILogData() = default;
  // Row IDs are kept as 64-bit, as the table stores them.
  virtual int64_t GetId() = 0;
  // The start time as the user's short date and long time; the time is left out at midnight.
  virtual std::wstring GetCaption() = 0;
  virtual TDateTime GetStartTime() = 0;
  virtual int32_t GetEventId() = 0;
  // As stored: the unsigned 32-bit value of a Windows error or exit code, 0 for none.
  virtual uint32_t GetErrorCode() = 0;
  // Adds the child under `Id`, or replaces the child stored there.
  virtual void AddSubEntry(int64_t Id, std::shared_ptr<ILogData> LogData) = 0;
  // The child rows in the order added; empty when there are none.
  virtual const TLogDataPairs& GetSubEntries() = 0;
  // The line that describes this row; the run's start and script-start times give the seconds.
  virtual std::wstring GetDescription(TDateTime RunStartTime, TDateTime ScriptStartTime) = 0;
  // The start time of the first child of event 4 (script started); 0 when there is none.
  virtual TDateTime GetScriptStartTime() = 0;
  // The elements of the event data when it is a JSON array; otherwise none.
  virtual TStringArray GetEventDataItems() = 0;
  // Whether the run is marked as failed.
  virtual bool HasError() = 0;
};

class ILogDataContainer {
public:
  virtual ~ILogDataContainer() = default;
  virtual std::shared_ptr<ILogData> FindById(int64_t Id) = 0;
  // The first run whose caption is exactly `Id`, or null.
  virtual std::shared_ptr<ILogData> FindByString(const std::wstring& Id) = 0;
  virtual void AddOrSetValue(int64_t Id, std::shared_ptr<ILogData> LogData) = 0;
  // The runs in the order added.
  virtual const TLogDataPairs& GetEnumerator() = 0;
};

class TLogData : public ILogData {
public:
  TLogData(int64_t Id, int32_t EventId, TDateTime StartTime, std::wstring EventData, uint32_t ErrorCode);

  int64_t GetId() override { return FId; }
  std::wstring GetCaption() override;
  TDateTime GetStartTime() override { return FStartTime; }
  int32_t GetEventId() override { return FEventId; }
  uint32_t GetErrorCode() override { return FErrorCode; }
  void AddSubEntry(int64_t Id, std::shared_ptr<ILogData> LogData) override;
  const TLogDataPairs& GetSubEntries() override { return FSubEntries; }
  std::wstring GetDescription(TDateTime RunStartTime, TDateTime ScriptStartTime) override;
  TDateTime GetScriptStartTime() override;
  TStringArray GetEventDataItems() override;
  bool HasError() override;

private:
  int64_t FId;
  int32_t FEventId;
  TDateTime FStartTime;
  std::wstring FEventData;
  uint32_t FErrorCode;
  TLogDataPairs FSubEntries;
  // The largest Id among FSubEntries.
  int64_t FLargestSubId = 0;
};

class TLogDataContainer : public ILogDataContainer {
public:
  std::shared_ptr<ILogData> FindById(int64_t Id) override;
  std::shared_ptr<ILogData> FindByString(const std::wstring& Id) override;
  void AddOrSetValue(int64_t Id, std::shared_ptr<ILogData> LogData) override;
  const TLogDataPairs& GetEnumerator() override { return FContainer; }

private:
  TLogDataPairs FContainer;
  std::map<int64_t, size_t> FIndex;  // Id -> place in FContainer
};

// Whole seconds between two times, the absolute difference with the fraction dropped.
int64_t WholeSecondsBetween(TDateTime a, TDateTime b);
