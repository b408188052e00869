/*
 * Tests the tray program's main window by injecting fakes for the command line, settings, job
 * runner, drive monitor and message-box utility, then driving the window through direct calls and
 * sent window messages. The fixture fills a local container for the window's own forms and the
 * program's global container for the configuration editor. Each window made through Make is
 * recorded so that TearDown can remove it from the shared event bus. Drive batches are observed by
 * pumping the message queue, since the window starts them from its queue rather than inside the
 * system's call.
 */
#include <windows.h>
#include <dbt.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Container.h"
#include "EventBus.h"
#include "FakeSettings.h"
#include "FileDialogService.h"
#include "IconWidth.h"
#include "MessagePump.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.AppConfigForm.h"
#include "Quorvel.CommandLine.h"
#include "Quorvel.Events.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Logger.h"
#include "Quorvel.MainForm.h"
#include "Quorvel.SettingsForm.h"
#include "RecordingUtility.h"

namespace {

class TFakeCommandLine : public ICommandLine {
public:
  std::map<std::wstring, Variant> Values;
  // Unset names fall back to defaults: "exec" yields an empty string, meaning no job, and every
  // other switch yields false.
  Variant GetParameter(const std::wstring& name) override {
    const auto found = Values.find(name);
    if (found != Values.end()) return found->second;
    return name == L"exec" ? Variant(std::wstring()) : Variant(false);
  }
  void ShowUsage() override {}
};

class TFakeExecCommand : public IExecCommand {
public:
  // Lets a test make Run throw a configuration error; the default does nothing.
  std::function<void()> OnRun = [] {};
  int Runs = 0;
  // Reported as the job's running time; while it is 0 the tray status is left unchanged.
  int32_t Seconds = 0;
  void Run() override {
    ++Runs;
    OnRun();
  }
  std::wstring GetExeFileFromConfig() override { return L"C:\\Programs\\Backup\\prog.exe"; }
  int32_t GetSecondsRunning() override { return Seconds; }
};

// Notes each batch's letter when it starts and a "." when it ends; `During` runs inside, before
// the batch's end is queued, as a real batch's end comes later from its wait.
class TFakeMonitorCommand : public IMonitorCommand {
public:
  std::wstring Letters;
  std::wstring Batches;
  std::function<void(wchar_t)> During = [](wchar_t) {};
  void Run(wchar_t DriveLetter, std::function<void()> Ended) override {
    Letters += DriveLetter;
    Batches += DriveLetter;
    During(DriveLetter);
    // Ended runs only once the application queue is pumped, so the window sees the batch still
    // open until then.
    Application().Queue([this, Ended] {
      Batches += L'.';
      Ended();
    });
  }
};

class TTraySettings : public TFakeSettings {
public:
  bool TrayDisabled = false;
  // Lets a test switch off balloons without touching the other fake settings.
  bool GetTrayMessageDisabled() override { return TrayDisabled; }
};

// Message boxes answered with `Answer`; deletions recorded and answered with `DeleteWorks`.
class TAnsweringUtility : public TRecordingUtility {
public:
  int Answer = IDNO;
  // Still records the text in Boxes through the base class, then returns the scripted button.
  int MessageBoxS(HWND window, const std::wstring& text, const std::wstring& caption, UINT type) override {
    TRecordingUtility::MessageBoxS(window, text, caption, type);
    return Answer;
  }
};

class MainForm : public testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(L"Quorvel");
    // Each resolve hands back the fixture's own fakes, so tests inspect the same objects the
    // window uses.
    Container.RegisterDelegate<ISettings>([this] { return Settings; });
    Container.RegisterDelegate<IUtility>([this] { return Utility; });
    Container.RegisterDelegate<IFileDialogService>(CreateFileDialogService);
    // Counting each editor the window asks for tells reuse apart from re-creation.
    Container.RegisterDelegate<TAppConfigForm>([this] {
      ++EditorsMade;
      return CreateAppConfigForm(Container);
    });
    Container.RegisterDelegate<TSettingsForm>([this] { return CreateSettingsForm(Container); });
    Container.Build();
    // The editor reads configurations through the program's own container.
    auto& global = GlobalContainer();
    // Cleared first because the global container outlives each test.
    global.Clear();
    // A fresh configuration object on every resolve, reading and writing through the fake
    // settings, with an empty real command line.
    global.RegisterDelegate<IApplicationConfig>([this]() -> std::shared_ptr<IApplicationConfig> {
      return std::make_shared<TApplicationConfig>(
          Settings, std::make_shared<TCommandLine>(Utility, std::vector<std::wstring>{}), Utility,
          std::make_shared<TConfigFileReader>(Settings), std::make_shared<TConfigFileWriter>(Settings),
          std::make_shared<TConfigNullLogger>());
    });
    // The same fake command line as the window's, so the editor sees the test's switches.
    global.RegisterDelegate<ICommandLine>([this]() -> std::shared_ptr<ICommandLine> { return CommandLine; });
    global.RegisterType<IIconExtractor, TIconExtractor>();
    global.Build();
  }
  void TearDown() override {
    // Drops the registrations so the next test's SetUp starts from an empty global container.
    GlobalContainer().Clear();
    // A window that failed to leave the event bus fails its own test; it must not take the
    // later tests down with it when they post.
    for (const void* form : FormsMade) TEventBus::Default().UnregisterSubscriber(form);
  }

  // A window of its own (not handed to the application) so it leaves the event bus with the test.
  std::shared_ptr<TMainForm> Make() {
    auto form = std::make_shared<TMainForm>(Container);
    // A job asked for on the command line has already run by the time Make returns.
    form->Inject(CommandLine, Settings, Exec, Monitor, Utility);
    // The raw pointer only serves as the bus key; ownership stays with the returned shared_ptr.
    FormsMade.push_back(form.get());
    return form;
  }

  // Sent synchronously, so the record on the stack is still alive while the window reads it. The
  // event defaults to an arrival, and the mask holds one bit per drive letter, with A at bit 0.
  static LRESULT ArriveVolume(const TMainForm& form, DWORD deviceType, DWORD mask, WPARAM event = DBT_DEVICEARRIVAL) {
    DEV_BROADCAST_VOLUME record{};
    record.dbcv_size = sizeof record;
    record.dbcv_devicetype = deviceType;
    record.dbcv_unitmask = mask;
    return ::SendMessageW(form.Handle(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record));
  }

  TContainer Container;
  std::shared_ptr<TFakeCommandLine> CommandLine = std::make_shared<TFakeCommandLine>();
  std::shared_ptr<TTraySettings> Settings = std::make_shared<TTraySettings>();
  std::shared_ptr<TFakeExecCommand> Exec = std::make_shared<TFakeExecCommand>();
  std::shared_ptr<TFakeMonitorCommand> Monitor = std::make_shared<TFakeMonitorCommand>();
  std::shared_ptr<TAnsweringUtility> Utility = std::make_shared<TAnsweringUtility>();
  // Number of editor forms built through the container.
  int EditorsMade = 0;
  std::vector<const void*> FormsMade;
};

