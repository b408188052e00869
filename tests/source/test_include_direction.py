"""The five layers include only downwards: base < win < services < launcher, notifier; the notifier
uses no window of the launcher. Each layer's library sees only the include folders below it, but
a path such as "../services/X.h" reaches past that, so the includes themselves are checked."""
import re

from source_files import ROOT, code_files

MAY_INCLUDE = {
    "base": {"base"},
    "win": {"base", "win"},
    "services": {"base", "win", "services"},
    "launcher": {"base", "win", "services", "launcher"},
    "notifier": {"base", "win", "services", "notifier"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def layer_of(root, path):
    """The layer folder a file of the programs lies in, or None for anything else."""
    try:
        top = path.resolve().relative_to(root).parts[0]
    except ValueError:
        return None
    return top if top in MAY_INCLUDE else None


def included_layers(root, source, name):
    """The layers of the files an include may name: the file beside the source, as the compiler
    takes it first, else every layer's file of that name. Nothing for a system or library header."""
    beside = source.parent / name
    if beside.is_file():
        return {layer_of(root, beside)} - {None}
    return {layer for layer in MAY_INCLUDE if (root / layer / name).is_file()}


def upward_includes(root, files):
    found = []
    for path in files:
        layer = layer_of(root, path)
        if layer is None:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            wrong = included_layers(root, path, match.group(1)) - MAY_INCLUDE[layer]
            if wrong:
                found.append(f"{path.relative_to(root).as_posix()}:{number}: {line.strip()} ({layer} may not use {', '.join(sorted(wrong))})")
    return found


def test_every_layer_includes_only_the_layers_below_it():
    problems = upward_includes(ROOT, code_files())
    assert not problems, "an include against the direction of the layers:\n" + "\n".join(problems)


def test_an_include_that_reaches_a_higher_layer_is_found(tmp_path):
    """The check itself, over a small tree: includes that would compile but break the direction
    are found, those down the layers and of system headers are not."""
    files = {
        "base/Text.h": "#include <string>\n",
        "win/Win32.h": '#include "Text.h"\n#include <windows.h>\n',
        "services/Settings.h": '#include "Win32.h"\n#include "../win/Win32.h"\n',
        "launcher/MainForm.h": '#include "Settings.h"\n',
        "win/Upward.h": '#include "../services/Settings.h"\n',
        "notifier/Frame.h": '#include "Settings.h"\n#include "../launcher/MainForm.h"\n',
        "base/Upward.cpp": '#include "Win32.h"\n',
    }
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(exist_ok=True)
        (tmp_path / name).write_text(text, encoding="utf-8")
    found = upward_includes(tmp_path, sorted(tmp_path / name for name in files))
    assert [line.split(": ")[0] for line in found] == ["base/Upward.cpp:1", "notifier/Frame.h:2", "win/Upward.h:1"], found
