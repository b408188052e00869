"""The launcher's log database as the tests make it: the LogEntry table of log.db3 as the
programs create it, and another program that holds the file."""
import contextlib
import sqlite3

TABLE = ("CREATE TABLE IF NOT EXISTS LogEntry(ID INT NOT NULL,ParentId BIGINT NOT NULL,Identifier NVARCHAR(255) NOT "
         "NULL,EventId INT NOT NULL,StartTime DATETIME NOT NULL,EventData TEXT NOT NULL,ErrorCode BIGINT NOT "
         "NULL,VersionID INT NOT NULL,PRIMARY KEY (ID));")

# What another program's open transaction keeps from the others: "exclusive" every read and
# write, "reserved" every write (another writer), "reader" every commit (a read that goes on).
LOCKS = {"exclusive": ["BEGIN EXCLUSIVE"], "reserved": ["BEGIN IMMEDIATE"],
         "reader": ["BEGIN", "SELECT COUNT(*) FROM LogEntry"]}


@contextlib.contextmanager
def held_lock(database, kind="exclusive"):
    """Another program's connection to the log, holding the lock of `kind` (LOCKS) until the
    block ends or the holder rolls back."""
    holder = sqlite3.connect(database, isolation_level=None, check_same_thread=False)
    try:
        for statement in LOCKS[kind]:
            holder.execute(statement).fetchall()
        yield holder
    finally:
        holder.close()
