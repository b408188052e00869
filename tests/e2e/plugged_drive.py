"""A plugged-in drive for the drive batch: the letter Wine mounts the test's folder as, the
drive file at its root and the reminder to eject it."""

LETTER = "Q"
EJECT = "You should eject the drive properly before disconnecting it from the PC"
DRIVE_FILE = ("if:\n  driveletter: {letter}\n  password: Abc123\n"
              "then:\n  execute: my scripts\\run me.cmd\n  confirm: {confirm}\n")
