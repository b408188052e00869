/*
 * Builds and reads the in-memory run tree. TLogData holds one row and its children in the order
 * added, and derives the description, the script start and the failure mark from the children's
 * event ids. TLogDataContainer keeps runs in a vector, with a map from Id to vector position.
 */
#include "Dirrow.LogData.h"

#include <algorithm>
#include <cmath>

#include "Dirrow.LocalDateTime.h"
#include "Format.h"
#include "GnuGetText.h"
#include "JsonText.h"

namespace {

constexpr int ScriptStarted = 4;
constexpr double MillisecondsPerDay = 86400000.0;
}  // namespace

// For example, 2.9996 seconds rounds to 3000 ms and gives 3, and 3.4 seconds gives 3400 ms and
// then 3.
int64_t WholeSecondsBetween(TDateTime a, TDateTime b) {
  // Through whole milliseconds, so that a difference of exactly n seconds never reads n - 1.
  return std::llround(std::fabs(a - b) * MillisecondsPerDay) / 1000;
}

TLogData::TLogData(int64_t Id, int32_t EventId, TDateTime StartTime, std::wstring EventData, uint32_t ErrorCode)
    : FId(Id), FEventId(EventId), FStartTime(StartTime), FEventData(std::move(EventData)), FErrorCode(ErrorCode) {}

std::wstring TLogData::GetCaption() { return LocalDateTimeText(FStartTime); }

void TLogData::AddSubEntry(int64_t Id, std::shared_ptr<ILogData> LogData) {
  // Rows come in ascending Id: one above every Id so far cannot be there yet, so a run of any
  // size is read in one pass. Only an Id out of that order is looked for.
  if (FSubEntries.empty() || Id > FLargestSubId) {
    FLargestSubId = Id;
    FSubEntries.emplace_back(Id, std::move(LogData));
    return;
  }
  // An Id at or below the largest is searched linearly; a match is replaced in place, so the child
  // keeps its first position.
  const auto known =
      std::find_if(FSubEntries.begin(), FSubEntries.end(), [Id](const auto& entry) { return entry.first == Id; });
  if (known != FSubEntries.end())
    known->second = std::move(LogData);
  else
    FSubEntries.emplace_back(Id, std::move(LogData));
}

std::wstring TLogData::GetDescription(TDateTime RunStartTime, TDateTime ScriptStartTime) {
  const auto after = [&] { return Format(Tr(L"after %d seconds"), {WholeSecondsBetween(RunStartTime, FStartTime)}); };
  const auto took = [&] {
    // Below 0.1 means no script-start child was found (GetScriptStartTime gave 0), so no duration
    // is shown.
    return ScriptStartTime < 0.1 ? std::wstring()
                                 : Format(Tr(L"(took %d seconds)"), {WholeSecondsBetween(ScriptStartTime, FStartTime)});
  };
  switch (FEventId) {
    case 1: return Format(Tr(L"Application started at %s"), {GetCaption()});
    case 2: return Format(Tr(L"Application successfully ended at %s %s"), {GetCaption(), after()});
    case 3: return Format(Tr(L"Application ended with error %s"), {after()});
    case 4: return Format(Tr(L"Script started at %s"), {GetCaption()});
    case 5: return Format(Tr(L"✅ Action finished at %s %s"), {GetCaption(), took()});
    case 6: return Tr(L"❎ Script was canceled and not executed");
    case 7: return Format(Tr(L"❎ Script was skipped at %s"), {GetCaption()});
    default: return L"";
  }
}

TDateTime TLogData::GetScriptStartTime() {
  for (const auto& [id, child] : FSubEntries)
    if (child->GetEventId() == ScriptStarted) return child->GetStartTime();
  return 0;
}

TStringArray TLogData::GetEventDataItems() { return JsonArrayItems(FEventData); }

bool TLogData::HasError() {
  // A run without any child row is marked failed.
  if (FSubEntries.empty()) return true;
  bool scriptStarted = false;
  for (const auto& [id, child] : FSubEntries) {
    const int32_t event = child->GetEventId();
    if (event == ScriptStarted) scriptStarted = true;
    if (event == 6 || event == 7) return true;
    // Any code counts: one of 2^31 or more is a failure too (an NTSTATUS such as 0xC0000005).
    if ((event == 3 || event == 4 || event == 5) && child->GetErrorCode() != 0) return true;
  }
  // With no failing child, the run still fails unless a child had event 4; a run whose children
  // are only event 2 fails.
  return !scriptStarted;
}

std::shared_ptr<ILogData> TLogDataContainer::FindById(int64_t Id) {
  const auto found = FIndex.find(Id);
  // The stored positions stay valid because entries are only appended or replaced, never removed.
  return found == FIndex.end() ? nullptr : FContainer[found->second].second;
}

std::shared_ptr<ILogData> TLogDataContainer::FindByString(const std::wstring& Id) {
  // Linear in the order added, so with duplicate captions the earliest run wins.
  for (const auto& [id, run] : FContainer)
    if (run->GetCaption() == Id) return run;
  return nullptr;
}

void TLogDataContainer::AddOrSetValue(int64_t Id, std::shared_ptr<ILogData> LogData) {
  // emplace inserts only for a new Id, storing the next vector position; for a known Id it returns
  // the existing position, and the run there is replaced.
  const auto [place, added] = FIndex.emplace(Id, FContainer.size());
  if (added)
    FContainer.emplace_back(Id, std::move(LogData));
  else
    FContainer[place->second].second = std::move(LogData);
}
