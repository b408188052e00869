#pragma once
// The rules of desktop shortcuts that need no shell: paths and argument texts.
#include <functional>
#include <string>

using TFileExistsFunction = std::function<bool(const std::wstring& FileName)>;

// The path when such a file exists, else the path without its first " (x86)" when that
// file exists (a link made on a 32-bit system), else empty text.
std::wstring FixProgramFilesPath(const std::wstring& Path, const TFileExistsFunction& FileExists);

// The file a shortcut named FileName gets in Folder, or empty text when FileName is no bare
// ".lnk" file name (it would leave the folder or be no shortcut) or the folder is unknown.
std::wstring ShortcutFilePath(const std::wstring& Folder, const std::wstring& FileName);

// Whether text names a shortcut file by its full path: a drive or network path ending in
// ".lnk". Only such a name is believed to be the link a process was started from.
bool IsShortcutFilePath(const std::wstring& Text);

// The arguments that start the job Identifier: "/exec:" and the identifier, quoted when it
// holds a blank so that it stays one switch. Raises EArgumentException for an identifier
// that names no configuration file, since it could carry further switches.
std::wstring ExecArguments(const std::wstring& Identifier);
