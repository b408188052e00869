#pragma once
// The texts of the tray window: balloons, the status line and its questions.
#include <optional>
#include <string>

#include "Quorvel.Exceptions.h"

constexpr int BalloonCount = 2;

// The balloon for a job event, with the program's file name (no folder); none for an index
// outside the table.
std::optional<std::wstring> BalloonText(int messageIndex, const std::wstring& exeFile);

// The tray menu's status line: waiting without a job, else the running time; a job that has
// not started yet (seconds 0 or less) keeps `current`.
std::wstring StatusText(const std::wstring& execId, int seconds, const std::wstring& current);

// The question after a configuration failed its checks or could not be read: the message,
// each error (none for an unreadable file), and the offer to open the editor.
std::wstring ConfigErrorQuestion(const std::wstring& message, const TStrings& errors);

// The question after a shortcut named a missing configuration: the message and the offer to
// delete the shortcut.
std::wstring ShortcutDeleteQuestion(const std::wstring& message);
