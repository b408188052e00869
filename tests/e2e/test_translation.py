"""The programs speak German when the user's language is German, English otherwise."""
import pytest

from wine_session import BUILD

MONITOR_RULE = {
    "en": "The monitoring function needs a password, none given",
    "de": "Die Überwachungsfunktion benötigt ein Passwort, es wurde keines angegeben",
}


@pytest.mark.parametrize("variables, language", [
    ({"LANG": "de_DE.UTF-8"}, "de"),
    ({"LANG": "de_AT.UTF-8"}, "de"),
    ({"LANG": "de"}, "de"),
    ({"LANG": "fr_FR.UTF-8"}, "en"),
    ({"LANG": "en_US.UTF-8"}, "en"),
    # Without LANG in the program's environment, Wine derives the Windows language from LC_ALL.
    ({"LANG": None, "LC_ALL": "de_DE.UTF-8"}, "de"),
    ({"LANG": None, "LC_ALL": "fr_FR.UTF-8"}, "en"),
    # LANG wins over the Windows language.
    ({"LANG": "fr_FR.UTF-8", "LC_ALL": "de_DE.UTF-8"}, "en"),
], ids=["de_DE", "de_AT", "de", "fr_FR", "en_US", "windows-de", "windows-fr", "lang-over-windows"])
def test_validator_message_follows_the_language(wine, quorvel_dir, tmp_path, variables, language):
    env = dict(wine.env)
    for name, value in variables.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    text, exit_code = wine.answer_message_box([wine.program("Quorvel.exe"), "/monitor"], title="Quorvel",
                                              env=env, screenshot=tmp_path / "message-box.png")
    assert text == MONITOR_RULE[language]
    assert exit_code == 0


def test_window_texts_are_translated_on_a_display(wine):
    # The unit test skips itself without a display; this session has one.
    result = wine.run([str(BUILD / "tests" / "GnuGetTextTests.exe"),
                       "--gtest_filter=*TranslateComponent*"], timeout=120)
    output = result.stdout.decode("utf-8", "replace")
    assert result.returncode == 0, output
    assert "[  PASSED  ] 1 test." in output, output


@pytest.mark.parametrize("lang, folder", [("de_DE.UTF-8", "Protokolle"), ("en_US.UTF-8", "Protocols")])
def test_first_start_names_the_log_folder_in_the_users_language(wine, quorvel_dir, lang, folder):
    _, exit_code = wine.answer_message_box([wine.program("Quorvel.exe"), "/monitor"], title="Quorvel",
                                           env=dict(wine.env, LANG=lang))
    assert exit_code == 0
    assert [p.name for p in quorvel_dir.iterdir() if p.is_dir()] == [folder]