TEST_F(MainForm, InjectNamesTheFirstMissingService) {
  const TMainForm form(Container);
  // A form on the stack, recorded so that TearDown unregisters it even though Make was not used.
  FormsMade.push_back(&form);
  auto& window = const_cast<TMainForm&>(form);
  const std::vector<std::pair<int, std::wstring>> cases = {
      {0, L"CommandLine"}, {1, L"Settings"}, {2, L"ExecCommand"}, {3, L"MonitorCommand"}, {4, L"Utility"}};
  for (const auto& [missing, name] : cases) {
    try {
      // Each case leaves null every service up to `missing`, and always Utility, so the first null
      // one is the name expected; case 4 passes everything but Utility.
      window.Inject(missing == 0 ? nullptr : CommandLine, missing <= 1 ? nullptr : Settings,
                    missing <= 2 ? nullptr : Exec, missing <= 3 ? nullptr : Monitor, nullptr);
      ADD_FAILURE() << "no error for " << missing;
    } catch (const EArgumentNullException& e) {
      EXPECT_NE(std::wstring::npos, e.Message().find(name)) << missing;
    }
  }
  // No failed Inject may start the job.
  EXPECT_EQ(0, Exec->Runs);
}

TEST_F(MainForm, StaysHiddenAndWaitsWithoutExec) {
  const auto form = Make();
  EXPECT_FALSE(form->Visible());
  // With an empty exec no job runs and the program keeps going.
  EXPECT_EQ(0, Exec->Runs);
  EXPECT_FALSE(Application().Terminated());
  const TUniqueMenu menu = form->BuildTrayMenu();
  wchar_t text[128];
  ::GetMenuStringW(menu.Get(), 0, text, 128, MF_BYPOSITION);
  EXPECT_STREQ(L"Status: Waiting for user", text);
  const std::vector<std::wstring> items = {L"Open configuration", L"Default settings", L"Exit"};
  // Five positions, with the three actions at positions 2 to 4.
  ASSERT_EQ(5, ::GetMenuItemCount(menu.Get()));
  for (unsigned index = 0; index < 3; ++index) {
    ::GetMenuStringW(menu.Get(), index + 2, text, 128, MF_BYPOSITION);
    EXPECT_EQ(items[index], text);
  }
  MENUITEMINFOW exitItem{};
  exitItem.cbSize = sizeof exitItem;
  exitItem.fMask = MIIM_BITMAP;
  // Looked up by command id rather than position (FALSE); the item must carry the system close
  // bitmap.
  ASSERT_TRUE(::GetMenuItemInfoW(menu.Get(), TMainForm::actCloseApp, FALSE, &exitItem));
  EXPECT_EQ(HBMMENU_POPUP_CLOSE, exitItem.hbmpItem);
}

