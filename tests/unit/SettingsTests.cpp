/*
 * Tests the settings service on a temporary folder: construction checks its three services,
 * creates the configuration folder and a default settings file on first start, reads an existing
 * file, and writes it back once, either at WriteAtProgramEnd or on release. Errors with the folder
 * or the file are reported through the recording error handler instead of stopping the program,
 * and the file is left as it was found. Window positions are saved from and restored to real
 * hidden windows, covering window state, malformed entries and forms placed off every monitor.
 */
#include <gtest/gtest.h>

#include "ControlPosition.h"
#include "FileIO.h"
#include "Quorvel.Settings.h"
#include "Quorvel.UtilityFunctions.h"
#include "TestFolder.h"

namespace {

// Keeps message boxes from blocking the test and records them.
class TRecordingErrorHandler : public IErrorHandler {
public:
  // Win32 error displays are dropped; only message boxes are recorded, as caption and text pairs,
  // so the tests can count the reports.
  void DisplayWin32Error(uint32_t, const std::wstring&, const std::wstring&) override {}
  int MessageBoxS(HWND, const std::wstring& lpText, const std::wstring& lpCaption, UINT) override {
    Boxes.emplace_back(lpCaption, lpText);
    return IDOK;
  }
  std::vector<std::pair<std::wstring, std::wstring>> Boxes;
};

class SettingsTest : public testing::Test {
protected:
  // Each call builds settings over a new reader, writer and utility that report to FErrors, rooted
  // in this test's temporary folder.
  std::shared_ptr<TSettings> MakeSettings() {
    return std::make_shared<TSettings>(std::make_shared<TSettingsReader>(), std::make_shared<TSettingsWriter>(),
                                       std::make_shared<TUtility>(FErrors), FFolder.Path());
  }
  // The configuration folder the settings use below the root they are given; the settings file and
  // the Protocols log folder lie inside it.
  std::wstring ConfigDirectory() const { return FFolder / L"Fenwa\\Quorvel\\"; }
  std::wstring SettingsFile() const { return ConfigDirectory() + L".settings"; }
  void WriteSettingsFile(const std::string& text) {
    std::filesystem::create_directories(ConfigDirectory());
    WriteBytes(SettingsFile(), text);
  }

  TTestFolder FFolder;
  std::shared_ptr<TRecordingErrorHandler> FErrors = std::make_shared<TRecordingErrorHandler>();
};

// The bytes written on first start; only the editor path depends on the machine, so it is passed
// in.
std::string DefaultFileWithEditor(const std::wstring& editor) {
  return "---\ndefault_post_exit_delay: 0\ndefault_script: kopia snapshot create .\nlog_enabled: true\n"
         "tray_message_disabled: false\ndefault_editor: " +
         WideToUtf8(editor) + "\ndark_mode: false\nshow_batch_minimized: false\nwebhook:\n...\n";
}

}  // namespace

TEST_F(SettingsTest, RejectsMissingServicesInOrder) {
  auto reader = std::make_shared<TSettingsReader>();
  auto writer = std::make_shared<TSettingsWriter>();
  auto utility = std::make_shared<TUtility>(FErrors);
  // Returns the parameter name from the first null-argument error, or an empty string if
  // construction succeeds.
  const auto parameterOf = [&](auto r, auto w, auto u) {
    try {
      TSettings settings(r, w, u, FFolder.Path());
    } catch (const EArgumentNullException& e) {
      return e.ParameterName();
    }
    return std::wstring();
  };
  // The services are checked in constructor order, reader first, so the first null one is the one
  // named.
  EXPECT_EQ(parameterOf(nullptr, nullptr, nullptr), L"SettingsReader");
  EXPECT_EQ(parameterOf(reader, nullptr, nullptr), L"SettingsWriter");
  EXPECT_EQ(parameterOf(reader, writer, nullptr), L"Utility");
  // A rejected construction creates no folders.
  EXPECT_FALSE(std::filesystem::exists(ConfigDirectory()));
}

