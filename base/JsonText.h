#pragma once
// The JSON that the log's event data holds: an array of strings, read strictly, because the
// log is a file any program can write.
#include <string>

#include "Quorvel.LogText.h"

// The elements of a JSON array as texts: a string's characters, any other value as written.
// Text that is not one well-formed JSON array, or is nested too deeply, gives no elements.
TStringArray JsonArrayItems(const std::wstring& text);
