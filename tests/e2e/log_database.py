"""The launcher's log database as the tests make it: the LogEntry table of log.db3 as the
programs create it."""

TABLE = ("CREATE TABLE IF NOT EXISTS LogEntry(ID INT NOT NULL,ParentId BIGINT NOT NULL,Identifier NVARCHAR(255) NOT "
         "NULL,EventId INT NOT NULL,StartTime DATETIME NOT NULL,EventData TEXT NOT NULL,ErrorCode BIGINT NOT "
         "NULL,VersionID INT NOT NULL,PRIMARY KEY (ID));")
