#pragma once
// Rules on paths and file names that need no file system.
#include <string>

// The path with one backslash at its end (an empty path stays empty).
std::wstring IncludeTrailingBackslash(const std::wstring& path);

// The folder of the launcher's settings, configurations and logs in the roaming application-data
// folder `appData`, with a trailing backslash.
std::wstring SettingsFolderIn(const std::wstring& appData);

// Text that may stand at the start of a file name in a folder without leaving it or naming
// something else: no path separator, drive colon, wildcard, quote, pipe, angle bracket or
// control character; not "." or ".."; and not a device name such as CON, NUL or COM1 (with
// or without extension). Empty text passes.
bool IsFileNamePart(const std::wstring& text);