TEST_F(SettingsTest, FirstStartCreatesTheFoldersAndTheDefaultFile) {
  // No file exists yet: construction creates the folders and writes the default file at once, and
  // after release the file is unchanged.
  auto settings = MakeSettings();
  const std::wstring editor = settings->GetDefaultEditor();
  EXPECT_TRUE(editor.ends_with(L"notepad.exe")) << WideToUtf8(editor);
  EXPECT_TRUE(DirectoryExists(ConfigDirectory() + L"Protocols"));
  EXPECT_EQ(ReadBytes(SettingsFile()), DefaultFileWithEditor(editor));
  EXPECT_EQ(settings->GetDefaultBackupScript(), L"kopia snapshot create .");
  EXPECT_TRUE(settings->GetLogEnabled());
  EXPECT_EQ(settings->GetEditorExe(), editor);
  settings.reset();
  EXPECT_EQ(ReadBytes(SettingsFile()), DefaultFileWithEditor(editor));
  EXPECT_TRUE(FErrors->Boxes.empty());
}

TEST_F(SettingsTest, Places) {
  auto settings = MakeSettings();
  EXPECT_EQ(settings->GetConfigDirectory(), ConfigDirectory());
  EXPECT_EQ(settings->GetConfigDirectory(L"a.yaml"), ConfigDirectory() + L"a.yaml");
  EXPECT_EQ(settings->GetLogDirectory(L"log.db3"), ConfigDirectory() + L"Protocols\\log.db3");
  EXPECT_EQ(settings->GetActivityLogFilename(), ConfigDirectory() + L"Protocols\\Protocol.log");
}

TEST_F(SettingsTest, ValuesOfTheFileAreTakenAndWrittenBackAtTheEnd) {
  // The file mixes rules: an oversized delay, TRUE in capitals, yes (not a boolean, so dark_mode
  // stays false), a double-quoted script with escapes, an unknown key and one saved position.
  WriteSettingsFile(
      "default_post_exit_delay: 4294967301\nlog_enabled: false\ntray_message_disabled: TRUE\ndark_mode: yes\n"
      "show_batch_minimized: true\nwebhook: http://h/x\ndefault_script: \"a\\r\\rb\"\nunknown: 1\n"
      "control_pos:\n  Quorvel.AppConfigForm: 120,80,900,600,Normal\n");
  auto settings = MakeSettings();
  // 4294967301 taken modulo 2^32 is 5.
  EXPECT_EQ(settings->GetDefaultPostExitDelay(), 5);
  EXPECT_FALSE(settings->GetLogEnabled());
  EXPECT_FALSE(DirectoryExists(ConfigDirectory() + L"Protocols"));  // not created while logging is off
  EXPECT_TRUE(settings->GetTrayMessageDisabled());
  EXPECT_FALSE(settings->GetDarkModeEnabled());
  EXPECT_TRUE(settings->GetShowBatchMinimized());
  EXPECT_EQ(settings->GetWebhook(), L"http://h/x");
  EXPECT_EQ(settings->GetDefaultBackupScript(), L"a\r\rb");
  const std::string before = ReadBytes(SettingsFile());
  settings->SetWebhook(L"http://other");
  EXPECT_EQ(ReadBytes(SettingsFile()), before);  // setters do not write
  const std::wstring editor = settings->GetDefaultEditor();
  settings.reset();
  // On release the file is rewritten in the fixed key order with the values held in memory: the
  // unknown key is dropped, TRUE becomes true, the script gets its tag and quotes, the new webhook
  // appears and the position is kept.
  EXPECT_EQ(ReadBytes(SettingsFile()),
            "---\ndefault_post_exit_delay: 5\ndefault_script: ! \"a\\r\\rb\"\nlog_enabled: false\n"
            "tray_message_disabled: true\ndefault_editor: " +
                WideToUtf8(editor) +
                "\ndark_mode: false\nshow_batch_minimized: true\nwebhook: http://other\n"
                "control_pos:\n  Quorvel.AppConfigForm: 120,80,900,600,Normal\n...\n");
}

// The delay text in the file, the delay the settings must report, and whether a message box must
// appear.
struct DefaultDelayCase {
  const char* Text;
  int32_t Delay;
  bool Refused;
};

class SettingsDefaultDelayTest : public SettingsTest, public testing::WithParamInterface<DefaultDelayCase> {};

