#pragma once
// The rules of the configuration editor's fields that need no window: the identifier's
// clean-up and the monitor methods' places in the list.
#include <string>

// The identifier as a file name: `emptyDefault` for an empty text, blanks removed and every
// character a file name cannot hold replaced by "_".
std::wstring CleanIdentifier(const std::wstring& text, const std::wstring& emptyDefault);

// The list item of a monitor method name: 0 by process id, 2 by path, 1 (by name) otherwise.
int MonitorMethodItem(const std::wstring& method);
// The method name of a list item; by name for anything that is not item 0 or 2.
std::wstring MonitorMethodOfItem(int item);
