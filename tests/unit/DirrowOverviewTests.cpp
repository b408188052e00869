#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "Container.h"
#include "Dirrow.MainForm.h"
#include "FakeSettings.h"
#include "FileIO.h"
#include "MessagePump.h"
#include "Quorvel.AppConfig.h"
#include "Quorvel.Database.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Logger.h"
#include "RecordingUtility.h"
#include "TestFolder.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

using Dirrow::TNotificationFrame;

constexpr DWORD WaitMs = 60000;

class TShowCommandLine : public ICommandLine {
public:
  // /show: the window opens although nothing is overdue.
  Variant GetParameter(const std::wstring& name) override { return name == L"show"; }
  void ShowUsage() override {}
};

std::wstring SystemFile(const std::wstring& name) { return SystemFolder() + L"\\" + name; }

// How often each window of a tile (the tile and its controls) erased or painted itself.
class TPaintCount {
public:
  explicit TPaintCount(HWND tile) {
    Watch(tile);
    ::EnumChildWindows(
        tile,
        [](HWND child, LPARAM self) {
          reinterpret_cast<TPaintCount*>(self)->Watch(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
  }
  ~TPaintCount() {
    for (const auto& [window, count] : FCounts) ::RemoveWindowSubclass(window, Count, reinterpret_cast<UINT_PTR>(this));
  }
  TPaintCount(const TPaintCount&) = delete;
  TPaintCount& operator=(const TPaintCount&) = delete;

  int Total() const {
    int total = 0;
    for (const auto& [window, count] : FCounts) total += count;
    return total;
  }

private:
  void Watch(HWND window) {
    FCounts[window] = 0;
    ::SetWindowSubclass(window, Count, reinterpret_cast<UINT_PTR>(this), 0);
  }
  static LRESULT CALLBACK Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR self, DWORD_PTR) {
    if (message == WM_PAINT || message == WM_ERASEBKGND) ++reinterpret_cast<TPaintCount*>(self)->FCounts[window];
    return ::DefSubclassProc(window, message, wParam, lParam);
  }

  std::map<HWND, int> FCounts;
};

// Whether a window or one of its children waits to be drawn.
bool WaitsToBeDrawn(HWND window) {
  bool waiting = ::GetUpdateRect(window, nullptr, FALSE);
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM found) {
        if (::GetUpdateRect(child, nullptr, FALSE)) *reinterpret_cast<bool*>(found) = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&waiting));
  return waiting;
}

class Overview : public testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(L"test");
    Application().OnException = [this](std::exception_ptr error) { Errors.push_back(ExceptionMessage(error)); };
    TContainer& container = GlobalContainer();
    container.Clear();
    container.RegisterDelegate<ISettings>([settings = Settings]() -> std::shared_ptr<ISettings> { return settings; });
    container.RegisterDelegate<ICommandLine>([] { return std::make_shared<TShowCommandLine>(); });
    container.RegisterDelegate<IUtility>([utility = Utility]() -> std::shared_ptr<IUtility> { return utility; });
    container.RegisterType<ITrysilDatabase, TTrysilDatabase, ISettings>().AsSingleton();
    container.RegisterType<IConfigFileReader, TConfigFileReader, ISettings>();
    container.RegisterType<IConfigFileWriter, TConfigFileWriter, ISettings>();
    container.RegisterType<IConfigLogger, TConfigNullLogger>();
    container.RegisterType<IApplicationConfig, TApplicationConfig, ISettings, ICommandLine, IUtility, IConfigFileReader,
                           IConfigFileWriter, IConfigLogger>();
    container.RegisterType<IIconExtractor, TIconExtractor>();
    container.Build();
    TTrysilDatabase(Settings).getConnection();
  }
  void TearDown() override {
    Application().Shutdown();
    Form.reset();
    GlobalContainer().Clear();
    Application().OnException = nullptr;
    EXPECT_TRUE(Errors.empty()) << WideToUtf8(Errors.empty() ? L"" : Errors.front());
  }

  // A configuration whose program and script folder exist, so that its tile says OK.
  void Configure(const std::wstring& name, const std::wstring& exeFile = ModuleFileName(nullptr),
                 const std::wstring& iconFile = L"") {
    std::string text = "exeFile: '" + WideToUtf8(exeFile) + "'\nscript_path: '" + WideToUtf8(Settings->Folder()) +
                       "'\nscript: echo\nreport_enabled: false\n";
    if (!iconFile.empty()) text += "icon_file: '" + WideToUtf8(iconFile) + "'\nicon_index: 3\n";
    WriteBytes(Settings->GetConfigDirectory(name + L".yaml"), text);
  }

  void Start(size_t tiles) {
    Form = std::make_shared<Dirrow::TMainForm>();
    Application().AddForm(Form);
    ASSERT_TRUE(
        PumpUntil([&] { return Form->Frames().size() == tiles && !Form->Reloading() && Form->Visible(); }, WaitMs));
    Settle();
  }

  // Until nothing waits to be drawn.
  void Settle() {
    ASSERT_TRUE(PumpUntil([&] { return !Form->Reloading() && !WaitsToBeDrawn(Form->Handle()); }, WaitMs));
  }

  TNotificationFrame& Tile(const std::wstring& name) {
    for (const auto& frame : Form->Frames())
      if (frame->ConfigName() == name) return *frame;
    throw std::runtime_error("no tile " + WideToUtf8(name));
  }

  std::wstring Status(const std::wstring& name) { return Tile(name).ControlText(TNotificationFrame::lblStatus); }

  void PressReload() {
    const HWND button = Form->Control(Dirrow::TMainForm::btnReload);
    ::SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(Dirrow::TMainForm::btnReload, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
  }

  // The colour pixels and mask of the icon a tile shows.
  std::vector<uint32_t> ShownIcon(const std::wstring& name) {
    return IconPixels(
        reinterpret_cast<HICON>(::SendMessageW(Tile(name).Control(TNotificationFrame::imgIcon), STM_GETICON, 0, 0)));
  }

  std::shared_ptr<TFakeSettings> Settings = std::make_shared<TFakeSettings>();
  std::shared_ptr<TRecordingUtility> Utility = std::make_shared<TRecordingUtility>();
  std::shared_ptr<Dirrow::TMainForm> Form;
  std::vector<std::wstring> Errors;
};

