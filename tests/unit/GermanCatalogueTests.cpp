/*
 * Checks the German message catalogue that the running test program finds through its own embedded
 * resources against a fixed list of English texts. German() builds a file locator on the
 * executable's folder, registers the module's catalogue resources and asks for the German
 * catalogue file. Each test then looks up an English text in that catalogue. One parameterised
 * suite requires every listed text to have a non-empty German entry with the same format
 * directives, in the same order, and the same number of line breaks. A second suite pins a few
 * entries to exact German wording.
 */
#include <gtest/gtest.h>

#include <regex>

#include "GnuGetText.Windows.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

// Every English text the German catalogue must translate, character for character.
const wchar_t* const RequiredTexts[] = {
    L"%d records found",
    L"%s: : Execution of the batch file canceled by the user",
    L"%s: Application execution failed!",
    L"%s: Execution completed after %1.2f seconds",
    L"%s: Execution of the batch file ends after %3.2f seconds",
    L"%s: Start execution of the batch file at %s",
    L"(took %d seconds)",
    L"A Windows error has occurred",
    L"A drive has been inserted and recognized. Would you like to start the batch now?",
    L"Activate logging",
    L"Activates the monitoring of the connection of external drives",
    L"All files",
    L"Application %s finished.\nStarting batch file",
    L"Application ended with error %s",
    L"Application started at %s",
    L"Application successfully ended at %s %s",
    L"ApplicationId",
    L"Batch finished",
    L"Batch started manually by Dirrow",
    L"Cancel",
    L"Cancel editing and clear form fields",
    L"Cannot activate GlobalKeyboardHook",
    L"Close this form and save the new settings",
    L"Closes this form and discards the settings",
    L"Configuration \"%s\" not found. Exiting Quorvel.",
    L"Configuration could not be saved",
    L"Configuration files",
    L"ConfigurationName",
    L"Configure Application",
    L"Create Desktop Icon",
    L"Create Desktop icon",
    L"Create a new application configuration.",
    L"Create a shortcut from configuration file.",
    L"Created by %s",
    L"Deactivate notifications in the tray",
    L"Default settings",
    L"Delay in sec.:",
    L"Delayed script execution",
    L"Delete config",
    L"Delete this and all oder records",
    L"Delete this record",
    L"Discards your changes and loads the previous settings",
    L"Display Log",
    L"Do you want to proceed and delete your configuration?",
    L"Double-click to select a new symbol",
    L"Doubleclick to select a new icon",
    L"ERROR",
    L"Edit config",
    L"Edit the .kopiaignore in the script directory. Create empty one if it doesn't exist.",
    L"Editor",
    L"Enable Dark Mode (needs restart)",
    L"Enter exclusions from the backup in .gitignore format here",
    L"Error Code 0x%16x:\n%s",
    L"Error in ExtractIconExW",
    L"Error in config file %s",
    L"Error removing shortcut file",
    L"Error!",
    L"Executable file:",
    L"Executable files",
    L"Executables|*.exe;*.com;*.bat|All Files|*.*",
    L"Execute now",
    L"Executing %s",
    L"Exit",
    L"Failed to load shortcut file: %s",
    L"File \"%s.yaml\" could not be overwritten",
    L"Forms",
    L"History",
    L"In this window, you can define default settings for new applications. These settings do not affect any "
    L"applications that have already been configured.",
    L"Last Execution:",
    L"Locate root directory for executable file.",
    L"Locate the directory the script is executed.",
    L"Log for application %s",
    L"Logging",
    L"Monitor Method:",
    L"New Application",
    L"New Configuration",
    L"No script directory",
    L"OK",
    L"Open Configuration",
    L"Open configuration",
    L"Open existing application configuration.",
    L"Open the configuration form",
    L"Open the log directory in Windows Explorer",
    L"Overwrites the configured delay in seconds",
    L"Parameter:",
    L"Passwords need 6 characters with at least one lowercase and uppercase letter and one digit.",
    L"Please select the script directory first.",
    L"Post-exit delay in seconds:",
    L"Protocol.log",
    L"Protocols",
    L"Reload",
    L"Reset",
    L"Root directory:",
    L"Save",
    L"Save current application configuration.",
    L"Script directory:",
    L"Script started at %s",
    L"Script:",
    L"Seconds",
    L"Select editor",
    L"Select executable file",
    L"Select executable file.",
    L"Settings",
    L"Show Batch window minimized",
    L"Skip execution",
    L"Skipped by user",
    L"Quorvel Menu",
    L"Quorvel",
    L"Some data backups have not been executed with the \"Quorvel\" software for a long time. Please start these "
    L"backups or remove the configuration if you no longer need the backup.",
    L"Standard backup script:",
    L"Standards",
    L"Start and execute configuration with name <AppId>",
    L"Start application %s",
    L"Starting",
    L"Status:",
    L"Status: Application running for %d:%0.2d minutes",
    L"Status: Waiting for user",
    L"The /exec and /monitor options are mutually exclusive. If both options are specified, /exec:<AppId> has "
    L"priority.",
    L"The application is finished. The configured script is executed after the waiting time has expired. Press the ESC "
    L"button to skip the execution or ENTER to execute the script immediately.",
    L"The command line interpreter \"cmd.exe\" was not found in the Windows system directory",
    L"The command line options are incorrect:",
    L"The configuration file \"%s.yaml\" was not found",
    L"The configuration file could not be loaded. Please check the parameters of Quorvel",
    L"The configuration file is expected in the current directory",
    L"The configuration file must contain a drive letter under “if.driveletter” (mandatory field)",
    L"The configuration file must contain a script name under “then.execute” (mandatory field)",
    L"The configuration file must contain an identifier under “if.password”.",
    L"The configuration variable \"%s\" must be a positive integer in seconds.",
    L"The configuration variable \"%s\" must not be empty.",
    L"The configuration variable must be one of: [%s]",
    L"The directory \"%s\" in the configuration variable %s does not exist.",
    L"The directory is write-protected. You cannot create a .kopiaignore here.",
    L"The drive was mounted under an incorrect drive letter. The batch is not executed.",
    L"The file \"%s\" in the configuration variable %s does not exist.",
    L"The following editor is used when editing configuration files:",
    L"The following errors occurred when checking the configuration \"%s\":",
    L"The monitoring function needs a password, none given",
    L"This action cannot be undone, but you can later create a new configuration under the same name.",
    L"This application \"%s\" is not digitally signed and will not be executed. Please set \"Allow Unsafe\" to true to "
    L"enable",
    L"This backup script is used as a template for new applications. Customize it if you are not using Kopia Backup as "
    L"your backup software.",
    L"This password must match in the .quorvel.yaml file on a monitored backup disk",
    L"To deactivate this function, please enter the value 0.",
    L"View",
    L"Warning! This will delete the configuration file for %s on disk.",
    L"Would you like to delete the invalid shortcut?",
    L"Would you like to open the configuration editor now?",
    L"Would you like to open the configuration file in an editor?",
    L"You cannot use the /exec: parameter along with /config",
    L"You have to manually remove the Quorvel icons from your desktop.",
    L"You should eject the drive properly before disconnecting it from the PC",
    L"after %d seconds",
    L"by process Id",
    L"by process name",
    L"by process path",
    L"days",
    L"doesn't exist",
    L"doesn't match the file name",
    L"hours",
    L"never",
    L"✅ Action finished at %s %s",
    L"❎ A windows error occured: %s (%x)",
    L"❎ No more information was recorded for this run",
    L"❎ Script was canceled and not executed",
    L"❎ Script was skipped at %s",
};