// At 150 % the tray shows icons of 24 pixels: one drawn at 16 and stretched is blurred. (The
// end-to-end DPI test runs this at 144 DPI.)
TEST_F(MainForm, TheTrayIconsAreDrawnAtTheTraysSizeForTheDpi) {
  const auto form = Make();
  // Small icon width for the window's own DPI, the size the tray draws.
  const int size = ::GetSystemMetricsForDpi(SM_CXSMICON, ::GetDpiForWindow(form->Handle()));
  for (const int index : {0, 1}) EXPECT_EQ(IconWidth(form->Image(index)), size) << index;
}

TEST_F(MainForm, ExecRunsTheJobAndShowsItsRunningTime) {
  CommandLine->Values[L"exec"] = std::wstring(L"job");
  const auto form = Make();
  EXPECT_EQ(1, Exec->Runs);
  form->BuildTrayMenu();
  // Seconds is still 0 here.
  EXPECT_EQ(L"", form->StatusCaption());  // not started yet: left as it was
  // 125 seconds are 2 minutes and 5 seconds, shown as 2:05.
  Exec->Seconds = 125;
  form->BuildTrayMenu();
  EXPECT_EQ(L"Status: Application running for 2:05 minutes", form->StatusCaption());
}

TEST_F(MainForm, MissingConfigurationSaysSoAndEnds) {
  CommandLine->Values[L"exec"] = std::wstring(L"gone");
  Exec->OnRun = [] { throw EConfigFileNotFound(L"Configuration file gone.yaml not found"); };
  Make();
  ASSERT_EQ(1u, Utility->Boxes.size());
  // The box names the configuration by its exec name, not by the exception's own text.
  EXPECT_EQ(L"Quorvel: Configuration \"gone\" not found. Exiting Quorvel.", Utility->Boxes[0]);
  EXPECT_TRUE(Application().Terminated());
}

TEST_F(MainForm, InvalidConfigurationAnsweredNoEnds) {
  CommandLine->Values[L"exec"] = std::wstring(L"bad");
  Exec->OnRun = [] { throw EConfigFileError(L"Invalid configuration", {L"first error", L"second error"}); };
  Make();
  ASSERT_EQ(1u, Utility->Boxes.size());
  // Each error sits on its own line between blank lines, followed by the question; the default
  // IDNO answer ends the program without making an editor.
  EXPECT_EQ(
      L"Quorvel: Invalid configuration\r\n\r\nfirst error\r\nsecond error\r\n\r\nWould you like to open the "
      L"configuration editor now?",
      Utility->Boxes[0]);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(0, EditorsMade);
}

TEST_F(MainForm, InvalidConfigurationAnsweredYesOpensTheEditorAndStays) {
  CommandLine->Values[L"exec"] = std::wstring(L"bad");
  Exec->OnRun = [] { throw EConfigFileError(L"Invalid configuration", {L"error"}); };
  Utility->Answer = IDYES;
  // A file under the exec name in the settings folder, for the editor to open.
  std::ofstream(std::filesystem::path(Settings->Folder() + L"\\bad.yaml")) << "---\nexeFile: tool.exe\n...\n";
  const auto form = Make();
  EXPECT_FALSE(Application().Terminated());
  ASSERT_NE(nullptr, form->AppConfigForm());
  EXPECT_TRUE(form->AppConfigForm()->Visible());
  form->AppConfigForm()->Hide();
}

