#pragma once
// Rules of starting and watching programs that need no Windows call: what the header of an
// executable image says, the command line and working directory of a start, the title of a
// console window, and how exit waiters compare image names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Where the optional header's Subsystem field lies in an image file, when the bytes are an
// executable image (MZ header, PE signature) long enough to hold it.
std::optional<size_t> SubsystemOffset(std::span<const uint8_t> image);

// Whether the image runs in the console subsystem; no value when the bytes are not an image.
// Every offset is checked against the size, so truncated or garbage files are "not an image".
std::optional<bool> IsConsoleImage(std::span<const uint8_t> image);

// The executable in double quotes, a blank, then the parameters (the blank stays when they are empty).
std::wstring ProcessCommandLine(const std::wstring& executable, const std::wstring& parameters);

// The path without the "\\?\" or "\\.\" that lets it bypass the path rules of Windows ("\\?\UNC\"
// gives back the "\\" of a share): the form a process's image path is read in.
std::wstring WithoutDevicePrefix(const std::wstring& path);

// Up to and including the last backslash or colon; empty when there is none.
std::wstring FolderPart(const std::wstring& path);
// After the last backslash or colon.
std::wstring FileNamePart(const std::wstring& path);

// "Quorvel_" and the tick count as an unsigned decimal number.
std::wstring ConsoleWindowTitle(uint32_t tickCount);

// Upper-cases the letters a to z only.
std::wstring AsciiUpper(std::wstring text);

// A process image (a file name or a full path) matches when its file name, or the whole
// text, equals the wanted name; `upperName` is already upper-cased with AsciiUpper.
bool ImageNameMatches(const std::wstring& image, const std::wstring& upperName);

// Exit codes that count as a successful end: 0, and 0xC000013A (STATUS_CONTROL_C_EXIT) of
// a console program ended by Ctrl+C or by closing its window.
bool IsSuccessExitCode(uint32_t code);
