#include "Quorvel.Webhook.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "Quorvel.WebhookText.h"
#include "TextConv.h"
#include "Win32.h"

namespace {

// What the callbacks of one request tell the waiting thread. WinHTTP may call back after the
// wait has given up, until it reports the handle closing; the callbacks hold a reference of
// their own until then.
struct TRequestState {
  TUniqueKernelHandle Done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> Failed{false};
};
using TRequestReference = std::shared_ptr<TRequestState>;

void CALLBACK OnRequestStatus(HINTERNET request, DWORD_PTR context, DWORD status, void*, DWORD) {
  if (!context) return;  // the session's and the connection's own notifications
  auto* reference = reinterpret_cast<TRequestReference*>(context);
  TRequestState& state = **reference;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      if (!::WinHttpReceiveResponse(request, nullptr)) {
        state.Failed = true;
        ::SetEvent(state.Done.Get());
      }
      break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: ::SetEvent(state.Done.Get()); break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      state.Failed = true;
      ::SetEvent(state.Done.Get());
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: {
      const std::unique_ptr<TRequestReference> handedOver(reference);
      break;
    }
  }
}

class TDeadline {
public:
  explicit TDeadline(DWORD milliseconds) : FEnd(::GetTickCount64() + milliseconds) {}
  DWORD Remaining() const {
    const ULONGLONG now = ::GetTickCount64();
    return now >= FEnd ? 0 : static_cast<DWORD>(FEnd - now);
  }

private:
  ULONGLONG FEnd;
};

bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring LocationOf(HINTERNET request) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return {};
  std::wstring location(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(location.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
    return {};
  location.resize(size / sizeof(wchar_t));
  return location;
}

// One GET of `url` within the deadline: the URL to go on to when the answer redirects,
// empty when the request is done, failed or ran out of time. The body is not read: nobody
// looks at it.
std::wstring RequestOnce(HINTERNET session, const std::wstring& url, const TDeadline& deadline) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!IsWebhookUrl(url) || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return {};
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  TUniqueInternet connection(::WinHttpConnect(session, host.c_str(), parts.nPort, 0));
  if (!connection) return {};
  TUniqueInternet request(::WinHttpOpenRequest(connection.Get(), L"GET", RequestTarget(url).c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  // Redirects are followed here, within the deadline, and to exactly the URL they name.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!request || !::WinHttpSetOption(request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) return {};
  const TRequestReference state = std::make_shared<TRequestState>();
  auto reference = std::make_unique<TRequestReference>(state);
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(reference.get());
  if (!state->Done || !::WinHttpSetOption(request.Get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
    return {};
  // From here the callbacks own the reference: the handle's closing frees it.
  context = reinterpret_cast<DWORD_PTR>(reference.release());
  if (!::WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context))
    return {};
  if (::WaitForSingleObject(state->Done.Get(), deadline.Remaining()) != WAIT_OBJECT_0 || state->Failed) return {};
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      !IsRedirect(status))
    return {};
  const std::wstring next = RedirectTarget(url, LocationOf(request.Get()));
  // No step down from an encrypted connection to a plain one.
  if (parts.nScheme == INTERNET_SCHEME_HTTPS && AsciiLower(next).starts_with(L"http://")) return {};
  return next;
}

// The report's GET, redirects included, all within one deadline whatever the server does.
void HttpGet(const std::wstring& url) {
  const TDeadline deadline(WebhookDeadlineMs);
  TUniqueInternet session(::WinHttpOpen(L"Quorvel", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (!session ||
      ::WinHttpSetStatusCallback(session.Get(), &OnRequestStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK ||
      !::WinHttpSetTimeouts(session.Get(), WebhookDeadlineMs, WebhookDeadlineMs, WebhookDeadlineMs, WebhookDeadlineMs))
    return;
  std::wstring next = url;
  for (int hop = 0; hop <= WebhookMaxRedirects && !next.empty() && deadline.Remaining() > 0; ++hop)
    next = RequestOnce(session.Get(), next, deadline);
}

int32_t DrawRunNumber() {
  std::random_device source;
  return std::uniform_int_distribution<int32_t>(0, 0x7FFFFFFE)(source);
}

std::wstring ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &length)) RaiseLastOSError(L"GetComputerNameW");
  return std::wstring(name, length);
}

// The managers whose "start" went out and whose end did not, for the program's end step. Used
// on the main thread only, as the managers are.
std::vector<TWebhookManager*>& OpenRuns() {
  static std::vector<TWebhookManager*> runs;
  return runs;
}

}  // namespace

std::shared_ptr<IWebhook> TWebhook::SetUrl(const std::wstring& WebhookUrl) {
  FUrl = WebhookUrl;
  return shared_from_this();
}

std::shared_ptr<IWebhook> TWebhook::SetEventId(int32_t EventId) {
  FEventId = EventId;
  return shared_from_this();
}

std::shared_ptr<IWebhook> TWebhook::SetId(const std::wstring& Identifier) {
  FIdentifier = Identifier;
  return shared_from_this();
}

std::shared_ptr<IWebhook> TWebhook::SetAction(const std::wstring& Action) {
  FAction = Action;
  return shared_from_this();
}

std::shared_ptr<IWebhook> TWebhook::SetResultCode(int32_t ResultCode) {
  FResultCode = ResultCode;
  return shared_from_this();
}

std::shared_ptr<IWebhook> TWebhook::SetComputerName(const std::wstring& ComputerName) {
  FComputerName = ComputerName;
  return shared_from_this();
}

void TWebhook::Execute() {
  try {
    HttpGet(WebhookRequestUrl(FUrl, FComputerName, FEventId, FIdentifier, FAction, FResultCode));
  } catch (...) {
    // A report must never disturb the run it reports on.
  }
}

TWebhookManager::TWebhookManager(const std::wstring& WebhookUrl, const std::wstring& ApplicationId)
    : FUrl(WebhookUrl), FComputerName(ComputerName()), FIdentifier(ApplicationId), FEventId(DrawRunNumber()) {}

TWebhookManager::~TWebhookManager() {
  // A run released while the program goes on; at the program's end ReportUnfinishedRuns has
  // told them all before anything is released.
  if (!FUrl.empty() && FState != TWebhookState::finished) ReportError(ERROR_CANCELLED);
  std::erase(OpenRuns(), this);
}

std::shared_ptr<IWebhook> TWebhookManager::PrepareReport() {
  return std::make_shared<TWebhook>()
      ->SetUrl(FUrl)
      ->SetComputerName(FComputerName)
      ->SetEventId(FEventId)
      ->SetId(FIdentifier);
}

void TWebhookManager::ReportStart() {
  if (!FUrl.empty() && FState == TWebhookState::initialized) PrepareReport()->SetAction(L"start")->Execute();
  FState = TWebhookState::started;
  if (std::find(OpenRuns().begin(), OpenRuns().end(), this) == OpenRuns().end()) OpenRuns().push_back(this);
}

void TWebhookManager::ReportEnd() {
  if (!FUrl.empty() && FState == TWebhookState::started) PrepareReport()->SetAction(L"end")->Execute();
  FState = TWebhookState::finished;
  std::erase(OpenRuns(), this);
}

void TWebhookManager::ReportError(int32_t ErrorCode) {
  if (!FUrl.empty() && FState == TWebhookState::started) {
    FState = TWebhookState::error;
    PrepareReport()->SetAction(L"error")->SetResultCode(ErrorCode)->Execute();
  }
  FState = TWebhookState::finished;
  std::erase(OpenRuns(), this);
}

void ReportUnfinishedRuns() {
  // Each report takes its manager off the list.
  while (!OpenRuns().empty()) OpenRuns().back()->ReportError(ERROR_CANCELLED);
}

std::shared_ptr<IWebhookManager> WebhookFactory::GetInstance(const std::wstring& WebhookUrl,
                                                             const std::wstring& ApplicationId) {
  return std::make_shared<TWebhookManager>(WebhookUrl, ApplicationId);
}