// The load told why the file cannot be read; loaded again, it would only say so a second time.
TEST_F(MainForm, AConfigurationThatCouldNotBeLoadedAnsweredYesOpensTheEditorWithoutReadingItAgain) {
  CommandLine->Values[L"exec"] = std::wstring(L"bad");
  Exec->OnRun = [] { throw EConfigFileNotLoaded(L"Error in config file bad"); };
  Utility->Answer = IDYES;
  std::ofstream(std::filesystem::path(Settings->Folder() + L"\\bad.yaml")) << "exeFile: tool.exe\n\tscript: x\n";
  const auto form = Make();
  // Only the first box: opening the editor reports nothing further.
  EXPECT_EQ(1u, Utility->Boxes.size());
  EXPECT_FALSE(Application().Terminated());
  ASSERT_NE(nullptr, form->AppConfigForm());
  EXPECT_TRUE(form->AppConfigForm()->Visible());
  // The editor shows without entering its editing state.
  EXPECT_FALSE(form->AppConfigForm()->IsEditing());
  form->AppConfigForm()->Hide();
}

TEST_F(MainForm, OtherErrorsOfTheJobPassOn) {
  CommandLine->Values[L"exec"] = std::wstring(L"job");
  Exec->OnRun = [] { throw Exception(L"disk full"); };
  // Only configuration errors are handled; any other exception escapes Make.
  EXPECT_THROW(Make(), Exception);
}

TEST_F(MainForm, ConfigSwitchOpensTheEditorOnceUnlessMonitoring) {
  CommandLine->Values[L"config"] = true;
  CommandLine->Values[L"monitor"] = true;
  // Monitoring suppresses the editor even with the config switch set.
  EXPECT_EQ(nullptr, Make()->AppConfigForm());
  CommandLine->Values[L"monitor"] = false;
  const auto form = Make();
  ASSERT_NE(nullptr, form->AppConfigForm());
  TAppConfigForm* first = form->AppConfigForm();
  first->Hide();
  ::SendMessageW(form->Handle(), WM_COMMAND, TMainForm::actOpenConfigWindow, 0);
  EXPECT_EQ(first, form->AppConfigForm());
  EXPECT_TRUE(first->Visible());
  // One editor in all across both requests.
  EXPECT_EQ(1, EditorsMade);
  first->Hide();
}

// Whether `lower` lies below `upper` among the top-level windows.
bool IsBelow(HWND lower, HWND upper) {
  // Walks down the z-order from `upper`; reaching `lower` means it lies underneath.
  for (HWND window = ::GetWindow(upper, GW_HWNDNEXT); window; window = ::GetWindow(window, GW_HWNDNEXT))
    if (window == lower) return true;
  return false;
}

TEST_F(MainForm, OpenConfigurationBringsAMinimisedOrHiddenEditorBackToTheFront) {
  const auto form = Make();
  ::SendMessageW(form->Handle(), WM_COMMAND, TMainForm::actOpenConfigWindow, 0);
  ASSERT_NE(nullptr, form->AppConfigForm());
  const HWND editor = form->AppConfigForm()->Handle();
  ::ShowWindow(editor, SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(editor));
  ::SendMessageW(form->Handle(), WM_COMMAND, TMainForm::actOpenConfigWindow, 0);
  EXPECT_FALSE(::IsIconic(editor));
  EXPECT_TRUE(::IsWindowVisible(editor));

  // A visible top-level window created and activated above the editor.
  const HWND other = ::CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0,
                                       700, 700, nullptr, nullptr, nullptr, nullptr);
  ::SetActiveWindow(other);
  ASSERT_TRUE(IsBelow(editor, other));
  ::SendMessageW(form->Handle(), WM_COMMAND, TMainForm::actOpenConfigWindow, 0);
  // Opening again must raise the editor above it.
  EXPECT_TRUE(IsBelow(other, editor));
  ::DestroyWindow(other);
  form->AppConfigForm()->Hide();
}

