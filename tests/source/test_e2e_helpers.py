"""End-to-end test files share helpers only through conftest.py and the helper modules beside
it: a test file that imports another breaks when that one is renamed or split, and a fixture
imported that way reads as an unused name."""
import ast
from pathlib import Path

E2E = Path(__file__).resolve().parents[1] / "e2e"


def imported_modules(path):
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
        if isinstance(node, ast.Import):
            yield from (alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module:
            yield node.module


def test_no_end_to_end_file_imports_a_test_file():
    problems = [f"{path.name} imports {module}"
                for path in sorted(E2E.glob("*.py"))
                for module in imported_modules(path) if module.split(".")[0].startswith("test_")]
    assert not problems, "move the shared helper into conftest.py or a helper module:\n" + "\n".join(problems)

