#pragma once
// Date-times as the user's regional settings show them.
#include <string>

#include "DateTimeText.h"

// The short date, a space and the long time; only the date at exactly midnight.
std::wstring LocalDateTimeText(TDateTime value);
