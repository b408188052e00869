// The copy of LogEntry must have exactly the table's columns, types and keys, whatever shape of
// name the statement that made it had; a statement of a shape not understood gives no copy
// rather than a wrong one.
#include <gtest/gtest.h>

#include "Dirrow.LogIndexText.h"

namespace {

using namespace Dirrow;

// Checks that RenamedTableStatement rewrites a CREATE TABLE statement for LogEntry to name a
// quoted new table, keeping the rest of the text as written, and that QuotedIdentifier and
// ColumnList quote names by doubling inner quotes. Each case holds a test name, an input statement
// and the exact expected output, or nullptr where no result may come back. One parameterized test
// runs every case, and each run is named after its case.
struct TRenameCase {
  const char* Name;
  const char* Statement;
  const char* Renamed;  // nullptr: no copy
};

class RenamedTable : public testing::TestWithParam<TRenameCase> {};

TEST_P(RenamedTable, KeepsEverythingButTheName) {
  const auto renamed = RenamedTableStatement(GetParam().Statement, "LogEntryIndexed");
  if (!GetParam().Renamed) {
    // The streamed text is only built when the check fails, so the dereference runs only when a
    // result was wrongly returned.
    EXPECT_FALSE(renamed) << *renamed;
    return;
  }
  // ASSERT stops the test here, so the dereference below never touches an empty result.
  ASSERT_TRUE(renamed);
  EXPECT_EQ(*renamed, GetParam().Renamed);
}

// A name in double quotes, brackets or backticks counts as LogEntry once unquoted, as "Log""Entry"
// does. Only the table name is replaced, while the same word as a column name stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenamedTable,
    testing::Values(
        TRenameCase{"OursAsWritten", "CREATE TABLE LogEntry(ID INT NOT NULL,PRIMARY KEY (ID))",
                    "CREATE TABLE \"LogEntryIndexed\"(ID INT NOT NULL,PRIMARY KEY (ID))"},
        TRenameCase{"AfterAnEarlierRename", "CREATE TABLE \"LogEntry\"(ID INT)",
                    "CREATE TABLE \"LogEntryIndexed\"(ID INT)"},
        TRenameCase{"BlankBeforeColumns", "CREATE TABLE LogEntry (ID INT)",
                    "CREATE TABLE \"LogEntryIndexed\" (ID INT)"},
        TRenameCase{"Brackets", "CREATE TABLE [LogEntry](ID INT)", "CREATE TABLE \"LogEntryIndexed\"(ID INT)"},
        TRenameCase{"Backticks", "CREATE TABLE `LogEntry`(ID INT)", "CREATE TABLE \"LogEntryIndexed\"(ID INT)"},
        TRenameCase{"QuoteInsideTheName", "CREATE TABLE \"Log\"\"Entry\"(\"LogEntry\" INT)",
                    "CREATE TABLE \"LogEntryIndexed\"(\"LogEntry\" INT)"},
        TRenameCase{"NameInAColumnStaysAlone", "CREATE TABLE LogEntry(LogEntry INT)",
                    "CREATE TABLE \"LogEntryIndexed\"(LogEntry INT)"},
        TRenameCase{"UnclosedQuote", "CREATE TABLE \"LogEntry(ID INT)", nullptr},
        TRenameCase{"NoName", "CREATE TABLE (ID INT)", nullptr},
        TRenameCase{"NotATable", "CREATE VIEW LogEntry AS SELECT 1", nullptr}, TRenameCase{"Empty", "", nullptr}),
    [](const testing::TestParamInfo<TRenameCase>& test) { return test.param.Name; });

TEST(LogIndexText, NamesAreQuotedWithInnerQuotesDoubled) {
  EXPECT_EQ(QuotedIdentifier("ID"), "\"ID\"");
  EXPECT_EQ(QuotedIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(ColumnList({"ID", "Event Data"}, "NEW."), "NEW.\"ID\",NEW.\"Event Data\"");
  // With no list and no prefix argument the result is the empty string.
  EXPECT_EQ(ColumnList({}), "");
}

}  // namespace
