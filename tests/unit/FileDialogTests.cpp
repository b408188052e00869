/*
 * Tests the file dialog service. Tables cover its pure helpers: filter text becomes the
 * null-separated form, a typed folder name is resolved against the selected folder, and an option
 * set becomes dialog flags. A registration test checks that each resolve gives a new service. The
 * last test shows real dialogs. The dialog call blocks the test thread, so a TDialogUser on a
 * worker thread finds the dialog through the test thread's windows, acts on it like a user, and is
 * joined in its destructor once the call has returned.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <functional>
#include <thread>

#include "Container.h"
#include "FileDialogService.h"
#include "FileDialogText.h"
#include "Quorvel.Icons.h"
#include "Quorvel.Registrations.h"
#include "TestFolder.h"

// One filter row: the "label|pattern|label|pattern" text and the exact string expected from
// DialogFilterText.
struct TFilterCase {
  std::wstring Filter;
  std::wstring Text;
};

class DialogFilter : public testing::TestWithParam<TFilterCase> {};

// Each label|pattern pair becomes "label\0pattern\0", and one more "\0" ends the list.
TEST_P(DialogFilter, BecomesNullSeparatedPairs) { EXPECT_EQ(DialogFilterText(GetParam().Filter), GetParam().Text); }

// Expected strings carry their length, because a wstring built from a literal alone would stop at
// the first "\0". For example, 19 label characters, 6 pattern characters and 3 nulls give 28. A
// trailing label without a pattern is dropped, so "Lonely" alone gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Filters, DialogFilter,
    testing::Values(TFilterCase{L"", L""},
                    TFilterCase{L"Configuration files|*.yaml", std::wstring(L"Configuration files\0*.yaml\0\0", 28)},
                    TFilterCase{L"Executables|*.exe;*.com;*.bat|All Files|*.*",
                                std::wstring(L"Executables\0*.exe;*.com;*.bat\0All Files\0*.*\0\0", 45)},
                    TFilterCase{L"Icons|*.ico|Lonely", std::wstring(L"Icons\0*.ico\0\0", 13)},
                    TFilterCase{L"Lonely", L""}));

struct TTypedCase {
  const wchar_t* Typed;
  const wchar_t* Selected;
  const wchar_t* Directory;
};

class TypedDirectoryName : public testing::TestWithParam<TTypedCase> {};

// An absolute name, either a drive path or a UNC path, is kept as typed. A relative name is joined
// to the selected folder with exactly one backslash, whether or not the folder ends in one. With
// no selected folder, the name stays as it is.
TEST_P(TypedDirectoryName, IsAbsoluteOrBelowTheSelectedFolder) {
  EXPECT_EQ(TypedDirectory(GetParam().Typed, GetParam().Selected), GetParam().Directory);
}

INSTANTIATE_TEST_SUITE_P(Names, TypedDirectoryName,
                         testing::Values(TTypedCase{L"D:\\Backup\\New", L"C:\\Data", L"D:\\Backup\\New"},
                                         TTypedCase{L"\\\\server\\share\\New", L"C:\\Data", L"\\\\server\\share\\New"},
                                         TTypedCase{L"New", L"C:\\Data", L"C:\\Data\\New"},
                                         TTypedCase{L"New\\Sub", L"C:\\Data\\", L"C:\\Data\\New\\Sub"},
                                         TTypedCase{L"New", L"", L"New"}));

// OFN_EXPLORER is set even for an empty option set, and each option adds its own OFN_ flag.
TEST(FileDialogService, OptionsBecomeTheDialogsFlags) {
  EXPECT_EQ(OpenFileNameFlags({}), static_cast<uint32_t>(OFN_EXPLORER));
  EXPECT_EQ(OpenFileNameFlags({TOpenOption::ofFileMustExist, TOpenOption::ofNoTestFileCreate,
                               TOpenOption::ofEnableSizing, TOpenOption::ofNoChangeDir}),
            static_cast<uint32_t>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE | OFN_ENABLESIZING |
                                  OFN_NOCHANGEDIR));
}

// A new service's result is the empty string until a dialog has been confirmed.
TEST(FileDialogService, HasNoResultBeforeAConfirmedSelection) {
  EXPECT_EQ(CreateFileDialogService()->GetResult(), L"");
}

// Two resolves of IFileDialogService must be different TFileDialogService objects; IIconExtractor
// must resolve to TIconExtractor.
TEST(Registrations, FileDialogServicesAreNewEachTimeAndTheIconExtractorIsRegistered) {
  TContainer container;
  RegisterContainer(container);
  const auto first = container.Resolve<IFileDialogService>();
  EXPECT_NE(std::dynamic_pointer_cast<TFileDialogService>(first), nullptr);
  EXPECT_NE(first, container.Resolve<IFileDialogService>());
  EXPECT_NE(std::dynamic_pointer_cast<TIconExtractor>(container.Resolve<IIconExtractor>()), nullptr);
}

namespace {

// Plays the user of a dialog that the test thread shows: waits for the thread's first visible
// dialog box that `accept` agrees to, then acts on it; gives up after ten seconds.
class TDialogUser {
public:
  // The thread ID is stored before the worker starts, because FThreadId is declared before FWorker
  // and the worker's Find reads it. The worker polls 200 times at 50 ms, about ten seconds. If no
  // dialog is accepted in that time, it returns without acting.
  TDialogUser(std::function<bool(HWND)> accept, std::function<void(HWND)> act)
      : FThreadId(::GetCurrentThreadId()), FWorker([this, accept, act] {
          for (int i = 0; i < 200; ++i) {
            if (const HWND dialog = Find(accept)) {
              act(dialog);
              return;
            }
            ::Sleep(50);
          }
        }) {}
  // Joining here means the worker has finished before the next block shows a dialog. Because the
  // dialog call returns only after the worker acted, the join is short.
  ~TDialogUser() { FWorker.join(); }

private:
  // Walks the top-level windows of the test thread and stops at the first one that is visible, has
  // the standard dialog class "#32770" and is approved by accept. The search struct travels
  // through LPARAM because the callback is a lambda without captures that converts to a plain
  // function pointer.
  HWND Find(const std::function<bool(HWND)>& accept) {
    struct TSearch {
      const std::function<bool(HWND)>* Accept;
      HWND Found;
    } search{&accept, nullptr};
    ::EnumThreadWindows(
        FThreadId,
        [](HWND window, LPARAM data) -> BOOL {
          auto& s = *reinterpret_cast<TSearch*>(data);
          // A 16-character buffer holds the dialog class name. Longer class names are cut and then
          // never compare equal.
          wchar_t className[16] = L"";
          ::GetClassNameW(window, className, 16);
          if (::IsWindowVisible(window) && std::wstring(className) == L"#32770" && (*s.Accept)(window)) {
            s.Found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
  }

  DWORD FThreadId;
  std::thread FWorker;
};

// Reads at most 255 characters of the window's title; a longer title is cut.
std::wstring WindowText(HWND window) {
  wchar_t text[256] = L"";
  ::GetWindowTextW(window, text, 256);
  return text;
}

}  // namespace

// The first dialog is picked by its title. The file name goes into combo cmb13 when the dialog has
// one, otherwise into edit edt1, and the posted IDOK confirms it, so SelectFile returns true and
// the result is the file. The second dialog is accepted whatever it is and cancelled.
// SelectDirectory then returns false, and the earlier result stays.
TEST(FileDialogService, AConfirmedFileIsTheResultAndACancelledDialogKeepsIt) {
  TTestFolder folder;
  const std::wstring file = folder / L"job.yaml";
  WriteBytes(file, "---\n...\n");
  const auto service = CreateFileDialogService();
  {
    TDialogUser user([](HWND dialog) { return WindowText(dialog) == L"Choose a job"; },
                     [&file](HWND dialog) {
                       const HWND name =
                           ::GetDlgItem(dialog, cmb13) ? ::GetDlgItem(dialog, cmb13) : ::GetDlgItem(dialog, edt1);
                       ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
                       ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                     });
    EXPECT_TRUE(service->SelectFile(L"Configuration files|*.yaml", L"Choose a job", folder.Path(),
                                    {TOpenOption::ofFileMustExist, TOpenOption::ofNoChangeDir}));
  }
  EXPECT_EQ(service->GetResult(), file);
  {
    TDialogUser user([](HWND) { return true; }, [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(service->SelectDirectory(L"", folder.Path()));
  }
  EXPECT_EQ(service->GetResult(), file);
}
