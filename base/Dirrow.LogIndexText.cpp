#include "Dirrow.LogIndexText.h"

namespace Dirrow {

namespace {

// Where a name of the shape SQLite accepts ends: a quoted one at its closing quote (a doubled
// quote is part of it), a bare one at the first character that cannot be in it.
std::optional<size_t> NameEnd(const std::string& text, size_t start) {
  if (start >= text.size()) return std::nullopt;
  const char open = text[start];
  const char close = open == '[' ? ']' : open;
  if (open == '"' || open == '`' || open == '\'' || open == '[') {
    for (size_t at = start + 1; at < text.size(); ++at) {
      if (text[at] != close) continue;
      if (close != ']' && at + 1 < text.size() && text[at + 1] == close) {
        ++at;
        continue;
      }
      return at + 1;
    }
    return std::nullopt;
  }
  size_t at = start;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (!(c >= 0x80 || c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
          (c >= 'A' && c <= 'Z')))
      break;
    ++at;
  }
  if (at == start) return std::nullopt;
  return at;
}

}  // namespace

std::string QuotedIdentifier(const std::string& Name) {
  std::string quoted = "\"";
  for (const char c : Name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::optional<std::string> RenamedTableStatement(const std::string& Statement, const std::string& NewName) {
  // SQLite keeps the statement from the table's name on, behind these words of its own.
  const std::string prefix = "CREATE TABLE ";
  if (Statement.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const auto end = NameEnd(Statement, prefix.size());
  if (!end) return std::nullopt;
  return prefix + QuotedIdentifier(NewName) + Statement.substr(*end);
}

std::string ColumnList(const std::vector<std::string>& Columns, const std::string& Prefix) {
  std::string list;
  for (const std::string& column : Columns) list += (list.empty() ? "" : ",") + Prefix + QuotedIdentifier(column);
  return list;
}

}  // namespace Dirrow
