"""Every text the programs pass through the translation function has a German translation
with the same placeholders, so no German user meets an English text by oversight."""
import re
from pathlib import Path

from source_files import code_files

ROOT = Path(__file__).resolve().parents[2]
LITERAL = r'L"((?:[^"\\]|\\.)*)"'
# Tr(L"..." L"...") with adjacent literals joined, as the compiler joins them.
TRANSLATED = re.compile(r'\bTr\(\s*((?:' + LITERAL + r'\s*)+)\)')
PLACEHOLDER = re.compile(r"%-?\d*(?:\.\d+)?[sdxuf]")


def unescape(text):
    return text.replace('\\"', '"').replace("\\n", "\n").replace("\\r", "\r").replace("\\\\", "\\")


def catalogue():
    entries = {}
    text = (ROOT / "resources" / "de.po").read_text(encoding="utf-8")
    for match in re.finditer(r'^msgid ((?:"(?:[^"\\]|\\.)*"\s*)+)msgstr ((?:"(?:[^"\\]|\\.)*"\s*)+)', text, re.M):
        msgid, msgstr = ("".join(re.findall(r'"((?:[^"\\]|\\.)*)"', group)) for group in match.groups())
        entries[unescape(msgid)] = unescape(msgstr)
    return entries


def translated_texts():
    for source in code_files():
        for match in TRANSLATED.finditer(source.read_text(encoding="utf-8")):
            yield source.name, unescape("".join(re.findall(LITERAL, match.group(1))))


def test_every_translated_text_has_a_german_entry_with_the_same_placeholders():
    entries = catalogue()
    problems = []
    for source, text in translated_texts():
        german = entries.get(text)
        if not german:
            problems.append(f"{source}: no German text for {text!r}")
        elif PLACEHOLDER.findall(german) != PLACEHOLDER.findall(text):
            problems.append(f"{source}: placeholders differ for {text!r}")
    assert not problems, "\n".join(problems)