// Every launcher run rewrites .settings, and editors save configurations: the tiles whose files
// stayed as they were are neither erased nor painted, so they do not blink.
TEST_F(Overview, AReloadAfterAChangeDrawsAgainOnlyTheTileWhoseFileChanged) {
  Configure(L"alpha");
  Configure(L"beta");
  Start(2);
  TPaintCount alpha(Tile(L"alpha").Handle());
  TPaintCount beta(Tile(L"beta").Handle());
  WriteBytes(Settings->GetConfigDirectory(L".settings"), "log_enabled: true\n");
  Configure(L"beta", L"C:\\missing\\tool.exe");
  ASSERT_TRUE(PumpUntil([&] { return Status(L"beta") == L"ERROR"; }, WaitMs));
  Settle();
  EXPECT_EQ(alpha.Total(), 0);
  EXPECT_GT(beta.Total(), 0) << "the changed tile is drawn again";
}

// The Reload button reads every file again; what it finds as it was is not drawn again, the
// icons included.
TEST_F(Overview, TheReloadButtonDrawsNothingThatStayedTheSame) {
  Configure(L"alpha");
  Configure(L"beta", ModuleFileName(nullptr), SystemFile(L"shell32.dll"));
  Start(2);
  TPaintCount alpha(Tile(L"alpha").Handle());
  TPaintCount beta(Tile(L"beta").Handle());
  PressReload();
  ASSERT_TRUE(Form->Reloading());
  Settle();
  EXPECT_EQ(alpha.Total(), 0);
  EXPECT_EQ(beta.Total(), 0);
}

// An icon file replaced under the same name changes no configuration file: the Reload button
// shows the new picture.
TEST_F(Overview, TheReloadButtonShowsAReplacedIconFile) {
  const std::wstring icons = Settings->Folder() + L"\\icons.dll";
  ASSERT_TRUE(::CopyFileW(SystemFile(L"shell32.dll").c_str(), icons.c_str(), FALSE));
  Configure(L"alpha", ModuleFileName(nullptr), icons);
  Start(1);
  const std::vector<uint32_t> before = ShownIcon(L"alpha");
  ASSERT_FALSE(before.empty());
  // Its third icon is no more: the file's first one instead.
  ASSERT_TRUE(::CopyFileW(SystemFile(L"notepad.exe").c_str(), icons.c_str(), FALSE));
  PressReload();
  Settle();
  EXPECT_NE(ShownIcon(L"alpha"), before);
}

struct TReloadKind {
  const char* Name;
  // Brings a reload about.
  void (*Reload)(Overview& test);
};

void PrintTo(const TReloadKind& kind, std::ostream* out) { *out << kind.Name; }

class HeldFile : public Overview, public testing::WithParamInterface<TReloadKind> {
public:
  static void PressButton(Overview& test) { static_cast<HeldFile&>(test).PressReload(); }
  static void ChangeFolder(Overview& test) { static_cast<HeldFile&>(test).Configure(L"gamma"); }
};

// Another program writes a configuration and holds it open without sharing while the reload that
// follows reads it: the tile says ERROR. Let go without a further write, the file is read again by
// the next reload, whether the button or another change of the folder brought it.
TEST_P(HeldFile, IsReadAgainByTheNextReloadOnceLetGo) {
  Configure(L"alpha");
  Configure(L"beta");
  Start(2);
  const std::wstring path = Settings->GetConfigDirectory(L"beta.yaml");
  TUniqueKernelHandle held(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  ::SetFilePointer(held.Get(), 0, nullptr, FILE_END);
  const char comment[] = "# saved again\n";
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(held.Get(), comment, sizeof comment - 1, &written, nullptr));
  ASSERT_TRUE(PumpUntil([&] { return Status(L"beta") == L"ERROR"; }, WaitMs));
  Settle();
  ASSERT_EQ(Utility->Boxes.size(), 1U);
  EXPECT_NE(Utility->Boxes[0].find(L"beta.yaml"), std::wstring::npos);
  held.Reset();
  GetParam().Reload(*this);
  EXPECT_TRUE(PumpUntil([&] { return Status(L"beta") == L"OK"; }, WaitMs));
  EXPECT_EQ(Status(L"alpha"), L"OK");
  Settle();
}

INSTANTIATE_TEST_SUITE_P(Reloads, HeldFile,
                         testing::Values(TReloadKind{"Button", &HeldFile::PressButton},
                                         TReloadKind{"FolderChange", &HeldFile::ChangeFolder}),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
