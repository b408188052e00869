/*
 * Checks the Win32 ownership wrappers: TUniqueHandle through traits that only count closes, then
 * each real owner through a typed suite whose kind structs tell how to open a handle, which values
 * the opening call fails with, what an empty owner holds and, where Windows can tell, whether a
 * handle is still open. Moves, Reset, Release and Put are held to closing each handle exactly
 * once. TComScope is checked on fresh threads so COM entry and exit can be probed from a known
 * start, and TSelectedObject for putting back the object it replaced.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winhttp.h>

#include <deque>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "TestFolder.h"
#include "Win32.h"

namespace {

// The owner's rules, on a kind whose closing is counted.
struct TCountedTraits {
  using THandle = int;
  static int Empty() noexcept { return 0; }
  static bool IsHandle(int h) noexcept { return h != 0; }
  // Counts instead of closing, so a test can see how often each value was closed; Closed is one
  // inline static map shared by all TCounted owners and cleared in SetUp.
  static void Close(int h) noexcept { ++Closed[h]; }
  static inline std::map<int, int> Closed;
};
using TCounted = TUniqueHandle<TCountedTraits>;

class UniqueHandle : public testing::Test {
protected:
  void SetUp() override { TCountedTraits::Closed.clear(); }
  // operator[] inserts 0 for a value never closed, so the count reads 0 rather than failing.
  static int ClosedTimes(int h) { return TCountedTraits::Closed[h]; }
};

// The second Reset on an empty owner, and the destructor after it, must not close 7 again.
TEST_F(UniqueHandle, ResetClosesOnceAndEmpties) {
  {
    TCounted owner(7);
    owner.Reset();
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.Get(), 0);
    owner.Reset();
  }
  EXPECT_EQ(ClosedTimes(7), 1);
}

TEST_F(UniqueHandle, ResetToAnotherHandleClosesTheOldOne) {
  {
    TCounted owner(1);
    owner.Reset(2);
    EXPECT_EQ(ClosedTimes(1), 1);
    EXPECT_EQ(ClosedTimes(2), 0);
  }
  EXPECT_EQ(ClosedTimes(2), 1);
}

TEST_F(UniqueHandle, MoveLeavesTheSourceEmptyAndTheHandleIsClosedOnce) {
  {
    TCounted source(3);
    TCounted target(std::move(source));
    EXPECT_FALSE(source);
    EXPECT_EQ(source.Get(), 0);
    EXPECT_EQ(target.Get(), 3);
    TCounted assigned(4);
    assigned = std::move(target);
    // Move assignment closes the target's own handle 4 before taking 3.
    EXPECT_EQ(ClosedTimes(4), 1);
    EXPECT_FALSE(target);
    EXPECT_EQ(assigned.Get(), 3);
    auto& alias = assigned;
    // Moving an owner into itself through an alias must keep handle 3 and close nothing.
    assigned = std::move(alias);
    EXPECT_EQ(assigned.Get(), 3);
    EXPECT_EQ(ClosedTimes(3), 0);
  }
  EXPECT_EQ(ClosedTimes(3), 1);
}

TEST_F(UniqueHandle, ReleaseHandsOverWithoutClosing) {
  {
    TCounted owner(5);
    EXPECT_EQ(owner.Release(), 5);
    EXPECT_FALSE(owner);
  }
  EXPECT_EQ(ClosedTimes(5), 0);
}

TEST_F(UniqueHandle, PutClosesWhatWasOwnedBeforeTheCallFillsIt) {
  {
    TCounted owner(6);
    // Put closes the held handle at once and hands out the address of the owner's slot, as an
    // out-parameter for a call that opens a handle; the 8 written there is then owned and closed
    // when the scope ends.
    int* slot = owner.Put();
    EXPECT_EQ(ClosedTimes(6), 1);
    *slot = 8;
    EXPECT_EQ(owner.Get(), 8);
  }
  EXPECT_EQ(ClosedTimes(8), 1);
}

// A COM object that counts its references and outlives them, so that the count can be read.
class TCountedObject : public IUnknown {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // AddRef and Release only count and never delete, because the objects live in a static deque;
  // References starts at 1 for the reference Open hands out.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
  ULONG STDMETHODCALLTYPE Release() override { return --References; }
  ULONG References = 1;
};

// A hook procedure that passes every event on unchanged, so installing it for THookKind leaves the
// thread's behaviour as it was.
LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam) {
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// One kind of handle: how a test opens one, the values the calls that open it fail with, the
// value an empty owner holds, and, where Windows tells it without touching freed memory,
// whether a handle is still open.
template <class TOwnerType>
struct TFailsWithNull {
  using TOwner = TOwnerType;
  using THandle = typename TOwner::THandle;
  // For kinds whose opening call fails with nullptr, which is also the value their empty owner
  // holds.
  static std::vector<THandle> Failures() { return {nullptr}; }
  static THandle Empty() { return nullptr; }
};

template <class TOwnerType>
struct TFailsWithInvalid {
  using TOwner = TOwnerType;
  // For kinds whose opening call fails with INVALID_HANDLE_VALUE, which is also what their empty
  // owner holds.
  static std::vector<HANDLE> Failures() { return {INVALID_HANDLE_VALUE}; }
  static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
};

struct TKernelObject {
  static bool IsOpen(HANDLE h) {
    DWORD flags = 0;
    // GetHandleInformation succeeds only for a handle that is open in this process.
    return ::GetHandleInformation(h, &flags);
  }
};

template <class TOwnerType>
struct TGdiKind : TFailsWithNull<TOwnerType> {
  // GetObjectType returns 0 for a GDI handle that has been deleted.
  static bool IsOpen(HGDIOBJ h) { return ::GetObjectType(h) != 0; }
};

struct TKernelKind : TFailsWithNull<TUniqueKernelHandle>, TKernelObject {
  static constexpr const char* Name = "Kernel";
  // An event is opened as a plain kernel object; Failures hides the base's list so that both
  // nullptr and INVALID_HANDLE_VALUE are checked.
  static HANDLE Open() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  // CreateFileW's failure value counts too.
  static std::vector<HANDLE> Failures() { return {nullptr, INVALID_HANDLE_VALUE}; }
};

struct TFindKind : TFailsWithInvalid<TUniqueFindHandle> {
  static constexpr const char* Name = "Find";
  static HANDLE Open() {
    // The static folder is made once and lasts for every test of the kind, so the search runs in a
    // folder that exists.
    static TTestFolder folder;
    WIN32_FIND_DATAW data{};
    return ::FindFirstFileW((folder / L"*").c_str(), &data);
  }
};

struct TChangeNotificationKind : TFailsWithInvalid<TUniqueChangeNotification>, TKernelObject {
  static constexpr const char* Name = "ChangeNotification";
  static HANDLE Open() {
    static TTestFolder folder;
    return ::FindFirstChangeNotificationW(folder.Path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  }
};

struct TMappedViewKind : TFailsWithNull<TUniqueMappedView> {
  static constexpr const char* Name = "MappedView";
  static const void* Open() {
    // The view keeps the section alive after its handle is closed.
    const TUniqueKernelHandle section(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    return ::MapViewOfFile(section.Get(), FILE_MAP_READ, 0, 0, 0);
  }
  // Once the view is unmapped VirtualQuery reports the region as MEM_FREE, so its state tells
  // whether the view is still mapped.
  static bool IsOpen(const void* view) {
    MEMORY_BASIC_INFORMATION memory{};
    return ::VirtualQuery(view, &memory, sizeof memory) == sizeof memory && memory.State != MEM_FREE;
  }
};

struct TInternetKind : TFailsWithNull<TUniqueInternet> {
  static constexpr const char* Name = "Internet";
  static void* Open() { return ::WinHttpOpen(L"Win32Tests", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0); }
};

struct TIconKind : TFailsWithNull<TUniqueIcon> {
  static constexpr const char* Name = "Icon";
  static HICON Open() { return ::CopyIcon(::LoadIconW(nullptr, IDI_APPLICATION)); }
  static bool IsOpen(HICON icon) {
    ICONINFO info{};
    // GetIconInfo hands back bitmaps the caller must delete; the two owners delete them on return,
    // and a null colour bitmap just leaves its owner empty.
    if (!::GetIconInfo(icon, &info)) return false;
    const TUniqueBitmap colour(info.hbmColor);
    const TUniqueBitmap mask(info.hbmMask);
    return true;
  }
};

struct TModuleKind : TFailsWithNull<TUniqueModule> {
  static constexpr const char* Name = "Module";
  static HMODULE Open() { return ::LoadLibraryW(L"winhttp.dll"); }
};

struct TMenuKind : TFailsWithNull<TUniqueMenu> {
  static constexpr const char* Name = "Menu";
  static HMENU Open() { return ::CreatePopupMenu(); }
  static bool IsOpen(HMENU menu) { return ::IsMenu(menu); }
};

struct THookKind : TFailsWithNull<TUniqueHook> {
  static constexpr const char* Name = "Hook";
  // Installed for the current thread only, with no module handle, as a hook on this thread allows.
  static HHOOK Open() { return ::SetWindowsHookExW(WH_CBT, &PassOn, nullptr, ::GetCurrentThreadId()); }
};

struct TFontKind : TGdiKind<TUniqueFont> {
  static constexpr const char* Name = "Font";
  static HFONT Open() {
    return ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  }
};

struct TBrushKind : TGdiKind<TUniqueBrush> {
  static constexpr const char* Name = "Brush";
  static HBRUSH Open() { return ::CreateSolidBrush(RGB(1, 2, 3)); }
};

struct TPenKind : TGdiKind<TUniquePen> {
  static constexpr const char* Name = "Pen";
  static HPEN Open() { return ::CreatePen(PS_SOLID, 1, RGB(1, 2, 3)); }
};

struct TBitmapKind : TGdiKind<TUniqueBitmap> {
  static constexpr const char* Name = "Bitmap";
  static HBITMAP Open() { return ::CreateBitmap(1, 1, 1, 32, nullptr); }
};

struct TMemoryDCKind : TGdiKind<TUniqueMemoryDC> {
  static constexpr const char* Name = "MemoryDC";
  static HDC Open() { return ::CreateCompatibleDC(nullptr); }
};

struct TLocalMemoryKind : TFailsWithNull<TUniqueLocalMemory<wchar_t>> {
  static constexpr const char* Name = "LocalMemory";
  static wchar_t* Open() { return static_cast<wchar_t*>(::LocalAlloc(LMEM_FIXED, 16)); }
};

struct TCoTaskMemoryKind : TFailsWithNull<TUniqueCoTaskMemory<wchar_t>> {
  static constexpr const char* Name = "CoTaskMemory";
  static wchar_t* Open() { return static_cast<wchar_t*>(::CoTaskMemAlloc(16)); }
};

struct TComPtrKind : TFailsWithNull<TComPtr<IUnknown>> {
  static constexpr const char* Name = "ComPtr";
  static IUnknown* Open() {
    // A deque keeps each object's address fixed as more are added, and being static the objects
    // outlive their owners, so References can still be read after the last Release.
    static std::deque<TCountedObject> objects;
    return &objects.emplace_back();
  }
  // Open means a reference is left: the owner's Release takes References from 1 to 0.
  static bool IsOpen(IUnknown* object) { return static_cast<TCountedObject*>(object)->References > 0; }
};

template <class TKind>
class HandleKind : public testing::Test {
protected:
  using THandle = typename TKind::TOwner::THandle;

  // Whether `handle` is open, where the kind can tell.
  static void ExpectOpen(THandle handle, bool open) {
    // The requires expression checks at compile time whether the kind has an IsOpen callable with
    // this handle; kinds without one skip the check.
    if constexpr (requires { TKind::IsOpen(handle); }) {
      EXPECT_EQ(TKind::IsOpen(handle), open);
    }
  }
};

using TKinds = testing::Types<TKernelKind, TFindKind, TChangeNotificationKind, TMappedViewKind, TInternetKind,
                              TIconKind, TModuleKind, TMenuKind, THookKind, TFontKind, TBrushKind, TPenKind,
                              TBitmapKind, TMemoryDCKind, TLocalMemoryKind, TCoTaskMemoryKind, TComPtrKind>;
struct TKindNames {
  template <class TKind>
  static std::string GetName(int) {
    // Names each typed instance after its kind's Name.
    return TKind::Name;
  }
};
TYPED_TEST_SUITE(HandleKind, TKinds, TKindNames);

TYPED_TEST(HandleKind, EveryFailureValueOfTheOpeningCallIsNoHandle) {
  using TOwner = typename TypeParam::TOwner;
  // A default owner and owners given each failure value must test false, and Release must give
  // back exactly the value given.
  TOwner none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.Release() == TypeParam::Empty());
  for (const auto failure : TypeParam::Failures()) {
    TOwner failed(failure);
    EXPECT_FALSE(failed);
    // An owner of the failure value can stand in for the call's result.
    EXPECT_TRUE(failed.Release() == failure);
  }
}

// ExpectOpen before and after Reset shows, where the kind can tell, that Reset really closed the
// handle.
TYPED_TEST(HandleKind, ResetClosesTheHandleAndLeavesTheEmptyValue) {
  using TOwner = typename TypeParam::TOwner;
  const auto handle = TypeParam::Open();
  TOwner owner(handle);
  ASSERT_TRUE(owner);
  TestFixture::ExpectOpen(handle, true);
  owner.Reset();
  EXPECT_FALSE(owner);
  EXPECT_TRUE(owner.Get() == TypeParam::Empty());
  TestFixture::ExpectOpen(handle, false);
}

// Move assignment must close second, the target's own handle, while first lives on in assigned
// until the scope ends.
TYPED_TEST(HandleKind, MoveLeavesTheSourceEmptyAndAssignmentClosesTheTargetsHandle) {
  using TOwner = typename TypeParam::TOwner;
  const auto first = TypeParam::Open();
  TOwner source(first);
  TOwner moved(std::move(source));
  EXPECT_FALSE(source);
  EXPECT_TRUE(source.Get() == TypeParam::Empty());
  EXPECT_TRUE(moved.Get() == first);
  TestFixture::ExpectOpen(first, true);

  const auto second = TypeParam::Open();
  TOwner assigned(second);
  assigned = std::move(moved);
  EXPECT_FALSE(moved);
  EXPECT_TRUE(assigned.Get() == first);
  TestFixture::ExpectOpen(second, false);
  TestFixture::ExpectOpen(first, true);
}

TYPED_TEST(HandleKind, ReleaseHandsTheHandleOverOpen) {
  using TOwner = typename TypeParam::TOwner;
  const auto handle = TypeParam::Open();
  TOwner owner(handle);
  EXPECT_TRUE(owner.Release() == handle);
  EXPECT_FALSE(owner);
  TestFixture::ExpectOpen(handle, true);
  // A temporary owner takes the released handle and closes it, so the test leaves nothing open.
  TOwner(handle).Reset();
}

// Whether the calling thread has COM: S_FALSE when it is there in this model, RPC_E_CHANGED_MODE
// in the other; the probe takes back what it entered.
HRESULT ProbeCom(DWORD model) {
  // CoInitializeEx returns S_OK on a thread's first entry and S_FALSE on a repeated entry in the
  // same model, both successes that need a matching CoUninitialize; RPC_E_CHANGED_MODE is a
  // failure and needs none.
  const HRESULT result = ::CoInitializeEx(nullptr, model);
  if (SUCCEEDED(result)) ::CoUninitialize();
  return result;
}

template <class TBody>
void OnFreshThread(TBody body) {
  // Runs body on a new thread and waits for it, so each COM test starts on a thread that has not
  // entered COM.
  std::thread(body).join();
}

// Inside the scope a probe gets S_FALSE because the scope has entered COM; after it, S_OK shows
// the scope left COM again.
TEST(ComScope, EntersComForItsLifetimeOnly) {
  OnFreshThread([] {
    {
      TComScope com;
      EXPECT_TRUE(com);
      EXPECT_EQ(ProbeCom(COINIT_APARTMENTTHREADED), S_FALSE);
    }
    EXPECT_EQ(ProbeCom(COINIT_APARTMENTTHREADED), S_OK);
  });
}

// A thread already multithreaded refuses apartment entry, so the scope tests false and must leave
// nothing; the later S_FALSE shows the thread's own entry survived.
TEST(ComScope, AThreadInTheOtherModelKeepsItsCom) {
  OnFreshThread([] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      TComScope com(COINIT_APARTMENTTHREADED);
      EXPECT_FALSE(com);
    }
    EXPECT_EQ(ProbeCom(COINIT_MULTITHREADED), S_FALSE);
    ::CoUninitialize();
  });
}

// Under the outer entry the scope's own entry returns S_FALSE, which still has to be left once;
// the moves pass that one entry from source to target to assigned, and assigned, which entered COM
// itself, must leave its own entry when it takes target's.
TEST(ComScope, MovedScopesLeaveComOncePerEntry) {
  OnFreshThread([] {
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
      std::optional<TComScope> source(std::in_place);
      TComScope target(std::move(*source));
      EXPECT_FALSE(*source);
      source.reset();
      EXPECT_TRUE(target);
      TComScope assigned;
      assigned = std::move(target);
      EXPECT_FALSE(target);
      EXPECT_TRUE(assigned);
    }
    // The outer entry still holds: a CoUninitialize too many would have taken it.
    EXPECT_EQ(ProbeCom(COINIT_APARTMENTTHREADED), S_FALSE);
    ::CoUninitialize();
    // And nothing else holds: one too few would have kept COM.
    EXPECT_EQ(ProbeCom(COINIT_APARTMENTTHREADED), S_OK);
  });
}

// The scope selects the pen into the DC and must select back the DC's earlier pen exactly once,
// when the moved-to object ends, not when the emptied source is reset.
TEST(SelectedObject, SelectsBackWhatItReplacedOnceWhenTheScopeEnds) {
  const TUniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
  const TUniquePen pen(::CreatePen(PS_SOLID, 1, RGB(1, 2, 3)));
  const HGDIOBJ original = ::GetCurrentObject(dc.Get(), OBJ_PEN);
  {
    std::optional<TSelectedObject> source(std::in_place, dc.Get(), pen.Get());
    EXPECT_TRUE(*source);
    EXPECT_EQ(::GetCurrentObject(dc.Get(), OBJ_PEN), pen.Get());
    TSelectedObject moved(std::move(*source));
    EXPECT_FALSE(*source);
    source.reset();
    EXPECT_EQ(::GetCurrentObject(dc.Get(), OBJ_PEN), pen.Get());
  }
  EXPECT_EQ(::GetCurrentObject(dc.Get(), OBJ_PEN), original);
}

}  // namespace
