/*
 * TReader wraps the bytes, checks the magic number and major revision on construction, reads
 * 32-bit words in the detected byte order, and bounds-checks every string-table entry. TMoFile
 * uses it to read the count and the two table offsets. It then decodes each non-empty translation
 * from UTF-8 into a map and requires the header entry to declare UTF-8. Every failed check throws
 * EMoFileError.
 */
#include "MoFile.h"

#include <cctype>
#include <cstdint>

#include "TextConv.h"

namespace {

constexpr uint32_t Magic = 0x950412de;
constexpr uint32_t SwappedMagic = 0xde120495;
// Seven 32-bit words must be present before any header field is read.
constexpr size_t HeaderSize = 28;

class TReader {
public:
  TReader(std::string_view bytes, const std::wstring& path) : FBytes(bytes), FPath(path) {
    if (FBytes.size() < HeaderSize) Fail();
    const uint32_t magic = Word(0);
    // Reading the swapped magic means the file has the other byte order, and every later word is
    // read with its bytes reversed.
    if (magic == SwappedMagic)
      FSwapped = true;
    else if (magic != Magic)
      Fail();
    // Major revisions 0 and 1 share the layout we read; a later one may not.
    if ((Word(4) >> 16) > 1) Fail();
  }

  uint32_t Word(uint64_t offset) const {
    // The offset is 64-bit, so offset + 4 cannot wrap past the size check.
    if (offset + 4 > FBytes.size()) Fail();
    uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) {
      // By default the bytes are assembled from the highest address down, so stored bytes de 12 04
      // 95 read as Magic; when swapped, the lowest address comes first.
      const auto byte = static_cast<uint8_t>(FBytes[offset + (FSwapped ? i : 3 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

  // Entry `index` of the string table at `table`: a length and an offset, both checked.
  std::string_view String(uint32_t table, uint32_t index) const {
    // 64-bit sums keep table + index * 8 and offset + length from wrapping around 32 bits and
    // slipping past the checks.
    const uint64_t entry = uint64_t(table) + uint64_t(index) * 8;
    const uint64_t length = Word(entry);
    const uint64_t offset = Word(entry + 4);
    if (offset + length > FBytes.size()) Fail();
    std::string_view text = FBytes.substr(offset, length);
    // A plural entry holds its forms separated by NUL; the first one is the message.
    return text.substr(0, text.find('\0'));
  }

  [[noreturn]] void Fail() const { throw EMoFileError::Invalid(FPath); }

private:
  std::string_view FBytes;
  const std::wstring& FPath;
  bool FSwapped = false;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool DeclaresUtf8(std::string_view header) {
  for (size_t start = 0; start < header.size();) {
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = header.substr(start, end - start);
    if (StartsWithNoCase(line, "Content-Type:")) {
      for (size_t at = 0; at < line.size(); ++at)
        if (StartsWithNoCase(line.substr(at), "charset=")) {
          std::string_view charset = line.substr(at + 8);
          charset = charset.substr(0, charset.find_first_of(" \t\r;"));
          // The charset must be exactly "utf-8" in any case, so "utf8" or "utf-8x" is refused.
          return charset.size() == 5 && StartsWithNoCase(charset, "utf-8");
        }
    }
    // The header is split at "\n"; a trailing "\r" is excluded from the charset value by
    // find_first_of.
    start = end + 1;
  }
  return false;
}

}  // namespace

TMoFile::TMoFile(std::string_view bytes, const std::wstring& path) {
  const TReader reader(bytes, path);
  const uint32_t count = reader.Word(8);
  const uint32_t originals = reader.Word(12);
  const uint32_t translations = reader.Word(16);
  // Both tables must lie inside the file before the count is trusted for anything.
  if (uint64_t(originals) + uint64_t(count) * 8 > bytes.size() ||
      uint64_t(translations) + uint64_t(count) * 8 > bytes.size())
    reader.Fail();
  bool utf8 = false;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view original = reader.String(originals, i);
    const std::string_view translation = reader.String(translations, i);
    // An empty original is the header entry, and its translation is scanned for the charset; if
    // several exist, the last one decides.
    if (original.empty()) {
      utf8 = DeclaresUtf8(translation);
      continue;
    }
    // Empty translations are not stored, so Find reports none for them; for a duplicate original,
    // emplace keeps the first.
    if (!translation.empty()) FEntries.emplace(Utf8ToWide(original), Utf8ToWide(translation));
  }
  // This is checked only after every entry has been read, and it raises a message of its own
  // rather than Invalid.
  if (!utf8) throw EMoFileError(L"The translation catalogue " + path + L" does not declare the UTF-8 character set");
}

std::optional<std::wstring> TMoFile::Find(const std::wstring& msgid) const {
  const auto found = FEntries.find(msgid);
  if (found == FEntries.end()) return std::nullopt;
  return found->second;
}
