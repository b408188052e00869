/*
 * Turns a configuration's facts and the current time into what its tile shows: the time since its
 * last run, a colour with a bar position, a problem count and a hint text. It also finds the last
 * run in log rows. Times are compared in rounded milliseconds, and a LastRun below 1 counts as
 * never run.
 */
#include "Dirrow.TileRules.h"

#include <cmath>

#include "Format.h"
#include "GnuGetText.h"

namespace Dirrow {

namespace {

constexpr int64_t MsPerDay = 86400000;
constexpr int64_t SecondsPerDay = 86400;

// Milliseconds between two times, rounded, so that a time stored to the millisecond does not
// lose one to floating-point error.
int64_t MillisecondsBetween(TDateTime a, TDateTime b) {
  return std::llround(std::fabs(a - b) * static_cast<double>(MsPerDay));
}

}  // namespace

std::wstring FormatTimeSince(TDateTime lastRun, TDateTime now) {
  if (lastRun < 1) return Tr(L"never");
  // The hours are whole and truncated; the difference is absolute, so a last run after now reads
  // the same as one before it.
  const int64_t hours = MillisecondsBetween(now, lastRun) / 3600000;
  return Format(L"%d %s, %d %s",
                {static_cast<int32_t>(hours / 24), Tr(L"days"), static_cast<int32_t>(hours % 24), Tr(L"hours")});
}

TTileStatus StatusOf(const TConfigFacts& facts, TDateTime now) {
  if (facts.LastRun < 1) return {facts.ReportEnabled ? TStatusColour::Red : TStatusColour::Grey, 100};
  const int64_t seconds = MillisecondsBetween(now, facts.LastRun) / 1000;
  const int64_t limit = static_cast<int64_t>(facts.ReportDays) * SecondsPerDay;
  // Example: ReportDays 7 gives a limit of 604800 s and orange from 518400 s on; with ReportDays 1
  // the tile is orange from the start.
  const int64_t warning = limit - SecondsPerDay < 0 ? 0 : limit - SecondsPerDay;
  if (!facts.ReportEnabled) return {TStatusColour::Grey, 0};
  if (seconds >= limit) return {TStatusColour::Red, 100};
  // Ties go to the even neighbour, as the default rounding mode does.
  const int percent = static_cast<int>(std::nearbyint(static_cast<double>(seconds) / limit * 100));
  const int position = percent > 100 ? 100 : percent;
  return {seconds >= warning ? TStatusColour::Orange : TStatusColour::Green, position};
}

int CountProblems(const TConfigFacts& facts, TDateTime now) {
  if (!facts.ReportEnabled) return 0;
  int problems = 0;
  if (!facts.ExeFileExists) ++problems;
  if (!facts.ExePathEmpty && !facts.ExePathExists) ++problems;
  if (!facts.ScriptPathExists) ++problems;
  // Day counts are compared directly, so a never-run LastRun of 0 counts as overdue.
  if (facts.LastRun < now - facts.ReportDays) ++problems;
  return problems;
}

std::wstring ProblemText(const TConfigFacts& facts) {
  std::wstring text;
  if (!facts.LoadError.empty()) text += facts.LoadError + L"\n";
  if (!facts.IdentifierMatchesFileName) text += L"id        : " + Tr(L"doesn't match the file name") + L"\n";
  if (!facts.ExeFileExists) text += L"exeFile   : " + Tr(L"doesn't exist") + L"\n";
  if (!facts.ExePathEmpty && !facts.ExePathExists) text += L"exePath   : " + Tr(L"doesn't exist") + L"\n";
  if (!facts.ScriptPathExists) text += L"script_path: " + Tr(L"doesn't exist");
  while (!text.empty() && (text.back() <= L' ')) text.pop_back();
  return text;
}

TDateTime LastRunTime(const std::vector<TLogEntry*>& rows, const std::wstring& identifier) {
  TDateTime result = 0;
  for (const TLogEntry* row : rows) {
    if (row->EventId() != EventScriptEnded && row->EventId() != EventSkipped) continue;
    if (row->Identifier() != identifier) continue;
    if (row->StartTime() > result) result = row->StartTime();
  }
  return result;
}

}  // namespace Dirrow