// Registering the module's resources before GetMoFile lets the lookup reach the catalogue embedded
// in the running program. The path is the executable folder joined with the catalogue file name
// for code "de" and the default text domain.
std::shared_ptr<const TMoFile> German() {
  TFileLocator locator(ExecutableFolder());
  locator.AnalyzeVirtualResources(::GetModuleHandleW(nullptr));
  return locator.GetMoFile(ExecutableFolder() + CatalogueFileName(L"de", DefaultTextDomain));
}

// The directives of a Format template, in order.
std::vector<std::wstring> Placeholders(const std::wstring& text) {
  // A directive is a percent sign, then any run of minus signs, digits and dots, then one letter
  // or a second percent. For example, "Status: Application running for %d:%0.2d minutes" gives
  // "%d" and "%0.2d", and "0x%16x" gives "%16x". Static, so the pattern is compiled once for all
  // test cases.
  static const std::wregex directive(L"%[-0-9.]*[a-zA-Z%]");
  std::vector<std::wstring> found;
  // Matches are collected left to right without overlap, so order is kept and a repeated directive
  // appears twice. A text with no directive, such as "Cancel", gives an empty vector.
  for (std::wsregex_iterator it(text.begin(), text.end(), directive), end; it != end; ++it) found.push_back(it->str());
  return found;
}

}  // namespace

