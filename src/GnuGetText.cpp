/*
 * Returns each message id unchanged, so texts stay English.
 */
#include "GnuGetText.h"

std::wstring Tr(const std::wstring& msgid) { return msgid; }
