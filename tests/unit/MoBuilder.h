/*
 * Builds .mo images in memory, in either byte order: a fixed header, two tables of length and
 * offset pairs, then each string followed by a zero byte.
 */
#pragma once
// Builds GNU gettext catalogues (.mo) byte by byte, so tests can also make damaged ones.
#include <cstdint>
#include <string>
#include <vector>

struct MoEntry {
  std::string Original;
  std::string Translation;
};

inline const char* const Utf8Header = "Language: de\nContent-Type: text/plain; charset=UTF-8\n";

// Layout: 28-byte header, table of originals, table of translations, then the strings.
inline constexpr uint32_t OriginalsTable = 28;

// Writes one 32-bit word into space already reserved; bigEndian puts the high byte first.
inline void PutWord(std::string& bytes, size_t offset, uint32_t value, bool bigEndian = false) {
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned shift = bigEndian ? 8 * (3 - i) : 8 * i;
    bytes[offset + i] = static_cast<char>((value >> shift) & 0xFF);
  }
}

// Both tables are reserved before any string; with two entries the translations start at 44 and
// the strings at 60.
inline std::string MoBytes(const std::vector<MoEntry>& entries, bool bigEndian = false) {
  const auto count = static_cast<uint32_t>(entries.size());
  const uint32_t translations = OriginalsTable + 8 * count;
  std::string bytes(translations + 8 * count, '\0');
  PutWord(bytes, 0, 0x950412de, bigEndian);
  PutWord(bytes, 4, 0, bigEndian);
  PutWord(bytes, 8, count, bigEndian);
  PutWord(bytes, 12, OriginalsTable, bigEndian);
  PutWord(bytes, 16, translations, bigEndian);
  // An empty hash table, whose offset is the end of the tables.
  PutWord(bytes, 20, 0, bigEndian);
  PutWord(bytes, 24, static_cast<uint32_t>(bytes.size()), bigEndian);
  // Records the string's length without its zero byte and its offset at the current end, then
  // appends it.
  auto append = [&](uint32_t table, uint32_t index, const std::string& text) {
    PutWord(bytes, table + 8 * index, static_cast<uint32_t>(text.size()), bigEndian);
    PutWord(bytes, table + 8 * index + 4, static_cast<uint32_t>(bytes.size()), bigEndian);
    bytes += text;
    bytes.push_back('\0');
  };
  for (uint32_t i = 0; i < count; ++i) {
    append(OriginalsTable, i, entries[i].Original);
    append(translations, i, entries[i].Translation);
  }
  return bytes;
}
