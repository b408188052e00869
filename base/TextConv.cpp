/*
 * Converts between UTF-8 and wide strings one code point at a time. Wide means UTF-16 where
 * wchar_t has two bytes, and one unit per code point otherwise. AsciiLower folds only A to Z and
 * leaves every other character as it is.
 */
#include "TextConv.h"

#include <cstdint>
#include <type_traits>

namespace {

constexpr bool WideIsUtf16 = sizeof(wchar_t) == 2;

// Goes through the unsigned type so that a signed wchar_t cannot sign-extend into a huge code
// point.
char32_t CodePoint(wchar_t unit) { return static_cast<std::make_unsigned_t<wchar_t>>(unit); }

void AppendWide(std::wstring& out, char32_t cp) {
  // U+1F600 becomes 0xF600 after the subtraction, then 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
  // 0xDE00.
  if (WideIsUtf16 && cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  constexpr char32_t replacement = 0xFFFD;
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The lead byte's top bits give the length; a continuation byte, or 0xF8 and above, gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      AppendWide(out, replacement);
      // Only one byte is consumed, so decoding resumes right after a bad lead and loses no
      // following character.
      ++i;
      continue;
    }
    // 0x7F >> length masks the lead's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    char32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms are refused: C0 80 decodes to 0, which is under 0x80, so it yields U+FFFD and
    // its 80 byte then yields a second one.
    if (!valid || cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendWide(out, replacement);
      ++i;
      continue;
    }
    AppendWide(out, cp);
    i += length;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = CodePoint(text[i]);
    if (WideIsUtf16 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && CodePoint(text[i + 1]) >= 0xDC00 &&
        CodePoint(text[i + 1]) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (CodePoint(text[i + 1]) - 0xDC00);
      ++i;
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::wstring AsciiLower(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}