// Jobs without a delay of their own take the default: one the countdown cannot hold is told at
// once, naming the settings file where it stands, and the longest the countdown holds is taken.
TEST_P(SettingsDefaultDelayTest, ADelayTheCountdownCannotHoldIsToldNamingTheSettingsFile) {
  // Only the delay is written, so every other key takes its default and any message box comes from
  // the delay.
  WriteSettingsFile(std::string("default_post_exit_delay: ") + GetParam().Text + "\n");
  auto settings = MakeSettings();
  EXPECT_EQ(settings->GetDefaultPostExitDelay(), GetParam().Delay);
  if (!GetParam().Refused) {
    EXPECT_TRUE(FErrors->Boxes.empty());
    return;
  }
  ASSERT_EQ(FErrors->Boxes.size(), 1u);
  EXPECT_EQ(FErrors->Boxes[0].first, L"Error!");
  // The message names the file, states the limit, and states the value used instead.
  EXPECT_EQ(FErrors->Boxes[0].second,
            L"The settings file \"" + SettingsFile() +
                L"\" holds a value out of range:\nThe configuration variable \"default_post_exit_delay\" must not be "
                L"greater than 214748364.\n\nThe program uses the longest delay the countdown holds instead: 214748364 "
                L"seconds.");
}

// 2147483647 and 99999999999, which modulo 2^32 is 1215752191, are both above 214748364 and are
// clamped to it with a message; 214748364 itself and -3 are taken silently.
INSTANTIATE_TEST_SUITE_P(Values, SettingsDefaultDelayTest,
                         testing::Values(DefaultDelayCase{"214748365", 214748364, true},
                                         DefaultDelayCase{"2147483647", 214748364, true},
                                         DefaultDelayCase{"99999999999", 214748364, true},
                                         DefaultDelayCase{"214748364", 214748364, false},
                                         DefaultDelayCase{"-3", -3, false},
                                         // Read modulo 2^32, as every number of the file.
                                         DefaultDelayCase{"4294967301", 5, false}));

// With logging off, the Protocols folder is not created at start, but asking for the log directory
// creates it.
TEST_F(SettingsTest, LogDirectoryIsCreatedWhenAskedFor) {
  WriteSettingsFile("log_enabled: false\n");
  auto settings = MakeSettings();
  EXPECT_FALSE(DirectoryExists(ConfigDirectory() + L"Protocols"));
  EXPECT_EQ(settings->GetLogDirectory(), ConfigDirectory() + L"Protocols\\");
  EXPECT_TRUE(DirectoryExists(ConfigDirectory() + L"Protocols"));
}

TEST_F(SettingsTest, AMissingEditorFallsBackToTheDefaultEditor) {
  // An editor from the file that does not exist is replaced by the default editor when read, and
  // SetEditorExe applies the same check to each new path.
  WriteSettingsFile("default_editor: C:\\nowhere\\editor.exe\n");
  auto settings = MakeSettings();
  EXPECT_EQ(settings->GetEditorExe(), settings->GetDefaultEditor());
  // An empty file is enough to pass the existence check.
  WriteBytes(FFolder / L"editor.exe", "");
  settings->SetEditorExe(FFolder / L"editor.exe");
  EXPECT_EQ(settings->GetEditorExe(), FFolder / L"editor.exe");
  settings->SetEditorExe(FFolder / L"missing.exe");
  EXPECT_EQ(settings->GetEditorExe(), settings->GetDefaultEditor());
}

TEST_F(SettingsTest, ScriptLines) {
  auto settings = MakeSettings();
  // Trailing empty lines are dropped when the script is set: "a\r\rb\r\r" keeps its inner empty
  // line and loses both trailing carriage returns; an empty script stays empty.
  settings->SetDefaultBackupScript(L"a\r\rb\r\r");
  EXPECT_EQ(settings->GetDefaultBackupScript(), L"a\r\rb");
  settings->SetDefaultBackupScript(L"");
  EXPECT_EQ(settings->GetDefaultBackupScript(), L"");
}

TEST_F(SettingsTest, ABrokenFileIsReportedAndKept) {
  const std::string broken = "default_post_exit_delay: [1,\nlog_enabled: false\n";
  WriteSettingsFile(broken);
  auto settings = MakeSettings();
  ASSERT_EQ(FErrors->Boxes.size(), 1u);
  EXPECT_EQ(FErrors->Boxes[0].first, L"Error!");
  EXPECT_NE(FErrors->Boxes[0].second.find(SettingsFile()), std::wstring::npos);
  EXPECT_NE(FErrors->Boxes[0].second.find(L"line 3"), std::wstring::npos) << WideToUtf8(FErrors->Boxes[0].second);
  EXPECT_TRUE(settings->GetLogEnabled());  // the defaults
  // A setter after a failed load still leaves the broken file untouched on release, and no second
  // message is shown.
  settings->SetDarkModeEnabled(true);
  settings.reset();
  EXPECT_EQ(ReadBytes(SettingsFile()), broken);
  EXPECT_EQ(FErrors->Boxes.size(), 1u);
}

