/*
 * Reads the Subsystem field of a PE image through bounds-checked little-endian reads, and shapes
 * command lines, paths and process names with plain string rules. SubsystemOffset walks the MZ
 * header, the header offset and the PE signature, with each read guarded by Holds. IsConsoleImage
 * then reads only the word at the offset it returns.
 */
#include "Quorvel.ProcessRules.h"

namespace {

constexpr size_t HeaderOffsetField = 0x3C;
// Covers the signature, the file header and the optional-header fields before Subsystem, which lie
// at the same place in 32-bit and 64-bit images.
constexpr size_t SubsystemFromSignature = 0x5C;
constexpr uint16_t ConsoleSubsystem = 3;  // IMAGE_SUBSYSTEM_WINDOWS_CUI

// Little-endian values; the caller has checked that they lie inside the image.
uint16_t Word(std::span<const uint8_t> image, size_t offset) {
  return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

uint32_t DoubleWord(std::span<const uint8_t> image, size_t offset) {
  return static_cast<uint32_t>(Word(image, offset)) | static_cast<uint32_t>(Word(image, offset + 2)) << 16;
}

// Checks the offset first and then compares the length with what is left, so offset plus length is
// never computed and cannot overflow.
bool Holds(std::span<const uint8_t> image, uint64_t offset, uint64_t length) {
  return offset <= image.size() && length <= image.size() - offset;
}

// A colon also counts, so "C:x.exe" splits into "C:" and "x.exe", while a forward slash does not
// count.
size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\:"); }

}  // namespace

std::optional<size_t> SubsystemOffset(std::span<const uint8_t> image) {
  if (!Holds(image, 0, 2) || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
  if (!Holds(image, HeaderOffsetField, 4)) return std::nullopt;
  // The header offset is a signed field: a negative one points nowhere in the file.
  const int32_t signature = static_cast<int32_t>(DoubleWord(image, HeaderOffsetField));
  if (signature < 0 || !Holds(image, static_cast<uint64_t>(signature), 4)) return std::nullopt;
  const size_t at = static_cast<size_t>(signature);
  if (image[at] != 'P' || image[at + 1] != 'E' || image[at + 2] != 0 || image[at + 3] != 0) return std::nullopt;
  // Widened before the addition, so an offset near the size limit cannot wrap.
  if (!Holds(image, uint64_t{at} + SubsystemFromSignature, 2)) return std::nullopt;
  return at + SubsystemFromSignature;
}

std::optional<bool> IsConsoleImage(std::span<const uint8_t> image) {
  const std::optional<size_t> subsystem = SubsystemOffset(image);
  if (!subsystem) return std::nullopt;
  return Word(image, *subsystem) == ConsoleSubsystem;
}

std::wstring ProcessCommandLine(const std::wstring& executable, const std::wstring& parameters) {
  return L"\"" + executable + L"\" " + parameters;
}

std::wstring WithoutDevicePrefix(const std::wstring& path) {
  const auto separator = [&](size_t at) { return path[at] == L'\\' || path[at] == L'/'; };
  if (path.size() < 4 || !separator(0) || !separator(1) || (path[2] != L'?' && path[2] != L'.') || !separator(3))
    return path;
  // Example: "\\?\UNC\srv\share\a.exe" gives "\\srv\share\a.exe", and "\\.\C:\a.exe" gives
  // "C:\a.exe". The UNC test ignores case, and the size test keeps index 7 in range.
  if (path.size() >= 8 && AsciiUpper(path.substr(4, 3)) == L"UNC" && separator(7)) return L"\\\\" + path.substr(8);
  return path.substr(4);
}

std::wstring FolderPart(const std::wstring& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring FileNamePart(const std::wstring& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring ConsoleWindowTitle(uint32_t tickCount) { return L"Quorvel_" + std::to_wstring(tickCount); }

std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

bool ImageNameMatches(const std::wstring& image, const std::wstring& upperName) {
  // Example: "C:\Tools\app.exe" matches "APP.EXE" through its file name. The whole-text test lets
  // a wanted name that is itself a path match too.
  return AsciiUpper(FileNamePart(image)) == upperName || AsciiUpper(image) == upperName;
}

bool IsSuccessExitCode(uint32_t code) { return code == 0 || code == 0xC000013Au; }
