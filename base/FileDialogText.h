#pragma once
// Text rules of the file dialogs that need no Windows call.
#include <string>

// "Description|Pattern|Description|Pattern" as the open-file dialog wants it: every part
// ended by a null character and the list by one more. A description without pattern at the
// end is dropped; an empty filter gives empty text (no filter).
std::wstring DialogFilterText(const std::wstring& filter);

// The directory that a name typed into the directory chooser means: an absolute path (drive
// or network share) as typed, anything else below the folder selected at the time.
std::wstring TypedDirectory(const std::wstring& typed, const std::wstring& selectedFolder);
