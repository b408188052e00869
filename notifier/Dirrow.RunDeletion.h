#pragma once
// The deletion of a configuration's runs from the log, such that each run is whole or gone however
// the deletion ends: cancelled, its statement interrupted, or the program killed. The rows are
// found without the write lock; then whole runs go, oldest first, each write transaction taking a
// few of them with all their rows, so that a launcher waiting for its row waits a small part of its
// wait at most, and a transaction that does not come to its commit takes nothing.
#include <windows.h>

#include <cstdint>
#include <string>

#include "Quorvel.Database.h"

namespace Dirrow {

enum class TRunsToDelete {
  // The run and its rows.
  This,
  // The runs up to this one in row order, each with all its rows, the skips among them, and the
  // rows of such runs whose start row is already gone.
  ThisAndOlder,
};

// Rows that one write transaction deletes at most, unless a run has more: well under a second
// under Wine on a loaded machine.
inline constexpr int64_t DeleteTransactionRows = 2000;

// Deletes the runs of `Identifier` that `Which` names from the run `RecordId` on, with the rows a
// launcher adds to them meanwhile. A run with more rows than one transaction takes loses its start
// row in its first one: from then on it is gone from every list, and the rest of its rows follow.
// Waits for another program's lock in steps (the connection's own wait should be short), and
// after each transaction leaves the file to the others for as long as it held it. False when
// `Cancel` came first; what has gone by then are whole runs. Other errors pass on.
bool DeleteRuns(TTSQLiteConnection& Connection, HANDLE Cancel, const std::wstring& Identifier, int64_t RecordId,
                TRunsToDelete Which, int64_t TransactionRows = DeleteTransactionRows);

}  // namespace Dirrow