TEST_F(MainForm, ARightClickOnTheTrayIconOpensTheMenuOnce) {
  const auto form = Make();
  // Static because the window procedure below is a captureless lambda, turned into a function
  // pointer by unary plus.
  static int opened;
  static WNDPROC original;
  opened = 0;
  // Counts the menus and closes each as soon as it runs its loop.
  original = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
      form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_INITMENUPOPUP) {
          ++opened;
          ::PostMessageW(hwnd, WM_CANCELMODE, 0, 0);
        }
        // Every message still reaches the window's own procedure.
        return ::CallWindowProcW(original, hwnd, message, w, l);
      })));
  // A thread timer ends any menu still open every 100 ms, so the test cannot hang in a menu loop.
  const UINT_PTR closer = ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); });
  // What the shell sends for one right-click: the mouse message, then (version 4) the menu request.
  for (const UINT event : {UINT{WM_RBUTTONDOWN}, UINT{WM_RBUTTONUP}, UINT{WM_CONTEXTMENU}})
    ::SendMessageW(form->Handle(), TMainForm::WM_TRAYICON, 0, MAKELPARAM(event, 1));
  ::KillTimer(nullptr, closer);
  ::SetWindowLongPtrW(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  // The three messages of one click must open exactly one menu.
  EXPECT_EQ(1, opened);
}

TEST_F(MainForm, SettingsWindowIsMadeOnce) {
  const auto form = Make();
  ::SendMessageW(form->Handle(), WM_COMMAND, TMainForm::actOpenSettingsWindow, 0);
  // Made when the command first asks for it.
  TSettingsForm* first = form->SettingsForm();
  ASSERT_NE(nullptr, first);
  first->Hide();
  ::SendMessageW(form->Handle(), WM_COMMAND, TMainForm::actOpenSettingsWindow, 0);
  // The same object after hiding it and asking again.
  EXPECT_EQ(first, form->SettingsForm());
  first->Hide();
}

TEST_F(MainForm, JobEventsChangeTheIconAndShowBalloons) {
  const auto form = Make();
  // Index 0 gives the start balloon, naming the exe that the job reports.
  TEventBus::Default().Post<IDisplayBalloonEvent>(std::make_shared<TDisplayBalloonEvent>(0));
  EXPECT_EQ(L"Start application prog.exe", form->BalloonShown());
  TEventBus::Default().Post<IDisplayBalloonEvent>(std::make_shared<TDisplayBalloonEvent>(5));
  // After index 5 the text read back is still the start message.
  EXPECT_EQ(L"Start application prog.exe", form->BalloonShown());
  // The icon starts at index 0.
  EXPECT_EQ(0, form->IconIndex());
  TEventBus::Default().Post<IChangeIconEvent>(std::make_shared<TChangeIconEvent>(1));
  EXPECT_EQ(1, form->IconIndex());
}

TEST_F(MainForm, DisabledTrayMessagesShowNoBalloonButTheIconChanges) {
  Settings->TrayDisabled = true;
  const auto form = Make();
  TEventBus::Default().Post<IDisplayBalloonEvent>(std::make_shared<TDisplayBalloonEvent>(1));
  TEventBus::Default().Post<IChangeIconEvent>(std::make_shared<TChangeIconEvent>(1));
  // No balloon at all with tray messages disabled, yet the icon event still applies.
  EXPECT_EQ(L"", form->BalloonShown());
  EXPECT_EQ(1, form->IconIndex());
}

TEST_F(MainForm, ADestroyedWindowLeavesTheEventBus) {
  auto form = Make();
  const void* subscriber = form.get();
  ASSERT_TRUE(TEventBus::Default().IsSubscribed(subscriber));
  // Drops the only owner, destroying the window.
  form.reset();
  // Checked before anything is posted: a handler left behind would reach a freed window.
  ASSERT_FALSE(TEventBus::Default().IsSubscribed(subscriber));
  // Posts after destruction must reach no handler.
  TEventBus::Default().Post<IChangeIconEvent>(std::make_shared<TChangeIconEvent>(1));
  TEventBus::Default().Post<IDisplayBalloonEvent>(std::make_shared<TDisplayBalloonEvent>(0));
}

