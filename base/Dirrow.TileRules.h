#pragma once
// What a configuration's tile shows and how the overview counts problems, computed from plain
// facts so that it needs no window and no file system.
#include <cstdint>
#include <string>
#include <vector>

#include "DateTimeText.h"
#include "Quorvel.Model.LogEntry.h"

namespace Dirrow {

// Colour values with red in the lowest byte, then green, then blue (as COLORREF).
enum class TStatusColour : uint32_t { Red = 255, Grey = 8421504, Green = 32768, Orange = 42495 };

struct TTileStatus {
  TStatusColour Colour;
  int Position;  // 0 to 100
};

// What is known of one loaded configuration.
struct TConfigFacts {
  bool ReportEnabled = false;
  int32_t ReportDays = 0;
  bool IdentifierMatchesFileName = true;
  bool ExeFileExists = false;
  bool ExePathEmpty = true;
  bool ExePathExists = false;
  bool ScriptPathExists = false;  // false also for an empty path
  TDateTime LastRun = 0;          // below 1: never ran
  std::wstring LoadError;         // why the file could not be read at all; empty when it could
};

// The event ids that count as a run: the script ended, or the user skipped it.
inline constexpr int32_t EventScriptEnded = 5;
inline constexpr int32_t EventSkipped = 7;

// "never", or whole hours between the two times as "<d> days, <h> hours" (words translated).
std::wstring FormatTimeSince(TDateTime lastRun, TDateTime now);
// The tile's colour and bar: red or grey when it never ran, grey with reporting off, red from
// the limit of report days on, orange on the last day before it, green before.
TTileStatus StatusOf(const TConfigFacts& facts, TDateTime now);
// 0 with reporting off; otherwise one each for a missing program, a missing program folder
// (an empty one never counts), a missing script folder and an overdue last run.
int CountProblems(const TConfigFacts& facts, TDateTime now);
// The status hint: why the file could not be read, then one line per missing part; empty when
// all is well.
std::wstring ProblemText(const TConfigFacts& facts);
// The latest StartTime of the rows that count as a run of exactly `identifier` (letter case
// matters); 0 when there is none. This is the rule row by row; a reload applies it to the
// whole log in one query (TLogSummary), which the tests hold against this.
TDateTime LastRunTime(const std::vector<TLogEntry*>& rows, const std::wstring& identifier);

}  // namespace Dirrow
