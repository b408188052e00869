#include "Dirrow.LogData.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Dirrow.LocalDateTime.h"
#include "Format.h"
#include "GnuGetText.h"

namespace {

constexpr int ScriptStarted = 4;
constexpr double MillisecondsPerDay = 86400000.0;
// Deeper nesting than any event data ever has; it stops hostile text from exhausting the stack.
constexpr int MaxJsonDepth = 32;

// A strict reader of one JSON value over the text, for the event data of a row.
class TJsonReader {
public:
  explicit TJsonReader(const std::wstring& text) : FText(text) {}

  std::optional<TStringArray> TopLevelArray() {
    SkipBlanks();
    if (!Peek(L'[')) return std::nullopt;
    ++FPos;
    TStringArray items;
    SkipBlanks();
    if (Peek(L']')) {
      ++FPos;
    } else {
      for (;;) {
        SkipBlanks();
        const size_t start = FPos;
        std::wstring item;
        if (Peek(L'"')) {
          if (!String(&item)) return std::nullopt;
        } else {
          if (!Value(1)) return std::nullopt;
          item = FText.substr(start, FPos - start);
        }
        items.push_back(std::move(item));
        SkipBlanks();
        if (Peek(L',')) {
          ++FPos;
          continue;
        }
        if (!Peek(L']')) return std::nullopt;
        ++FPos;
        break;
      }
    }
    SkipBlanks();
    if (FPos != FText.size()) return std::nullopt;
    return items;
  }

private:
  bool Peek(wchar_t c) const { return FPos < FText.size() && FText[FPos] == c; }
  void SkipBlanks() {
    while (FPos < FText.size() &&
           (FText[FPos] == L' ' || FText[FPos] == L'\t' || FText[FPos] == L'\n' || FText[FPos] == L'\r'))
      ++FPos;
  }
  bool Digits() {
    const size_t start = FPos;
    while (FPos < FText.size() && FText[FPos] >= L'0' && FText[FPos] <= L'9') ++FPos;
    return FPos > start;
  }
  bool Literal(const wchar_t* word) {
    const std::wstring expected(word);
    if (FText.compare(FPos, expected.size(), expected) != 0) return false;
    FPos += expected.size();
    return true;
  }
  bool Number() {
    if (Peek(L'-')) ++FPos;
    if (Peek(L'0')) {
      ++FPos;
    } else if (!Digits()) {
      return false;
    }
    if (Peek(L'.')) {
      ++FPos;
      if (!Digits()) return false;
    }
    if (Peek(L'e') || Peek(L'E')) {
      ++FPos;
      if (Peek(L'+') || Peek(L'-')) ++FPos;
      if (!Digits()) return false;
    }
    return true;
  }
  bool String(std::wstring* out) {
    ++FPos;  // the opening quote
    while (FPos < FText.size()) {
      const wchar_t c = FText[FPos++];
      if (c == L'"') return true;
      if (c < 0x20) return false;
      if (c != L'\\') {
        if (out) out->push_back(c);
        continue;
      }
      if (FPos >= FText.size()) return false;
      const wchar_t escaped = FText[FPos++];
      wchar_t plain;
      switch (escaped) {
        case L'"': plain = L'"'; break;
        case L'\\': plain = L'\\'; break;
        case L'/': plain = L'/'; break;
        case L'b': plain = L'\b'; break;
        case L'f': plain = L'\f'; break;
        case L'n': plain = L'\n'; break;
        case L'r': plain = L'\r'; break;
        case L't': plain = L'\t'; break;
        case L'u': {
          if (FPos + 4 > FText.size()) return false;
          unsigned value = 0;
          for (int i = 0; i < 4; ++i) {
            const wchar_t h = FText[FPos++];
            value <<= 4;
            if (h >= L'0' && h <= L'9')
              value |= h - L'0';
            else if (h >= L'a' && h <= L'f')
              value |= h - L'a' + 10;
            else if (h >= L'A' && h <= L'F')
              value |= h - L'A' + 10;
            else
              return false;
          }
          plain = static_cast<wchar_t>(value);
          break;
        }
        default: return false;
      }
      if (out) out->push_back(plain);
    }
    return false;
  }
  // Elements and members are read only to be skipped.
  bool Container(wchar_t close, bool members, int depth) {
    ++FPos;
    SkipBlanks();
    if (Peek(close)) {
      ++FPos;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (members) {
        if (!Peek(L'"') || !String(nullptr)) return false;
        SkipBlanks();
        if (!Peek(L':')) return false;
        ++FPos;
        SkipBlanks();
      }
      if (!Value(depth + 1)) return false;
      SkipBlanks();
      if (Peek(L',')) {
        ++FPos;
        continue;
      }
      if (!Peek(close)) return false;
      ++FPos;
      return true;
    }
  }
  bool Value(int depth) {
    if (depth > MaxJsonDepth || FPos >= FText.size()) return false;
    switch (FText[FPos]) {
      case L'"': return String(nullptr);
      case L'[': return Container(L']', false, depth);
      case L'{': return Container(L'}', true, depth);
      case L't': return Literal(L"true");
      case L'f': return Literal(L"false");
      case L'n': return Literal(L"null");
      default: return Number();
    }
  }

  const std::wstring& FText;
  size_t FPos = 0;
};

}  // namespace

TStringArray JsonArrayItems(const std::wstring& text) {
  return TJsonReader(text).TopLevelArray().value_or(TStringArray{});
}

int64_t WholeSecondsBetween(TDateTime a, TDateTime b) {
  // Through whole milliseconds, so that a difference of exactly n seconds never reads n - 1.
  return std::llround(std::fabs(a - b) * MillisecondsPerDay) / 1000;
}

TLogData::TLogData(int64_t Id, int32_t EventId, TDateTime StartTime, std::wstring EventData, uint32_t ErrorCode)
    : FId(Id), FEventId(EventId), FStartTime(StartTime), FEventData(std::move(EventData)), FErrorCode(ErrorCode) {}

std::wstring TLogData::GetCaption() { return LocalDateTimeText(FStartTime); }

void TLogData::AddSubEntry(int64_t Id, std::shared_ptr<ILogData> LogData) {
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
  if (FSubEntries.empty()) return true;
  bool scriptStarted = false;
  for (const auto& [id, child] : FSubEntries) {
    const int32_t event = child->GetEventId();
    if (event == ScriptStarted) scriptStarted = true;
    if (event == 6 || event == 7) return true;
    // Any code counts: one of 2^31 or more is a failure too (an NTSTATUS such as 0xC0000005).
    if ((event == 3 || event == 4 || event == 5) && child->GetErrorCode() != 0) return true;
  }
  return !scriptStarted;
}

std::shared_ptr<ILogData> TLogDataContainer::FindById(int64_t Id) {
  const auto found = FIndex.find(Id);
  return found == FIndex.end() ? nullptr : FContainer[found->second].second;
}

std::shared_ptr<ILogData> TLogDataContainer::FindByString(const std::wstring& Id) {
  for (const auto& [id, run] : FContainer)
    if (run->GetCaption() == Id) return run;
  return nullptr;
}

void TLogDataContainer::AddOrSetValue(int64_t Id, std::shared_ptr<ILogData> LogData) {
  const auto [place, added] = FIndex.emplace(Id, FContainer.size());
  if (added)
    FContainer.emplace_back(Id, std::move(LogData));
  else
    FContainer[place->second].second = std::move(LogData);
}
