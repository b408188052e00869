/*
 * TJsonReader is a cursor over the text. TopLevelArray reads the outer array and, for each
 * element, either decodes a string or validates any other value through Value. Value dispatches to
 * String, Container, Literal or Number, and the element's raw slice is copied as its text. Any
 * failure at any depth empties the whole result. A depth counter, passed down through Container,
 * bounds the recursion.
 */
#include "JsonText.h"

#include <optional>

namespace {

// Deeper nesting than any event data ever has; it stops hostile text from exhausting the stack.
constexpr int MaxJsonDepth = 32;

// A strict reader of one JSON value over the text, for the event data of a row.
class TJsonReader {
public:
  explicit TJsonReader(const std::wstring& text) : FText(text) {}

  // On any malformed input this returns no value rather than partial items, which JsonArrayItems
  // turns into an empty array.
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
          // Strings are decoded, while other values are copied as written: [1.5, true, {"a":1}]
          // gives "1.5", "true" and {"a":1} with its quotes.
          if (!String(&item)) return std::nullopt;
        } else {
          // The outer array counts as level 1, so nested containers start at depth 2.
          if (!Value(1)) return std::nullopt;
          item = FText.substr(start, FPos - start);
        }
        items.push_back(std::move(item));
        SkipBlanks();
        // After a comma the loop demands another value, so a trailing comma as in "[1,]" fails
        // when Value meets "]".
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
    // Anything other than blanks after the closing bracket rejects the whole text.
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
    // A leading zero takes no further digits, so "01" stops after the 0 and the following "1"
    // fails the comma or bracket check.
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
      // Raw control characters inside a string are rejected, as JSON requires them escaped.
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
              value |= static_cast<unsigned>(h - L'0');
            else if (h >= L'a' && h <= L'f')
              value |= static_cast<unsigned>(h - L'a' + 10);
            else if (h >= L'A' && h <= L'F')
              value |= static_cast<unsigned>(h - L'A' + 10);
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
        // Object keys must be strings; passing nullptr validates the key without keeping it.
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
    // Exceeding the depth limit, or reaching the end where a value is expected, fails.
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

  // The reader holds a reference, so the text must outlive it; JsonArrayItems uses it within one
  // expression.
  const std::wstring& FText;
  size_t FPos = 0;
};

}  // namespace

TStringArray JsonArrayItems(const std::wstring& text) {
  return TJsonReader(text).TopLevelArray().value_or(TStringArray{});
}
