#pragma once
// The statements with which an old log gets its indexes in pieces: a copy of LogEntry under
// another name, filled row by row and indexed as it fills, then put in LogEntry's place. Plain
// text, so that the shapes a foreign writer may have given the table are tested natively.
#include <optional>
#include <string>
#include <vector>

namespace Dirrow {

// A name as SQL reads it, whatever it holds: in double quotes, inner quotes doubled.
std::string QuotedIdentifier(const std::string& Name);

// The table's own CREATE TABLE statement as sqlite_master keeps it ("CREATE TABLE <name>..."),
// with the name replaced by `NewName`, so that the copy has exactly the table's columns, types
// and keys. Nothing for a statement of another shape.
std::optional<std::string> RenamedTableStatement(const std::string& Statement, const std::string& NewName);

// The columns, quoted and separated by commas, each preceded by `Prefix` ("NEW." in a trigger).
std::string ColumnList(const std::vector<std::string>& Columns, const std::string& Prefix = {});

}  // namespace Dirrow