// Each instance receives one English msgid from RequiredTexts.
class RequiredText : public testing::TestWithParam<const wchar_t*> {};

TEST_P(RequiredText, HasAGermanTextWithTheSamePlaceholdersAndLineBreaks) {
  // Static inside the test body, so the catalogue is loaded by the first instance and shared by
  // every later one.
  static const auto catalogue = German();
  const std::wstring english = GetParam();
  const auto german = catalogue->Find(english);
  // ASSERT stops only this instance when the entry is absent, and reports the English text as
  // UTF-8.
  ASSERT_TRUE(german) << WideToUtf8(english);
  EXPECT_FALSE(german->empty());
  // Comparing the vectors checks the sequence and not only the set. The arguments are passed by
  // position, so a German sentence that swapped "%s" and "%1.2f" would read them with the wrong
  // types and fail here.
  EXPECT_EQ(Placeholders(*german), Placeholders(english)) << WideToUtf8(*german);
  // Keeps multi-line messages such as "Application %s finished.\nStarting batch file" at the same
  // number of lines in German.
  EXPECT_EQ(std::count(german->begin(), german->end(), L'\n'), std::count(english.begin(), english.end(), L'\n'));
}

// One test case is made per array entry. Adjacent string literals in the array are joined at
// compile time, so a wrapped entry is a single msgid.
INSTANTIATE_TEST_SUITE_P(GermanCatalogue, RequiredText, testing::ValuesIn(RequiredTexts));

// Pairs an English msgid with the exact German text the catalogue must return for it.
struct FixedCase {
  const wchar_t* English;
  const wchar_t* German;
};

class FixedTranslation : public testing::TestWithParam<FixedCase> {};

// These texts name folders and files or are stored in the log database; the start balloon reports
// progress, it gives no order.
TEST_P(FixedTranslation, IsExactlyTheAgreedText) {
  // Shared across instances in the same way as in the RequiredText test.
  static const auto catalogue = German();
  // The whole result must equal the agreed text, including the newline and directives in the
  // error-code case.
  EXPECT_EQ(catalogue->Find(GetParam().English), GetParam().German);
}

// The two cases carrying directives keep "%16x", "%s" and the newline in place, so they also
// satisfy the placeholder and line-break checks of the RequiredText suite.
INSTANTIATE_TEST_SUITE_P(
    GermanCatalogue, FixedTranslation,
    testing::Values(FixedCase{L"Protocols", L"Protokolle"}, FixedCase{L"Protocol.log", L"Protokoll.log"},
                    FixedCase{L"ApplicationId", L"AnwendungsId"},
                    FixedCase{L"Batch started manually by Dirrow", L"Stapeldatei manuell durch Dirrow ausgeführt"},
                    FixedCase{L"Skipped by user", L"Übersprungen durch Benutzer"},
                    FixedCase{L"Error Code 0x%16x:\n%s", L"Fehlercode 0x%16x:\n%s"},
                    FixedCase{L"Start application %s", L"Anwendung %s wird gestartet"}));