TEST_F(SettingsTest, AFileThatCannotBeReplacedAtTheEndIsReportedAndKept) {
  // The read-only attribute makes replacing the file fail on release.
  WriteSettingsFile("dark_mode: true\n");
  ::SetFileAttributesW(SettingsFile().c_str(), FILE_ATTRIBUTE_READONLY);
  MakeSettings().reset();
  EXPECT_EQ(ReadBytes(SettingsFile()), "dark_mode: true\n");
  ASSERT_EQ(FErrors->Boxes.size(), 1u);
  EXPECT_EQ(FErrors->Boxes[0].first, L"Error!");
  EXPECT_NE(FErrors->Boxes[0].second.find(SettingsFile()), std::wstring::npos);
  // Only the settings file and the log folder remain, so the failed write leaves no other file
  // behind.
  EXPECT_EQ(FolderEntries(ConfigDirectory()), (std::vector<std::wstring>{L".settings", L"Protocols"}));
}

TEST_F(SettingsTest, AFolderThatCannotBeCreatedIsReportedWithoutStoppingTheProgram) {
  // A file named blocked stands where the configuration root should be, so no folder below it can
  // be created.
  WriteBytes(FFolder / L"blocked", "a file where the folder should be");
  auto settings = std::make_shared<TSettings>(std::make_shared<TSettingsReader>(), std::make_shared<TSettingsWriter>(),
                                              std::make_shared<TUtility>(FErrors), FFolder / L"blocked");
  EXPECT_EQ(settings->GetDefaultBackupScript(), L"kopia snapshot create .");
  ASSERT_EQ(FErrors->Boxes.size(), 1u);
  EXPECT_EQ(FErrors->Boxes[0].first, L"Error!");
  // The message names the settings file that could not be written.
  EXPECT_NE(FErrors->Boxes[0].second.find(L".settings"), std::wstring::npos) << WideToUtf8(FErrors->Boxes[0].second);
  settings.reset();
  EXPECT_EQ(FErrors->Boxes.size(), 2u);  // tried again at the end
}

TEST_F(SettingsTest, AFolderInPlaceOfTheFileIsReportedAndKept) {
  // The settings path is made a folder; writing the file on release fails, is reported naming that
  // path, and the folder is kept.
  std::filesystem::create_directories(SettingsFile());
  MakeSettings().reset();
  ASSERT_EQ(FErrors->Boxes.size(), 1u);
  EXPECT_NE(FErrors->Boxes[0].second.find(SettingsFile()), std::wstring::npos);
  EXPECT_TRUE(DirectoryExists(SettingsFile()));
}

// ---- window positions on real windows ----

