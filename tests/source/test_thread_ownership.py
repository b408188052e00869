"""Threads of the programs are started by TWorkerThread (win/WorkerThread.h/.cpp) only: a thread
started any other way comes with its own way to be stopped, or with none."""
import re

from source_files import lines_matching

OWNERS = {"WorkerThread.h", "WorkerThread.cpp"}
STARTING = re.compile(r"\bstd::(?:thread|jthread|async)\b|\b(?:CreateThread|CreateRemoteThread|_beginthreadex?)\s*\(")


def test_no_thread_is_started_outside_the_worker_thread_type():
    problems = lines_matching(STARTING, OWNERS)
    assert not problems, "start threads through TWorkerThread:\n" + "\n".join(problems)