namespace {

// Stands in for the shell's task bar: Shell_NotifyIconW hands every request to the window of
// this class.
class TFakeTaskBar : public TWindow {
public:
  // Created under the task bar's class name so the shell call finds this window; a hidden popup of
  // zero size.
  TFakeTaskBar() { CreateHandle(L"Shell_TrayWnd", 0, WS_POPUP, L"", 0, 0, 0, 0, nullptr); }
  int Requests = 0;

protected:
  bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
    // Other messages fall through to default handling.
    if (message != WM_COPYDATA) return false;
    ++Requests;
    // TRUE tells the sender the request succeeded.
    result = TRUE;
    return true;
  }
};

}  // namespace

TEST_F(MainForm, TheTrayIconComesBackWhenTheTaskBarIsCreatedAgain) {
  const auto form = Make();
  // A restarted shell knows no icon until the programs add theirs again.
  const TFakeTaskBar taskBar;
  ::SendMessageW(form->Handle(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  // Any request means the window added its icon again.
  EXPECT_GT(taskBar.Requests, 0);
}

TEST_F(MainForm, ArrivingVolumesGoToTheDriveBatch) {
  CommandLine->Values[L"exec"] = std::wstring(L"job");  // also while a job runs
  const auto form = Make();
  // 0x10 is bit 4, drive E, so it counts.
  ArriveVolume(*form, DBT_DEVTYP_VOLUME, 0x10);
  // Not a volume, so it is ignored.
  ArriveVolume(*form, DBT_DEVTYP_PORT, 0x10);
  // A removal rather than an arrival, so it is ignored.
  ArriveVolume(*form, DBT_DEVTYP_VOLUME, 0x10, DBT_DEVICEREMOVECOMPLETE);
  ::SendMessageW(form->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
  // 0x4 is bit 2, drive C, so it counts.
  ArriveVolume(*form, DBT_DEVTYP_VOLUME, 0x4);
  // The system's call only takes note; the batches run from the window's queue.
  EXPECT_EQ(L"", Monitor->Letters);
  // Pumps until both counted letters have started.
  EXPECT_TRUE(PumpUntil([&] { return Monitor->Letters.size() >= 2; }, 2000));
  // E then C in arrival order; the three ignored messages left no letter.
  EXPECT_EQ(L"EC", Monitor->Letters);
}

// A batch's dialogs and wait dispatch messages: drives arriving then wait for the running
// batch, each once, and run after it in the order they came.
TEST_F(MainForm, DrivesArrivingDuringABatchRunAfterIt) {
  const auto form = Make();
  // Only E's batch injects arrivals, so the later batches add none of their own.
  Monitor->During = [&](wchar_t letter) {
    if (letter != L'E') return;
    // C, D and C again arrive while E runs; the test expects the second C to produce no extra
    // batch because C is already waiting.
    ArriveVolume(*form, DBT_DEVTYP_VOLUME, 0x4);
    ArriveVolume(*form, DBT_DEVTYP_VOLUME, 0x8);
    ArriveVolume(*form, DBT_DEVTYP_VOLUME, 0x4);
    // Lets the window handle these arrivals while E's batch is still running.
    PumpFor(200);
  };
  ArriveVolume(*form, DBT_DEVTYP_VOLUME, 0x10);
  // Six marks: three letters and three ends.
  EXPECT_TRUE(PumpUntil([&] { return Monitor->Batches.size() >= 6; }, 3000));
  // Extra pumping would expose any batch that ran twice.
  PumpFor(100);
  // Each batch ends before the next one starts, in the order E, C, D.
  EXPECT_EQ(L"E.C.D.", Monitor->Batches);
}

TEST_F(MainForm, VolumesBeforeInjectAreIgnored) {
  // Without Inject there is no monitor to receive the drive.
  const TMainForm form(Container);
  FormsMade.push_back(&form);
  ArriveVolume(form, DBT_DEVTYP_VOLUME, 0x10);
  EXPECT_EQ(L"", Monitor->Letters);
}

TEST_F(MainForm, ExitAndCloseEndTheProgram) {
  for (const UINT message : {static_cast<UINT>(WM_COMMAND), static_cast<UINT>(WM_CLOSE)}) {
    // Initialised again on each pass so that Terminated starts false.
    Application().Initialize(L"Quorvel");
    const auto form = Make();
    ::SendMessageW(form->Handle(), message, message == WM_COMMAND ? TMainForm::actCloseApp : 0, 0);
    EXPECT_TRUE(Application().Terminated());
    // Ending marks the application terminated but leaves the window itself in place.
    EXPECT_TRUE(::IsWindow(form->Handle()));
  }
}

}  // namespace