namespace {

// A plain window of a test class registered once per process. Without a parent it is a top-level
// window at 30,40 sized 320 by 240, the bounds the restore tests expect when nothing is applied;
// with a parent it is a child. It has no WS_VISIBLE, so it starts hidden.
class TTestWindow {
public:
  explicit TTestWindow(HWND parent = nullptr) {
    // The static initialiser registers the class on the first construction only.
    static const ATOM registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ::DefWindowProcW;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.lpszClassName = L"QuorvelSettingsTest";
      return ::RegisterClassW(&wc);
    }();
    (void)registered;
    FHandle = ::CreateWindowExW(0, L"QuorvelSettingsTest", L"test", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 30, 40,
                                320, 240, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  }
  // Destroys the window together with the object, so no test leaves windows behind.
  ~TTestWindow() { ::DestroyWindow(FHandle); }
  HWND Handle() const { return FHandle; }

private:
  HWND FHandle;
};

// Screen bounds as left, top, width and height, for comparison with TBounds literals.
TBounds ScreenBounds(HWND window) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

// Positions reach the file only on release, and saving the same name twice keeps the later bounds.
// A form is written with its state after the four numbers; the child control gets its four numbers
// only, relative to its parent (5,6).
TEST_F(SettingsTest, SavedPositionsReachTheFileAtTheEnd) {
  auto settings = MakeSettings();
  TTestWindow form;
  TTestWindow control(form.Handle());
  ::SetWindowPos(control.Handle(), nullptr, 5, 6, 70, 80, SWP_NOZORDER);
  settings->SaveControlPosition(L"Quorvel.AppConfigForm", form.Handle());
  settings->SaveControlPosition(L"Some.Control", control.Handle());
  ::SetWindowPos(form.Handle(), nullptr, 31, 41, 321, 241, SWP_NOZORDER);
  settings->SaveControlPosition(L"Quorvel.AppConfigForm", form.Handle());
  settings.reset();
  const std::string text = ReadBytes(SettingsFile());
  EXPECT_NE(text.find("control_pos:\n  Quorvel.AppConfigForm: 31,41,321,241,Normal\n  Some.Control: 5,6,70,80\n...\n"),
            std::string::npos)
      << text;
}

// Restoring applies the saved bounds as the window's normal position and applies the saved state,
// without showing the window.
TEST_F(SettingsTest, RestoringAppliesBoundsAndStateToAHiddenForm) {
  WriteSettingsFile(
      "control_pos:\n  max: 10,20,300,200,Maximized\n  min: 10,x,300,200,Minimized\n"
      "  six: 12,22,302,202,Maximized,7\n  short: 1,2,3\n");
  auto settings = MakeSettings();
  TTestWindow maximized, minimized, six, shortText, unknown;
  settings->RestoreControlPosition(L"max", maximized.Handle());
  // A Maximized entry leaves the hidden window zoomed; showing keeps it zoomed, and restoring
  // returns it to 10,20 sized 300 by 200.
  EXPECT_TRUE(::IsZoomed(maximized.Handle()));
  EXPECT_FALSE(::IsWindowVisible(maximized.Handle()));
  ::ShowWindow(maximized.Handle(), SW_SHOW);
  EXPECT_TRUE(::IsZoomed(maximized.Handle()));
  ::ShowWindow(maximized.Handle(), SW_RESTORE);
  EXPECT_EQ(ScreenBounds(maximized.Handle()), (TBounds{10, 20, 300, 200}));

  // The y field "x" is not a number, so the bounds stay at the window's own 30,40,320,240 while
  // the Minimized state is still applied.
  settings->RestoreControlPosition(L"min", minimized.Handle());
  EXPECT_TRUE(::IsIconic(minimized.Handle()));
  EXPECT_FALSE(::IsWindowVisible(minimized.Handle()));
  ::ShowWindow(minimized.Handle(), SW_RESTORE);
  EXPECT_EQ(ScreenBounds(minimized.Handle()), (TBounds{30, 40, 320, 240}));

  // With a sixth field the bounds still apply but the state does not, so the window is not
  // maximized.
  settings->RestoreControlPosition(L"six", six.Handle());
  EXPECT_EQ(ScreenBounds(six.Handle()), (TBounds{12, 22, 302, 202}));
  EXPECT_FALSE(::IsZoomed(six.Handle()));

  // Three fields, or a name missing from the file, change nothing.
  settings->RestoreControlPosition(L"short", shortText.Handle());
  EXPECT_EQ(ScreenBounds(shortText.Handle()), (TBounds{30, 40, 320, 240}));
  settings->RestoreControlPosition(L"unknown", unknown.Handle());
  EXPECT_EQ(ScreenBounds(unknown.Handle()), (TBounds{30, 40, 320, 240}));
}

TEST_F(SettingsTest, AFormOffEveryMonitorIsCentredOnThePrimaryDisplay) {
  WriteSettingsFile(
      "control_pos:\n  gone: 30000,30000,300,200,Normal\n  edge: -200,10,300,200,Normal\n"
      "  control: 30000,30000,30,20\n");
  auto settings = MakeSettings();
  // Expected positions come from the primary screen size: a 300 by 200 form centred on a 1920 by
  // 1080 screen lands at 810,440.
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  TTestWindow gone, edge, parent;
  TTestWindow control(parent.Handle());
  settings->RestoreControlPosition(L"gone", gone.Handle());
  // An entry at 30000,30000 is on no monitor and is centred instead of applied.
  EXPECT_EQ(ScreenBounds(gone.Handle()), (TBounds{(width - 300) / 2, (height - 200) / 2, 300, 200}));
  settings->RestoreControlPosition(L"edge", edge.Handle());  // exactly 100 pixels on screen
  // That is too little to keep, so this form is centred as well.
  EXPECT_EQ(ScreenBounds(edge.Handle()), (TBounds{(width - 300) / 2, (height - 200) / 2, 300, 200}));
  settings->RestoreControlPosition(L"control", control.Handle());
  RECT rect;
  ::GetWindowRect(control.Handle(), &rect);
  ::MapWindowPoints(HWND_DESKTOP, parent.Handle(), reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 30000);  // controls are never moved onto the screen
}

TEST_F(SettingsTest, AMinimisedFormKeepsTheBoundsItReturnsTo) {
  // A minimized form saved far off screen: restoring centres its normal bounds, and saving it
  // again writes those centred bounds with the Minimized state rather than the off-screen ones.
  WriteSettingsFile("control_pos:\n  away: 30000,30000,300,200,Minimized\n");
  auto settings = MakeSettings();
  TTestWindow form;
  settings->RestoreControlPosition(L"away", form.Handle());
  EXPECT_TRUE(::IsIconic(form.Handle()));
  EXPECT_FALSE(::IsWindowVisible(form.Handle()));
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  settings->SaveControlPosition(L"away", form.Handle());
  settings.reset();
  const std::string text = ReadBytes(SettingsFile());
  EXPECT_NE(text.find("away: " + std::to_string((width - 300) / 2) + "," + std::to_string((height - 200) / 2) +
                      ",300,200,Minimized\n"),
            std::string::npos)
      << text;
  ::ShowWindow(form.Handle(), SW_RESTORE);
  // Restoring the window brings it back to the centred bounds.
  EXPECT_EQ(ScreenBounds(form.Handle()), (TBounds{(width - 300) / 2, (height - 200) / 2, 300, 200}));
}

TEST_F(SettingsTest, AMaximisedFormReturnsToNormal) {
  WriteSettingsFile("control_pos:\n  f: 10,20,300,200,Normal\n");
  auto settings = MakeSettings();
  // The window is maximized before restoring; a Normal entry un-maximizes it and applies the
  // bounds.
  TTestWindow form;
  ::ShowWindow(form.Handle(), SW_SHOWMAXIMIZED);
  settings->RestoreControlPosition(L"f", form.Handle());
  EXPECT_FALSE(::IsZoomed(form.Handle()));
  EXPECT_EQ(ScreenBounds(form.Handle()), (TBounds{10, 20, 300, 200}));
}

// Both saving and restoring reject a null window handle.
TEST_F(SettingsTest, PositionsNeedAWindow) {
  auto settings = MakeSettings();
  EXPECT_THROW(settings->SaveControlPosition(L"x", nullptr), EArgumentNullException);
  EXPECT_THROW(settings->RestoreControlPosition(L"x", nullptr), EArgumentNullException);
}

TEST_F(SettingsTest, TheProgramsEndStepWritesTheFileAndTheReleaseWritesNothingMore) {
  auto settings = MakeSettings();
  settings->SetWebhook(L"http://example.invalid/hook");
  // The end step writes the file, including the webhook set in memory.
  settings->WriteAtProgramEnd();
  EXPECT_NE(ReadBytes(SettingsFile()).find("webhook: http://example.invalid/hook"), std::string::npos);
  // Another program's save after this one's end step stays: the release neither writes nor asks.
  WriteSettingsFile("dark_mode: true\n");
  // A second end step writes nothing either, so the file saved in between stays as it is.
  settings->WriteAtProgramEnd();
  settings.reset();
  EXPECT_EQ(ReadBytes(SettingsFile()), "dark_mode: true\n");
  EXPECT_TRUE(FErrors->Boxes.empty());
}

TEST_F(SettingsTest, AFailureOfTheEndStepIsToldThereAndNotAgainOnRelease) {
  // The blocked root makes every write fail: reported once at construction, once at the end step,
  // and not again on release.
  WriteBytes(FFolder / L"blocked", "a file where the folder should be");
  auto settings = std::make_shared<TSettings>(std::make_shared<TSettingsReader>(), std::make_shared<TSettingsWriter>(),
                                              std::make_shared<TUtility>(FErrors), FFolder / L"blocked");
  ASSERT_EQ(FErrors->Boxes.size(), 1u);
  settings->WriteAtProgramEnd();
  EXPECT_EQ(FErrors->Boxes.size(), 2u);
  settings.reset();
  EXPECT_EQ(FErrors->Boxes.size(), 2u);
}
