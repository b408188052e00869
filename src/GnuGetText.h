#pragma once
// The translation function: every user-visible text passes through Tr, with the English
// source text as the message id of the "default" domain.
#include <string>

std::wstring Tr(const std::wstring& msgid);
