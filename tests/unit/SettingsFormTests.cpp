/*
 * Drives the settings window through Win32 messages against recording fakes. TStoredSettings keeps
 * each value the window stores and the order of the setter calls, TRecordingUtility collects
 * message boxes as text instead of showing them, and TFakeFileDialog answers the editor chooser
 * with a preset choice. Each test opens a fresh window with Open(), which injects the settings and
 * the utility and shows the window, then types, clicks, sends keys or closes it, and checks the
 * fields, what was stored and whether the window is still visible. Exceptions that reach the
 * application are collected in Errors, so a test can require that none occurred.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <commctrl.h>

#include <filesystem>
#include <fstream>

#include "Container.h"
#include "FakeSettings.h"
#include "FileDialogService.h"
#include "KeyPress.h"
#include "MessagePump.h"
#include "Quorvel.SettingsForm.h"
#include "RecordingUtility.h"

namespace {

using F = TSettingsForm;

// The notepad path in the system directory, built at run time because that folder differs between
// machines; it is both the fake's default editor and the starting value of Editor.
std::wstring SystemNotepad() {
  wchar_t folder[MAX_PATH];
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\notepad.exe";
}

// Settings that keep what the window stores, and the order in which it stores it.
class TStoredSettings : public TFakeSettings {
public:
  // The starting values differ from what the tests type, so a stored value can be told from an
  // untouched one; Delay 12 is what the delay field shows and falls back to.
  int32_t Delay = 12;
  std::wstring Script = L"kopia snapshot create .";
  bool TrayDisabled = true;
  std::wstring Editor = SystemNotepad();
  bool DarkMode = false;
  bool ShowMinimized = true;
  // One entry per setter call, in call order, so one test can check the order of the eight writes
  // and the others can check that nothing was written.
  std::vector<std::wstring> Calls;

  void SetDefaultPostExitDelay(int32_t value) override { Store(L"delay", Delay, value); }
  int32_t GetDefaultPostExitDelay() override { return Delay; }
  void SetDefaultBackupScript(const std::wstring& value) override { Store(L"script", Script, value); }
  std::wstring GetDefaultBackupScript() override { return Script; }
  void SetLogEnabled(bool value) override { Store(L"log", LogEnabled, value); }
  void SetTrayMessageDisabled(bool value) override { Store(L"tray", TrayDisabled, value); }
  bool GetTrayMessageDisabled() override { return TrayDisabled; }
  // Always the system notepad, which is what a nonexistent editor is replaced with.
  std::wstring GetDefaultEditor() override { return SystemNotepad(); }
  // As the real settings: only an editor that exists is kept.
  void SetEditorExe(const std::wstring& value) override {
    // A path whose attributes cannot be read, such as "C:\no such folder\editor.exe", is replaced
    // by GetDefaultEditor before it is stored; the call is recorded either way.
    Store(L"editor", Editor,
          ::GetFileAttributesW(value.c_str()) != INVALID_FILE_ATTRIBUTES ? value : GetDefaultEditor());
  }
  std::wstring GetEditorExe() override { return Editor; }
  void SetDarkModeEnabled(bool value) override { Store(L"dark", DarkMode, value); }
  bool GetDarkModeEnabled() override { return DarkMode; }
  void SetShowBatchMinimized(bool value) override { Store(L"minimized", ShowMinimized, value); }
  bool GetShowBatchMinimized() override { return ShowMinimized; }
  void SetWebhook(const std::wstring& value) override { Store(L"webhook", Webhook, value); }

private:
  template <class T>
  void Store(const wchar_t* what, T& field, const T& value) {
    Calls.push_back(what);
    field = value;
  }
};

// Stands in for the file dialog: SelectFile counts its calls, keeps its last arguments and returns
// Confirm as the user's choice, and GetResult returns Answer whether or not the choice was
// confirmed.
class TFakeFileDialog : public IFileDialogService {
public:
  bool Confirm = false;
  std::wstring Answer;
  std::wstring Filter, Title, InitialDir;
  TOpenOptions Options;
  int Calls = 0;

  bool SelectFile(const std::wstring& filter, const std::wstring& title, const std::wstring& initialDir,
                  const TOpenOptions& options) override {
    ++Calls;
    Filter = filter, Title = title, InitialDir = initialDir, Options = options;
    return Confirm;
  }
  bool SelectDirectory(const std::wstring&, const std::wstring&) override { return false; }
  std::wstring GetResult() override { return Answer; }
};

class SettingsFormTest : public testing::Test {
protected:
  // Each test starts with a cleared container that hands out this fixture's Dialog, and with an
  // exception handler that turns each exception into its message in Errors instead of letting it
  // escape.
  void SetUp() override {
    Application().Initialize(L"test");
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
    GlobalContainer().Clear();
    GlobalContainer().RegisterDelegate<IFileDialogService>(
        [this]() -> std::shared_ptr<IFileDialogService> { return Dialog; });
    GlobalContainer().Build();
  }
  // The form is released first, while the container and the application it was built with still
  // exist; the style is reset because the dark-mode tests change the application's active style,
  // which would otherwise carry into the next test.
  void TearDown() override {
    Form.reset();
    GlobalContainer().Clear();
    Application().TrySetStyle(StyleWindows);
    Application().OnException = nullptr;
    Application().Shutdown();
  }

  // Replaces any earlier form, so a test can call Open() again to rebuild the window from the
  // current Settings, as the dark-mode and Cancel/Esc tests do.
  TSettingsForm& Open() {
    Form = std::make_unique<TSettingsForm>();
    Form->Inject(Settings, Utility);
    Form->Show();
    return *Form;
  }
  std::wstring Text(int id) const { return Form->ControlText(id); }
  void Type(int id, const std::wstring& text) { Form->SetControlText(id, text); }
  // BM_CLICK makes the button run its click as a mouse click would.
  void Click(int id) { ::SendMessageW(Form->Control(id), BM_CLICK, 0, 0); }
  // Sends EN_KILLFOCUS as if the edit control had lost the focus, which triggers the window's
  // check on leaving the field without moving the focus anywhere.
  void Leave(int id) {
    ::SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(Form->Control(id)));
  }
  // A key typed into a control, through the application's loop as the user would.
  void Press(int id, WPARAM key) {
    ::PostMessageW(Form->Control(id), WM_KEYDOWN, key, 0);
    PumpFor(100);
  }

  std::shared_ptr<TStoredSettings> Settings = std::make_shared<TStoredSettings>();
  std::shared_ptr<TRecordingUtility> Utility = std::make_shared<TRecordingUtility>();
  std::shared_ptr<TFakeFileDialog> Dialog = std::make_shared<TFakeFileDialog>();
  std::unique_ptr<TSettingsForm> Form;
  std::vector<std::wstring> Errors;
};

}  // namespace

TEST_F(SettingsFormTest, HasTheLayoutWithItsTextsAndTheFirstPageShown) {
  Open();
  wchar_t caption[64];
  ::GetWindowTextW(Form->Handle(), caption, 64);
  EXPECT_STREQ(caption, L"Settings");
  RECT client;
  ::GetClientRect(Form->Handle(), &client);
  EXPECT_EQ(client.right, 612);
  EXPECT_EQ(client.bottom, 516);

  const std::pair<int, const wchar_t*> texts[] = {
      {F::Button3, L"Reset"},
      {F::Button2, L"Cancel"},
      {F::Button1, L"Save"},
      {F::lblPostExitSeconds, L"Post-exit delay in seconds:"},
      {F::lblDeactivate, L"To deactivate this function, please enter the value 0."},
      {F::lblBackupScript, L"Standard backup script:"},
      {F::cbEnableLog, L"Activate logging"},
      {F::cbDisableTrayBalloons, L"Deactivate notifications in the tray"},
      {F::btnOpenLogDirectory, L"Open the log directory in Windows Explorer"},
      {F::lblWebhook, L"Webhook URL (clear to disable Webhooks)"},
      {F::lblWebhookHint, L"this URI is not validated"},
      {F::lblEditor, L"The following editor is used when editing configuration files:"},
      {F::cbDarkModeEnabled, L"Enable Dark Mode (needs restart)"},
      {F::cbShowBatchMinimized, L"Show Batch window minimized"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(Text(id), text) << id;
  EXPECT_TRUE(Text(F::lblStandards).starts_with(L"In this window, you can define default settings"));

  const HWND pages = Form->Control(F::PageControl1);
  // Four pages in the tab control; the loop reads each tab's caption through TCM_GETITEMW into a
  // 64-character buffer.
  ASSERT_EQ(::SendMessageW(pages, TCM_GETITEMCOUNT, 0, 0), 4);
  std::vector<std::wstring> names;
  for (int index = 0; index < 4; ++index) {
    wchar_t name[64]{};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = name;
    item.cchTextMax = 64;
    ::SendMessageW(pages, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Standards", L"Logging", L"Editor", L"View"}));
  // At first only the first page's controls are visible: the script box is on Standards, the
  // webhook field on Logging.
  EXPECT_TRUE(::IsWindowVisible(Form->Control(F::txtBackupScript)));
  EXPECT_FALSE(::IsWindowVisible(Form->Control(F::txtWebhook)));

  // Choosing a tab shows its page only.
  ::SendMessageW(pages, TCM_SETCURSEL, 1, 0);
  // TCM_SETCURSEL changes the tab without notifying the parent, so TCN_SELCHANGE is sent to the
  // form by hand to make it switch the visible page.
  NMHDR change{pages, F::PageControl1, TCN_SELCHANGE};
  ::SendMessageW(Form->Handle(), WM_NOTIFY, F::PageControl1, reinterpret_cast<LPARAM>(&change));
  EXPECT_TRUE(::IsWindowVisible(Form->Control(F::txtWebhook)));
  EXPECT_FALSE(::IsWindowVisible(Form->Control(F::txtBackupScript)));
  EXPECT_TRUE(Errors.empty());
}

// Inject rejects a null settings or utility, and the exception message names the one that is
// missing.
TEST_F(SettingsFormTest, InjectRejectsAMissingServiceByName) {
  TSettingsForm form;
  try {
    form.Inject(nullptr, Utility);
    FAIL() << "no error";
  } catch (const EArgumentNullException& e) {
    EXPECT_NE(e.Message().find(L"Settings"), std::wstring::npos) << e.Message();
  }
  try {
    form.Inject(Settings, nullptr);
    FAIL() << "no error";
  } catch (const EArgumentNullException& e) {
    EXPECT_NE(e.Message().find(L"Utility"), std::wstring::npos) << e.Message();
  }
}

TEST_F(SettingsFormTest, ShowsTheStoredValues) {
  // Two stored carriage returns must appear as two line breaks: the edit box shows each \r as
  // \r\n, so "a\r\rb" becomes "a\r\n\r\nb".
  Settings->Script = L"a\r\rb";
  Settings->Webhook = L"https://example.org/hook";
  Settings->LogEnabled = false;
  Open();
  EXPECT_EQ(Text(F::txtPostExitSeconds), L"12");
  EXPECT_EQ(Text(F::txtBackupScript), L"a\r\n\r\nb");
  EXPECT_FALSE(Form->Checked(F::cbEnableLog));
  EXPECT_TRUE(Form->Checked(F::cbDisableTrayBalloons));
  EXPECT_EQ(Text(F::txtEditor), SystemNotepad());
  EXPECT_FALSE(Form->Checked(F::cbDarkModeEnabled));
  EXPECT_TRUE(Form->Checked(F::cbShowBatchMinimized));
  EXPECT_EQ(Text(F::txtWebhook), L"https://example.org/hook");
  EXPECT_NE(Form->EditorIcon(), nullptr);
  EXPECT_TRUE(Settings->Calls.empty()) << "showing writes nothing";
}

// Save writes all eight values in a fixed order, delay first and webhook last, then hides the
// window.
TEST_F(SettingsFormTest, SaveStoresEveryValueInOrderAndHides) {
  Open();
  Type(F::txtPostExitSeconds, L"-3");
  // Typed with CRLF line breaks; on saving each one becomes a single \r and the two trailing empty
  // lines are dropped, giving "a\r\rb".
  Type(F::txtBackupScript, L"a\r\n\r\nb\r\n\r\n");
  Form->SetChecked(F::cbEnableLog, false);
  Form->SetChecked(F::cbDisableTrayBalloons, false);
  Type(F::txtEditor, L"C:\\no such folder\\editor.exe");
  Form->SetChecked(F::cbDarkModeEnabled, true);
  Form->SetChecked(F::cbShowBatchMinimized, false);
  Type(F::txtWebhook, L"");
  Click(F::Button1);
  EXPECT_EQ(Settings->Calls, (std::vector<std::wstring>{L"delay", L"script", L"log", L"tray", L"editor", L"dark",
                                                        L"minimized", L"webhook"}));
  EXPECT_EQ(Settings->Delay, -3);
  EXPECT_EQ(Settings->Script, L"a\r\rb") << "inner empty line kept, trailing ones dropped";
  EXPECT_FALSE(Settings->LogEnabled);
  EXPECT_FALSE(Settings->TrayDisabled);
  // The typed editor does not exist, so the settings keep the system notepad, and the field is
  // refilled from the settings after saving.
  EXPECT_EQ(Settings->Editor, SystemNotepad());
  EXPECT_EQ(Text(F::txtEditor), SystemNotepad()) << "shows the editor the settings kept";
  EXPECT_TRUE(Settings->DarkMode);
  EXPECT_FALSE(Settings->ShowMinimized);
  EXPECT_EQ(Settings->Webhook, L"");
  EXPECT_FALSE(Form->Visible());
}

// Typed is the delay text entered, Shown what the field holds once left, Stored the delay after
// saving with Enter.
struct DelayCase {
  const wchar_t* Typed;
  const wchar_t* Shown;  // after leaving the field
  int32_t Stored;        // after Save
};

class SettingsFormDelayTest : public SettingsFormTest, public testing::WithParamInterface<DelayCase> {};

TEST_P(SettingsFormDelayTest, ANonIntegerIsRestoredOnLeavingAndNeverStored) {
  Open();
  // Leaving a field whose text is not an integer puts the stored delay, 12 here, back; a valid
  // integer such as -5 stays. The text is typed again before Enter, so the save also sees the bad
  // text and still stores 12, after which the field shows the stored value.
  Type(F::txtPostExitSeconds, GetParam().Typed);
  Leave(F::txtPostExitSeconds);
  EXPECT_EQ(Text(F::txtPostExitSeconds), GetParam().Shown);
  Type(F::txtPostExitSeconds, GetParam().Typed);
  // Enter saves without leaving the field.
  Press(F::txtPostExitSeconds, VK_RETURN);
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(Settings->Delay, GetParam().Stored);
  EXPECT_EQ(Text(F::txtPostExitSeconds), std::to_wstring(GetParam().Stored));
}

// "abc", an empty field and "1.5" are not integers and fall back to 12; -5 and 30 are kept and
// stored.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsFormDelayTest,
                         testing::Values(DelayCase{L"abc", L"12", 12}, DelayCase{L"-5", L"-5", -5},
                                         DelayCase{L"30", L"30", 30}, DelayCase{L"", L"12", 12},
                                         DelayCase{L"1.5", L"12", 12}));

// The refusal for a delay above 214748364, in the "caption: text" form that TRecordingUtility
// records.
const wchar_t* const DelayTooLong =
    L"Error!: The configuration variable \"default_post_exit_delay\" must not be greater than 214748364.";

// A typed delay out of range and the single message box its refusal must show.
struct OutOfRangeCase {
  const wchar_t* Typed;
  const wchar_t* Refusal;
};

class SettingsFormOutOfRangeTest : public SettingsFormTest, public testing::WithParamInterface<OutOfRangeCase> {};

// Every job without a delay of its own takes the default: one the countdown cannot hold, or
// beyond what a 32-bit number holds, is refused with the editor's message, nothing is stored,
// and the window stays for a correction.
TEST_P(SettingsFormOutOfRangeTest, ADelayTheFieldCannotHoldIsRefusedAndNothingIsStored) {
  Open();
  Type(F::txtPostExitSeconds, GetParam().Typed);
  // Leaving the field does not put back an out-of-range integer, unlike non-integer text; it stays
  // in the field until Save refuses it.
  Leave(F::txtPostExitSeconds);
  // An edit in another field before the refused Save: it must not be stored then, yet it must be
  // stored together with the corrected delay.
  Type(F::txtWebhook, L"https://edited.example");
  Click(F::Button1);
  EXPECT_EQ(Utility->Boxes, std::vector<std::wstring>{GetParam().Refusal});
  EXPECT_TRUE(Settings->Calls.empty());
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Text(F::txtPostExitSeconds), GetParam().Typed);
  // 214748364 is the largest value accepted; this Save succeeds without a second message box.
  Type(F::txtPostExitSeconds, L"214748364");
  Click(F::Button1);
  EXPECT_EQ(Utility->Boxes.size(), 1u);
  EXPECT_EQ(Settings->Delay, 214748364);
  EXPECT_EQ(Settings->Webhook, L"https://edited.example");
  EXPECT_FALSE(Form->Visible());
}

// 214748365 is one above the limit, 2147483648 one above the 32-bit maximum and 99999999999 far
// beyond it, all with the upper-bound message; -2147483649, one below the 32-bit minimum, gets the
// lower-bound message instead.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsFormOutOfRangeTest,
    testing::Values(OutOfRangeCase{L"214748365", DelayTooLong}, OutOfRangeCase{L"2147483648", DelayTooLong},
                    OutOfRangeCase{L"99999999999", DelayTooLong},
                    OutOfRangeCase{L"-2147483649",
                                   L"Error!: The configuration variable \"default_post_exit_delay\" "
                                   L"must not be less than -2147483648."}));

class SettingsFormWebhookTest : public SettingsFormTest, public testing::WithParamInterface<const wchar_t*> {};

// The label says the URI is not validated: whatever is typed is stored, with no message.
TEST_P(SettingsFormWebhookTest, AnyTextIsStoredAsTypedWithoutAMessage) {
  // The old webhook differs from every case, so storing the typed text shows; the delay is changed
  // too, to show that the rest of the save goes through.
  Settings->Webhook = L"https://old.example/hook";
  Open();
  Type(F::txtWebhook, GetParam());
  Type(F::txtPostExitSeconds, L"44");
  Click(F::Button1);
  EXPECT_EQ(Settings->Webhook, GetParam());
  EXPECT_EQ(Settings->Delay, 44);
  EXPECT_TRUE(Utility->Boxes.empty());
  EXPECT_FALSE(Form->Visible());
}

// Empty text, missing or unusual schemes, a bare scheme, a leading space and a space inside the
// host are all stored as typed.
INSTANTIATE_TEST_SUITE_P(Urls, SettingsFormWebhookTest,
                         testing::Values(L"", L"http://127.0.0.1:8080/x?a=1", L"abc", L"hooks.example.org/x",
                                         L"ftp://hooks.example.org", L"https://", L" https://example.org",
                                         L"https://exa mple.org"));

// WM_CLOSE only hides: the edits survive a second Show, and nothing is stored.
TEST_F(SettingsFormTest, ClosingHidesAndKeepsEditsUntilReset) {
  Open();
  Type(F::txtWebhook, L"https://edited.example");
  Form->SetChecked(F::cbEnableLog, false);
  ::SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(Form->Visible());
  EXPECT_TRUE(Settings->Calls.empty());
  Form->Show();
  EXPECT_EQ(Text(F::txtWebhook), L"https://edited.example");
  EXPECT_FALSE(Form->Checked(F::cbEnableLog));
  // Reset refills the fields from the settings, undoing the webhook and logging edits without
  // saving or hiding.
  Click(F::Button3);
  EXPECT_EQ(Text(F::txtWebhook), L"");
  EXPECT_TRUE(Form->Checked(F::cbEnableLog));
  EXPECT_TRUE(Form->Visible()) << "Reset keeps the window open";
  EXPECT_TRUE(Settings->Calls.empty());
}

TEST_F(SettingsFormTest, CancelAndEscDiscardTheEditsAndHide) {
  // Both ways of cancelling are checked, each on a fresh window: the Cancel button, and Esc posted
  // to the webhook field. Afterwards the field is back to its stored text, so the edit is
  // discarded rather than kept as it is when closing.
  for (const bool byKey : {false, true}) {
    Open();
    Type(F::txtWebhook, L"https://edited.example");
    if (byKey)
      Press(F::txtWebhook, VK_ESCAPE);
    else
      Click(F::Button2);
    EXPECT_FALSE(Form->Visible()) << byKey;
    EXPECT_EQ(Text(F::txtWebhook), L"") << byKey;
    EXPECT_TRUE(Settings->Calls.empty()) << byKey;
  }
}

TEST_F(SettingsFormTest, EscInTheScriptBoxDiscardsTheEditsLikeEverywhereElse) {
  Open();
  ::SetActiveWindow(Form->Handle());
  // The window is activated and the script box focused before the key, so Esc arrives as typed
  // input in that box rather than as a posted message.
  Type(F::txtBackupScript, L"edited script");
  ::SetFocus(Form->Control(F::txtBackupScript));
  PressKey(VK_ESCAPE);
  EXPECT_FALSE(Form->Visible());
  Form->Show();
  // Showing again displays the stored script, so the typed text was discarded.
  EXPECT_EQ(Text(F::txtBackupScript), L"kopia snapshot create .");
  EXPECT_TRUE(Settings->Calls.empty());
}

TEST_F(SettingsFormTest, TabLeavesTheScriptBoxInBothDirections) {
  Open();
  ::SetActiveWindow(Form->Handle());
  ::SetFocus(Form->Control(F::txtBackupScript));
  // Tab moves the focus out of the script box instead of being typed into it; with its second
  // argument set, PressKey goes back through the script box to the delay field.
  PressKey(VK_TAB);
  EXPECT_EQ(::GetFocus(), Form->Control(F::Button3)) << "Reset follows the page's last field";
  PressKey(VK_TAB, true);
  EXPECT_EQ(::GetFocus(), Form->Control(F::txtBackupScript));
  PressKey(VK_TAB, true);
  EXPECT_EQ(::GetFocus(), Form->Control(F::txtPostExitSeconds));
  EXPECT_EQ(Text(F::txtBackupScript), L"kopia snapshot create .") << "Tab types nothing";
  // Enter on the focused Reset resets; it does not save.
  ::SetFocus(Form->Control(F::txtBackupScript));
  // Tab from the script box focuses Reset, so this Enter presses Reset rather than saving as Enter
  // does in the delay field.
  PressKey(VK_TAB);
  PressKey(VK_RETURN);
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(Settings->Calls.empty());
}

TEST_F(SettingsFormTest, ChoosingTheEditorAsksForAnExecutableAndFallsBackWhenTheFileIsGone) {
  TTempFolder folder;
  const std::wstring editor = folder.Path() + L"editor.exe";
  // Writes a one-byte editor.exe so that the path exists for the confirmed choice.
  std::ofstream(std::filesystem::path(editor)).put('x');
  Open();
  const HICON before = Form->EditorIcon();

  // A cancelled choice: the dialog is asked once, with the executable filter, the title, no start
  // folder and the three options, and the field keeps the system notepad.
  Dialog->Confirm = false;
  Click(F::btnLocateExecutable);
  EXPECT_EQ(Dialog->Calls, 1);
  EXPECT_EQ(Dialog->Title, L"Select editor");
  EXPECT_EQ(Dialog->Filter, L"Executable files|*.exe|All files|*.*");
  EXPECT_EQ(Dialog->InitialDir, L"");
  EXPECT_EQ(Dialog->Options,
            (TOpenOptions{TOpenOption::ofFileMustExist, TOpenOption::ofNoTestFileCreate, TOpenOption::ofEnableSizing}));
  EXPECT_EQ(Text(F::txtEditor), SystemNotepad());
  EXPECT_NE(Form->EditorIcon(), before) << "a cancelled choice still refreshes the icon";
  // The window is enabled again once the dialog returns.
  EXPECT_TRUE(::IsWindowEnabled(Form->Handle()));

  Dialog->Confirm = true;
  Dialog->Answer = editor;
  Click(F::btnLocateExecutable);
  EXPECT_EQ(Text(F::txtEditor), editor);

  Type(F::txtEditor, L"C:\\elsewhere.exe");
  // gone.exe is never created, so the confirmed answer fails the existence check and the field
  // falls back to the system notepad, not to the typed path; none of these choices stores
  // anything.
  Dialog->Answer = folder.Path() + L"gone.exe";
  Click(F::btnLocateExecutable);
  EXPECT_EQ(Text(F::txtEditor), SystemNotepad());
  EXPECT_TRUE(Settings->Calls.empty());
  EXPECT_TRUE(Errors.empty());
}

// The style follows DarkMode when the window is opened and becomes the application's active style
// as well; reopening with dark mode off returns to the Windows style.
TEST_F(SettingsFormTest, DarkModeSelectsTheDarkStyle) {
  Settings->DarkMode = true;
  Open();
  EXPECT_EQ(Form->StyleName(), StyleTabletDark);
  EXPECT_EQ(Application().ActiveStyle(), StyleTabletDark);
  Settings->DarkMode = false;
  Open();
  EXPECT_EQ(Form->StyleName(), StyleWindows);
  EXPECT_EQ(Application().ActiveStyle(), StyleWindows);
}

// CreateSettingsForm takes the settings and the utility from the given container and makes the
// window the application's main form, hidden but already filled from the settings (12 seconds).
TEST_F(SettingsFormTest, TheContainersWindowBelongsToTheApplicationAndHasItsServices) {
  TContainer container;
  container.RegisterDelegate<ISettings>([this]() -> std::shared_ptr<ISettings> { return Settings; });
  container.RegisterDelegate<IUtility>([this]() -> std::shared_ptr<IUtility> { return Utility; });
  container.Build();
  const auto form = CreateSettingsForm(container);
  EXPECT_EQ(Application().MainForm(), form.get());
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->ControlText(F::txtPostExitSeconds), L"12");
}

namespace {

// The colour of the page control's body, as the control draws it.
COLORREF PageBodyColour(HWND pages) {
  // Draws the tab control's client area into a memory bitmap through WM_PRINTCLIENT, then reads
  // one pixel, centred horizontally and 20 pixels above the bottom, inside the page body.
  RECT client;
  ::GetClientRect(pages, &client);
  const TWindowDC screen(pages);
  const TUniqueMemoryDC memory(::CreateCompatibleDC(screen.Get()));
  const TUniqueBitmap bitmap(::CreateCompatibleBitmap(screen.Get(), client.right, client.bottom));
  const TSelectedObject selection(memory.Get(), bitmap.Get());
  ::SendMessageW(pages, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT | PRF_ERASEBKGND);
  return ::GetPixel(memory.Get(), client.right / 2, client.bottom - 20);
}

// The background a label of a page gets from its window.
COLORREF LabelBackground(const TSettingsForm& form, int label) {
  const TWindowDC dc(form.Control(label));
  // Asks the form, as the label would when painting, which brush to fill its background with; if
  // no brush comes back, the default face colour is taken as the background.
  const auto brush =
      reinterpret_cast<HBRUSH>(::SendMessageW(form.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.Get()),
                                              reinterpret_cast<LPARAM>(form.Control(label))));
  LOGBRUSH colour{};
  if (brush) ::GetObjectW(brush, sizeof colour, &colour);
  return brush ? colour.lbColor : ::GetSysColor(COLOR_BTNFACE);
}

// Mean of the three channels, from 0 to 255; white gives 255 and black 0.
int Brightness(COLORREF colour) { return (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3; }

}  // namespace

TEST_F(SettingsFormTest, APageAndItsLabelsShareOneBackgroundInEitherStyle) {
  // In each style the first page's label must get exactly the colour the page body is drawn with,
  // and the body must be dark (mean below 80) or light (above 160) to match the style.
  for (const bool dark : {false, true}) {
    Settings->DarkMode = dark;
    Open();
    const COLORREF body = PageBodyColour(Form->Control(F::PageControl1));
    EXPECT_EQ(LabelBackground(*Form, F::lblPostExitSeconds), body) << "dark: " << dark;
    if (dark)
      EXPECT_LT(Brightness(body), 80);
    else
      EXPECT_GT(Brightness(body), 160);
  }
  EXPECT_TRUE(Errors.empty());
}
