/*
 * Drives the application configuration window through its real controls and messages. The fixture
 * builds the container with a configuration service and a command line, injects fake settings, a
 * utility that records message boxes and editor starts, and a scripted file dialog, then shows the
 * window without activating it. Tests press buttons with BM_CLICK, set texts directly, fake a lost
 * focus with EN_KILLFOCUS and drop files with a hand-built WM_DROPFILES block. They then check
 * control texts, enabled states, the YAML saved in the settings' configuration folder and where
 * the focus is. Errors the form reports through the application's exception hook are collected in
 * Errors, while message boxes land in Utility->Boxes.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <filesystem>

#include "Container.h"
#include "FakeSettings.h"
#include "FileDialogService.h"
#include "FileIO.h"
#include "KeyPress.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.AppConfigForm.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Logger.h"
#include "Quorvel.ShortCut.h"
#include "RecordingUtility.h"
#include "TempFolder.h"
#include "TextConv.h"

namespace {

using F = TAppConfigForm;

// Fake settings that give a new configuration a two-line default script and a default delay of 7.
// The script separates its lines with a lone CR, which the window is expected to show as CR LF.
class TEditorSettings : public TFakeSettings {
public:
  std::wstring GetDefaultBackupScript() override { return L"kopia snapshot create .\rkopia maintenance run"; }
  int32_t GetDefaultPostExitDelay() override { return 7; }
};

// The real utility with message boxes answered and recorded and editor starts recorded.
class TEditorUtility : public TRecordingUtility {
public:
  // Returned for every message box. It is IDOK by default; tests set IDYES or IDNO to answer the
  // question about replacing unsaved edits.
  int Answer = IDOK;
  // One entry per editor start, joined as editor|folder|parameter so a test can compare a single
  // string.
  std::vector<std::wstring> Editors;
  // Calls the base first so the text still lands in Boxes, then gives Answer in place of the
  // user's reply.
  int MessageBoxS(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override {
    TRecordingUtility::MessageBoxS(owner, text, caption, type);
    return Answer;
  }
  // Records the start instead of launching a process, so no editor window opens during tests.
  void LaunchEditor(const std::wstring& editor, const std::wstring& folder, const std::wstring& parameter) override {
    Editors.push_back(editor + L"|" + folder + L"|" + parameter);
  }
};

// File dialog that answers from Answer and records what the form asked for.
class TFakeFileDialog : public IFileDialogService {
public:
  std::wstring Answer;  // empty: cancelled
  std::wstring Filter, Title, InitialDir;
  bool SelectFile(const std::wstring& filter, const std::wstring& title, const std::wstring& initialDir,
                  const TOpenOptions&) override {
    // Kept so tests can check the filter, title and start folder the form passes.
    Filter = filter, Title = title, InitialDir = initialDir;
    return !Answer.empty();
  }
  // The directory picker reports success or cancellation by the same rule and ignores its
  // arguments.
  bool SelectDirectory(const std::wstring&, const std::wstring&) override { return !Answer.empty(); }
  std::wstring GetResult() override { return Answer; }
};

// A block of dropped file names as the shell hands it to a window.
HDROP DropOf(const std::vector<std::wstring>& files) {
  // Each name is followed by one NUL and a second NUL ends the list. For {a, b} the block holds
  // a\0b\0\0, five wide characters, so bytes is sizeof(DROPFILES) plus 10.
  std::wstring names;
  for (const auto& file : files) names += file + L'\0';
  names += L'\0';
  const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  // GHND makes the block movable and zero-filled, so the header fields that are not set below stay
  // zero.
  HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  // pFiles is the offset from the start of the header to the first name; the names follow the
  // header directly.
  drop->pFiles = sizeof(DROPFILES);
  // The names are UTF-16, so the receiver reads them as wide strings.
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  // The global handle itself serves as the HDROP that is passed in wParam.
  return static_cast<HDROP>(memory);
}

class AppConfigFormTest : public testing::Test {
protected:
  void SetUp() override {
    // The application is initialized before any window exists. Its exception hook collects
    // messages so a test can assert that no error was reported.
    Application().Initialize(L"test");
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
    auto& container = GlobalContainer();
    container.Clear();
    // Each request builds a fresh configuration from the same fake settings and utility, with a
    // command line without arguments and a logger that writes nothing.
    container.RegisterDelegate<IApplicationConfig>([this]() -> std::shared_ptr<IApplicationConfig> {
      return std::make_shared<TApplicationConfig>(
          Settings, std::make_shared<TCommandLine>(Utility, std::vector<std::wstring>{}), Utility,
          std::make_shared<TConfigFileReader>(Settings), std::make_shared<TConfigFileWriter>(Settings),
          std::make_shared<TConfigNullLogger>());
    });
    container.RegisterDelegate<ICommandLine>([this]() -> std::shared_ptr<ICommandLine> {
      return std::make_shared<TCommandLine>(Utility, std::vector<std::wstring>{});
    });
    container.RegisterType<IIconExtractor, TIconExtractor>();
    // All registrations are complete before the form is created.
    container.Build();
    Form = std::make_unique<TAppConfigForm>();
    // The fakes are handed to the form before it is shown; RejectsAMissingService shows that
    // Inject refuses null for any of them.
    Form->Inject(Settings, Utility, Dialog);
    // Shown without taking the focus from tests of other programs that type keys.
    ::ShowWindow(Form->Handle(), SW_SHOWNOACTIVATE);
  }
  void TearDown() override {
    // The form is destroyed first, while the container and the application still exist. Only then
    // is the hook dropped and the application shut down.
    Form.reset();
    GlobalContainer().Clear();
    Application().OnException = nullptr;
    Application().Shutdown();
  }

  std::wstring Text(int id) const { return Form->ControlText(id); }
  // Sets the text directly, so no keystrokes reach the form.
  void Type(int id, const std::wstring& text) { Form->SetControlText(id, text); }
  bool Enabled(int id) const { return ::IsWindowEnabled(Form->Control(id)); }
  void Click(int id) { ::SendMessageW(Form->Control(id), BM_CLICK, 0, 0); }
  // Sends the edit's EN_KILLFOCUS notification to the form as if the field lost the focus, without
  // moving the focus.
  void Leave(int id) {
    ::SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(Form->Control(id)));
  }
  // The message is sent, not posted, so the form has handled the drop when the call returns.
  void Drop(const std::vector<std::wstring>& files) {
    ::SendMessageW(Form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(files)), 0);
  }
  // The bytes of the configuration saved under id in the settings' configuration folder.
  std::string ConfigFile(const std::wstring& id) const {
    return ReadFileContent(Settings->GetConfigDirectory(id + L".yaml"));
  }
  // A job saved through the window: New, the fields, Save.
  void SaveJob(const std::wstring& id) {
    // Fills every field a job needs. The script directory is set to the test's temporary folder,
    // which exists.
    Click(F::btnNewConfig);
    Type(F::eIdentifier, id);
    Type(F::eExecutable, L"C:\\Tools\\tool.exe");
    Type(F::eRootDirectory, L"C:\\Tools\\");
    Type(F::eParameter, L"--all");
    Type(F::eScriptDirectory, Folder.Path());
    Click(F::btnSaveConfig);
  }

  // Active, as when the user works in it with the keyboard.
  void Activate() {
    ::SetActiveWindow(Form->Handle());
    // Lets the window process the activation before keys are pressed.
    PumpFor(20);
  }
  // The control of the window that has the focus (for the combo box, not its inner edit).
  int Focused() const {
    HWND focus = ::GetFocus();
    // A combo box's inner edit has the combo box as its parent, not the form, so one step up gives
    // the control whose identifier the tests use. The result is 0 when nothing has the focus.
    if (focus && ::GetParent(focus) != Form->Handle()) focus = ::GetParent(focus);
    return focus ? ::GetDlgCtrlID(focus) : 0;
  }

  // Fixture fields are created before SetUp runs, so the container delegates and Inject can use
  // them.
  std::shared_ptr<TEditorSettings> Settings = std::make_shared<TEditorSettings>();
  std::shared_ptr<TEditorUtility> Utility = std::make_shared<TEditorUtility>();
  std::shared_ptr<TFakeFileDialog> Dialog = std::make_shared<TFakeFileDialog>();
  std::unique_ptr<TAppConfigForm> Form;
  std::vector<std::wstring> Errors;
  // Temporary folder for script directories, shortcuts and copied programs.
  TTempFolder Folder;
};

// The window starts out of edit mode with its default texts. The script field already shows the
// settings' default with CR LF line breaks.
TEST_F(AppConfigFormTest, HasTheLayoutWithItsTextsAndStartsNotEditing) {
  wchar_t caption[64];
  ::GetWindowTextW(Form->Handle(), caption, 64);
  EXPECT_STREQ(caption, L"Configure Application");
  RECT client;
  ::GetClientRect(Form->Handle(), &client);
  EXPECT_EQ(client.right, 579);
  EXPECT_EQ(client.bottom, 617);
  const std::pair<int, const wchar_t*> texts[] = {
      {F::btnNewConfig, L"New Configuration"},
      {F::btnOpenConfig, L"Open Configuration"},
      {F::eIdentifier, L"ApplicationId"},
      {F::lblExecutable, L"Executable file:"},
      {F::lblPath, L"Root directory:"},
      {F::lblParameter, L"Parameter:"},
      {F::lblScript, L"Script:"},
      {F::Label1, L"Script directory:"},
      {F::Label2, L"Delay in sec.:"},
      {F::Label3, L"Monitor Method:"},
      {F::btnEditKopiaignore, L".kopiaignore"},
      {F::btnCreateShortcut, L"Create Desktop Icon"},
      {F::btnCancel, L"Cancel"},
      {F::btnSaveConfig, L"Save"},
      {F::eScript, L"kopia snapshot create .\r\nkopia maintenance run"},
      {F::eScriptDelay, L"7"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(Text(id), text) << id;
  const HWND methods = Form->Control(F::eMonitorMethod);
  // Three monitor methods in the order of their item index; item 2 is by process path.
  ASSERT_EQ(::SendMessageW(methods, CB_GETCOUNT, 0, 0), 3);
  wchar_t item[64];
  ::SendMessageW(methods, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"by process path");

  EXPECT_FALSE(Form->IsEditing());
  for (const int id : {F::eIdentifier, F::eExecutable, F::eScript, F::eMonitorMethod, F::btnSaveConfig, F::btnCancel,
                       F::btnEditKopiaignore, F::btnLocateExecutable, F::SpeedButton1, F::eIconFile})
    EXPECT_FALSE(Enabled(id)) << id;
  // Outside edit mode only these four controls take input.
  for (const int id : {F::btnNewConfig, F::btnOpenConfig, F::btnCreateShortcut, F::SpeedButton2})
    EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(AppConfigFormTest, NewThenSaveWritesTheConfigurationAndLeavesEditMode) {
  Click(F::btnNewConfig);
  ASSERT_TRUE(Form->IsEditing());
  EXPECT_TRUE(Enabled(F::btnSaveConfig));
  EXPECT_FALSE(Enabled(F::btnNewConfig));
  // A new configuration preselects item 1, by process name.
  EXPECT_EQ(Text(F::eMonitorMethod), L"by process name");
  Type(F::eIdentifier, L"my job");
  Type(F::eExecutable, L"C:\\Tools\\tool.exe");
  // A delay that is not a number is saved as 0, not as the default of 7.
  Type(F::eScriptDelay, L"soon");
  ::SendMessageW(Form->Control(F::eMonitorMethod), CB_SETCURSEL, 2, 0);
  Click(F::btnSaveConfig);

  EXPECT_TRUE(Errors.empty()) << WideToUtf8(Errors.empty() ? L"" : Errors[0]);
  EXPECT_FALSE(Form->IsEditing());
  // Saving cleans the identifier: removing the blank gives myjob, which also names the file.
  EXPECT_EQ(Text(F::eIdentifier), L"myjob");
  const std::string yaml = ConfigFile(L"myjob");
  EXPECT_NE(yaml.find("C:\\Tools\\tool.exe"), std::string::npos) << yaml;
  // Item 2 is stored under the method name emByProcessPath.
  EXPECT_NE(yaml.find("emByProcessPath"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("post_exit_delay: 0"), std::string::npos) << yaml;

  // New keeps the saved identifier and resets the other fields.
  Click(F::btnNewConfig);
  EXPECT_EQ(Text(F::eIdentifier), L"myjob");
  EXPECT_EQ(Text(F::eExecutable), L"");
  // The delay returns to the settings' default of 7, not the 0 that was saved.
  EXPECT_EQ(Text(F::eScriptDelay), L"7");
}

// The countdown holds 214748364 seconds; a longer delay typed in is refused, not saved as
// some other number (0, or the low 32 bits of it).
TEST_F(AppConfigFormTest, ADelayTheCountdownCannotHoldIsRefusedAndEditingGoesOn) {
  // Each value is above the limit: the first by one, the second is 2^31, one past the largest
  // int32, and the third needs more than 32 bits.
  for (const wchar_t* delay : {L"214748365", L"2147483648", L"99999999999"}) {
    Click(F::btnNewConfig);
    Type(F::eIdentifier, L"long");
    Type(F::eScriptDelay, delay);
    Click(F::btnSaveConfig);
    // The refusal comes as a message box, not an exception. The form keeps editing and no file is
    // written.
    ASSERT_EQ(Utility->Boxes.size(), 1u) << WideToUtf8(delay);
    EXPECT_EQ(Utility->Boxes[0],
              L"Error!: The configuration variable \"post_exit_delay\" must not be greater than 214748364.");
    EXPECT_TRUE(Form->IsEditing());
    EXPECT_FALSE(FileExists(Settings->GetConfigDirectory(L"long.yaml")));
    // Cleared so the next round again expects exactly one box.
    Utility->Boxes.clear();
  }
  // The limit itself is accepted and written as it was typed.
  Type(F::eScriptDelay, L"214748364");
  Click(F::btnSaveConfig);
  EXPECT_TRUE(Utility->Boxes.empty());
  EXPECT_NE(ConfigFile(L"long").find("post_exit_delay: 214748364\n"), std::string::npos) << ConfigFile(L"long");
}

TEST_F(AppConfigFormTest, AnIdentifierThatNamesADeviceIsRefusedAndEditingGoesOn) {
  Click(F::btnNewConfig);
  // CON names a device and cannot be a file name. The refusal arrives through the exception hook
  // with the name in its message.
  Type(F::eIdentifier, L"CON");
  Click(F::btnSaveConfig);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find(L"CON"), std::wstring::npos);
  EXPECT_TRUE(Form->IsEditing());
  // Nothing at all was written to the configuration folder.
  EXPECT_TRUE(std::filesystem::is_empty(Settings->Folder()));
}

TEST_F(AppConfigFormTest, LoadFillsTheFieldsFromTheConfigurationDirectory) {
  SaveJob(L"Job");
  Click(F::btnNewConfig);
  // Cancel empties the fields, so the values checked below can only come from the loaded file.
  Click(F::btnCancel);
  ASSERT_EQ(Text(F::eExecutable), L"");
  // The directory of the chosen file plays no role.
  Dialog->Answer = L"C:\\elsewhere\\Job.yaml";
  Click(F::btnOpenConfig);
  EXPECT_EQ(Dialog->InitialDir, Settings->GetConfigDirectory());
  EXPECT_EQ(Dialog->Filter, L"Configuration files|*.yaml");
  EXPECT_TRUE(Form->IsEditing());
  EXPECT_EQ(Text(F::eIdentifier), L"Job");
  EXPECT_EQ(Text(F::eExecutable), L"C:\\Tools\\tool.exe");
  EXPECT_EQ(Text(F::eRootDirectory), L"C:\\Tools\\");
  EXPECT_EQ(Text(F::eParameter), L"--all");
  // The script comes back with CR LF line breaks.
  EXPECT_EQ(Text(F::eScript), L"kopia snapshot create .\r\nkopia maintenance run");
  // No icon file was configured, yet the index shows 0 and an icon is loaded.
  EXPECT_EQ(Text(F::eIconIndex), L"0");
  EXPECT_NE(Form->Icon(), nullptr);
}

TEST_F(AppConfigFormTest, AnUnknownMonitorMethodShowsByNameAndIsSavedSo) {
  // Written by hand with a method name the combo box does not know.
  WriteFileReplacing(Settings->GetConfigDirectory(L"Odd.yaml"),
                     "id: Odd\nexeFile: C:\\x.exe\nmonitor_method: byMagic\nreport_days: 9\n");
  // Loaded directly, without the dialog.
  Form->LoadConfigurationFromFile(L"Odd.yaml");
  EXPECT_EQ(Text(F::eMonitorMethod), L"by process name");
  // Saving without any edit writes the fallback method, so the unknown name is not kept.
  Click(F::btnSaveConfig);
  const std::string yaml = ConfigFile(L"Odd");
  EXPECT_NE(yaml.find("monitor_method: emByProcessName"), std::string::npos) << yaml;
}

TEST_F(AppConfigFormTest, AMissingConfigurationRaisesAndChangesNothing) {
  // The exception leaves the call itself instead of going to the hook, and the form keeps its
  // state.
  EXPECT_THROW(Form->LoadConfigurationFromFile(L"Nothing.yaml"), EConfigFileNotFound);
  EXPECT_FALSE(Form->IsEditing());
  EXPECT_EQ(Text(F::eIdentifier), L"ApplicationId");
}

TEST_F(AppConfigFormTest, UnsavedEditsAreOnlyReplacedWhenTheUserAgrees) {
  SaveJob(L"Job");
  Click(F::btnNewConfig);
  Type(F::eIdentifier, L"Draft");
  Type(F::eExecutable, L"C:\\draft.exe");
  Utility->Answer = IDNO;
  // With IDNO the draft stays.
  Form->LoadConfigurationFromFile(L"Job.yaml");
  ASSERT_EQ(Utility->Boxes.size(), 1u);
  EXPECT_EQ(Text(F::eExecutable), L"C:\\draft.exe");
  Utility->Answer = IDYES;
  Form->LoadConfigurationFromFile(L"Job.yaml");
  EXPECT_EQ(Text(F::eExecutable), L"C:\\Tools\\tool.exe");
  // Nothing edited since loading: no question.
  Form->LoadConfigurationFromFile(L"Job.yaml");
  // Still two boxes, one for each of the two loads that met the draft; the third load asked
  // nothing.
  EXPECT_EQ(Utility->Boxes.size(), 2u);
}

TEST_F(AppConfigFormTest, LeavingTheIdentifierCleansItUp) {
  Click(F::btnNewConfig);
  Type(F::eIdentifier, L"a/b:c d");
  // Leaving the field cleans it: / and : become _, and the blank is removed.
  Leave(F::eIdentifier);
  EXPECT_EQ(Text(F::eIdentifier), L"a_b_cd");
  Type(F::eIdentifier, L"");
  // An empty field becomes the default identifier.
  Leave(F::eIdentifier);
  EXPECT_EQ(Text(F::eIdentifier), L"ApplicationId");
}

TEST_F(AppConfigFormTest, ADroppedShortcutFillsTheProgramFieldsInEditModeOnly) {
  // A real executable is copied into a subfolder, so the shortcut points at a file that exists.
  const std::wstring target = Folder.Copy(L"sleeper.exe", L"tool\\tool.exe");
  TShortCutDTO link;
  link.Path = target;
  link.WorkingDirectory = Folder.Path() + L"tool";
  link.Arguments = L"--fast";
  link.IconFile = target;
  link.IconIndex = 0;
  // The link carries the path, working directory, arguments and icon that the drop should copy
  // into the fields.
  ASSERT_TRUE(TShortCut::SaveTo(Folder.Path(), L"My Tool.lnk", link));
  const std::wstring file = Folder.File(L"My Tool.lnk");

  // Outside edit mode the drop is ignored.
  Drop({file});
  EXPECT_EQ(Text(F::eExecutable), L"");
  Click(F::btnNewConfig);
  // Two files at once are ignored as well, even in edit mode.
  Drop({file, file});
  EXPECT_EQ(Text(F::eExecutable), L"");

  // Set before the drop to show that the drop leaves the delay alone.
  Type(F::eScriptDelay, L"3");
  Drop({file});
  EXPECT_TRUE(Errors.empty());
  // The identifier comes from the link's name, cleaned: My Tool.lnk gives MyTool.
  EXPECT_EQ(Text(F::eIdentifier), L"MyTool");
  EXPECT_EQ(Text(F::eExecutable), target);
  // Folder.Path() ends with a separator, so appending tool gives the working directory stored in
  // the link.
  EXPECT_EQ(Text(F::eRootDirectory), Folder.Path() + L"tool");
  EXPECT_EQ(Text(F::eParameter), L"--fast");
  EXPECT_EQ(Text(F::eIconFile), target);
  EXPECT_EQ(Text(F::eIconIndex), L"0");
  EXPECT_EQ(Text(F::eScriptDelay), L"3");
  EXPECT_NE(Form->Icon(), nullptr);
}

TEST_F(AppConfigFormTest, KopiaignoreIsCreatedOnceAndOpenedInTheEditor) {
  Click(F::btnNewConfig);
  // A directory that does not exist is refused with a message box.
  Type(F::eScriptDirectory, Folder.Path() + L"missing");
  Click(F::btnEditKopiaignore);
  // A relative directory would follow the current one.
  Type(F::eScriptDirectory, L".");
  Click(F::btnEditKopiaignore);
  ASSERT_EQ(Utility->Boxes.size(), 2u);
  EXPECT_EQ(Utility->Boxes[0], L"No script directory: Please select the script directory first.");
  EXPECT_TRUE(Utility->Editors.empty());

  // The folder path without its trailing separator, the form in which the editor receives the
  // directory.
  const std::wstring directory = Folder.Path().substr(0, Folder.Path().size() - 1);
  Type(F::eScriptDirectory, directory);
  Click(F::btnEditKopiaignore);
  const std::wstring file = Folder.File(L".kopiaignore");
  // The missing file is created with one comment line ending in CR LF.
  EXPECT_EQ(ReadFileContent(file), "# Enter exclusions from the backup in .gitignore format here\r\n");
  ASSERT_EQ(Utility->Editors.size(), 1u);
  EXPECT_EQ(Utility->Editors[0], L"notepad.exe|" + directory + L"|.kopiaignore");

  // New content that the next click must open without rewriting it.
  WriteFileReplacing(file, "*.tmp\n");
  Click(F::btnEditKopiaignore);
  EXPECT_EQ(ReadFileContent(file), "*.tmp\n");
  EXPECT_EQ(Utility->Editors.size(), 2u);
  // No new message box appears for a valid directory.
  EXPECT_EQ(Utility->Boxes.size(), 2u);
}

TEST_F(AppConfigFormTest, CancelClearsTheFieldsAndTheIconAndLeavesEditMode) {
  SaveJob(L"Job");
  // Loading puts the configuration and its icon on the form.
  Form->LoadConfigurationFromFile(L"Job.yaml");
  Click(F::btnCancel);
  EXPECT_FALSE(Form->IsEditing());
  EXPECT_EQ(Text(F::eIdentifier), L"ApplicationId");
  EXPECT_EQ(Text(F::eIconIndex), L"");
  // The icon control holds no icon after Cancel.
  EXPECT_EQ(::SendMessageW(Form->Control(F::IconImage), STM_GETICON, 0, 0), 0);
}

TEST_F(AppConfigFormTest, LocatingTheExecutableFillsAnEmptyRootDirectory) {
  Click(F::btnNewConfig);
  Dialog->Answer = L"C:\\Tools\\sub\\tool.exe";
  Click(F::btnLocateExecutable);
  EXPECT_EQ(Dialog->Title, L"Select executable file");
  EXPECT_EQ(Text(F::eExecutable), L"C:\\Tools\\sub\\tool.exe");
  // The root directory is filled with the executable's folder and a trailing separator.
  EXPECT_EQ(Text(F::eRootDirectory), L"C:\\Tools\\sub\\");
  Dialog->Answer = L"D:\\other.exe";
  Click(F::btnLocateExecutable);
  // A second pick leaves the root directory unchanged because it is no longer empty.
  EXPECT_EQ(Text(F::eRootDirectory), L"C:\\Tools\\sub\\");
}

TEST_F(AppConfigFormTest, CreateDesktopIconWritesALinkThatStartsTheJob) {
  // A name of this run only: the desktop is shared with other test programs.
  const std::wstring id = L"Job" + std::to_wstring(::GetCurrentProcessId());
  SaveJob(id);
  // Chosen from a directory that is not the configuration directory; the link still names the job
  // by the file name.
  Dialog->Answer = L"C:\\elsewhere\\" + id + L".yaml";
  Click(F::btnCreateShortcut);
  wchar_t desktop[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop)));
  const std::wstring file = std::wstring(desktop) + L"\\Starting " + id + L".lnk";
  const auto link = TShortCut::Load(file);
  ::DeleteFileW(file.c_str());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Arguments, L"/exec:" + id);
  // Compared without regard to case; the link starts the running executable.
  EXPECT_EQ(_wcsicmp(link->Path.c_str(), ModuleFileName(nullptr).c_str()), 0) << WideToUtf8(link->Path);
  // The working directory is the job's root directory from SaveJob.
  EXPECT_EQ(link->WorkingDirectory, L"C:\\Tools\\");
}

TEST(AppConfigFormInject, RejectsAMissingService) {
  // Outside the fixture, so the application is initialized and shut down here. The inner scope
  // destroys the form before Shutdown.
  Application().Initialize(L"test");
  {
    TAppConfigForm form;
    auto settings = std::make_shared<TFakeSettings>();
    auto utility = std::make_shared<TRecordingUtility>();
    // Each null argument throws; for the dialog service the message names DialogService.
    EXPECT_THROW(form.Inject(nullptr, utility, std::make_shared<TFakeFileDialog>()), EArgumentNullException);
    EXPECT_THROW(form.Inject(settings, nullptr, std::make_shared<TFakeFileDialog>()), EArgumentNullException);
    try {
      form.Inject(settings, utility, nullptr);
      ADD_FAILURE();
    } catch (const EArgumentNullException& error) {
      EXPECT_NE(error.Message().find(L"DialogService"), std::wstring::npos);
    }
  }
  Application().Shutdown();
}

}  // namespace

TEST_F(AppConfigFormTest, TabAndShiftTabWalkTheWholeTabOrderWhileEditing) {
  Activate();
  Click(F::btnNewConfig);
  // New moves the focus to the identifier.
  ASSERT_EQ(Focused(), F::eIdentifier);
  // The expected focus after each Tab. The last entry shows the order wrapping back to the
  // identifier, 11 steps in all.
  const std::vector<int> order = {F::eExecutable,      F::eRootDirectory, F::eParameter,     F::eScript,
                                  F::eScriptDirectory, F::eScriptDelay,   F::eMonitorMethod, F::btnEditKopiaignore,
                                  F::btnCancel,        F::btnSaveConfig,  F::eIdentifier};
  std::vector<int> forward, backward;
  for (size_t step = 0; step < order.size(); ++step) {
    PressKey(VK_TAB);
    forward.push_back(Focused());
  }
  for (size_t step = 0; step < order.size(); ++step) {
    PressKey(VK_TAB, true);
    backward.push_back(Focused());
  }
  EXPECT_EQ(forward, order);
  // Shift+Tab from the identifier walks the list backwards. It skips the identifier at the end of
  // order, goes from btnSaveConfig down to eExecutable, then wraps to eIdentifier.
  std::vector<int> reversed(order.rbegin() + 1, order.rend());
  reversed.push_back(F::eIdentifier);
  EXPECT_EQ(backward, reversed);
  EXPECT_EQ(Text(F::eScript), L"kopia snapshot create .\r\nkopia maintenance run") << "Tab types nothing";
  EXPECT_TRUE(Errors.empty());
}

TEST_F(AppConfigFormTest, EveryCommandLeavesTheFocusWhereTheKeyboardCanGoOn) {
  Activate();
  ::SetFocus(Form->Control(F::btnNewConfig));
  PressKey(VK_RETURN);
  ASSERT_TRUE(Form->IsEditing()) << "Enter presses the focused New";
  EXPECT_EQ(Focused(), F::eIdentifier) << "after New";

  // Cancel by the keyboard: Shift+Tab from the identifier reaches Save, once more Cancel.
  PressKey(VK_TAB, true);
  PressKey(VK_TAB, true);
  ASSERT_EQ(Focused(), F::btnCancel);
  // Space presses the focused Cancel.
  PressKey(VK_SPACE);
  ASSERT_FALSE(Form->IsEditing());
  EXPECT_EQ(Focused(), F::btnNewConfig) << "after Cancel";

  // New again by Space, then Save by Enter from a field.
  PressKey(VK_SPACE);
  ASSERT_EQ(Focused(), F::eIdentifier);
  Type(F::eIdentifier, L"KeyJob");
  Type(F::eScriptDirectory, Folder.Path());
  // Tab moves from the identifier into the executable field, and Enter there triggers Save as the
  // default action.
  PressKey(VK_TAB);
  PressKey(VK_RETURN);
  EXPECT_TRUE(Errors.empty()) << WideToUtf8(Errors.empty() ? L"" : Errors[0]);
  ASSERT_FALSE(Form->IsEditing()) << "Enter in a field saves";
  EXPECT_FALSE(ConfigFile(L"KeyJob").empty());
  EXPECT_EQ(Focused(), F::btnNewConfig) << "after Save";

  // Opening a configuration from outside (the tray) while the window is active.
  Form->LoadConfigurationFromFile(L"KeyJob.yaml");
  EXPECT_EQ(Focused(), F::eIdentifier) << "after loading";
}
