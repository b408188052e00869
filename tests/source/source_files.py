"""The programs' own source files, for the checks over the sources."""
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def code_files():
    """Every .cpp and .h of the programs: not the tests, the benchmarks, builds or hidden folders."""
    for path in sorted(ROOT.rglob("*")):
        parts = path.relative_to(ROOT).parts
        if path.suffix not in (".cpp", ".h") or any(p.startswith((".", "build")) or p in ("tests", "bench") for p in parts):
            continue
        yield path


def lines_matching(pattern, owners):
    """`file:line: text` of every code line (comments left out) that matches, outside the owners."""
    found = []
    for path in code_files():
        if path.name in owners:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if pattern.search(line.split("//")[0]):
                found.append(f"{path.relative_to(ROOT)}:{number}: {line.strip()}")
    return found
