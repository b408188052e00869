/*
 * Sends run reports as single HTTP GETs. A manager holds the URL, the computer name, the job
 * identifier and a random run number, and moves through the states initialized, started, error and
 * finished. Each report is a TWebhook filled by chained setters and executed, and its failures are
 * swallowed. An empty URL sends nothing, but the state still moves. A manager destroyed after
 * start, without an end or error, reports ERROR_CANCELLED.
 */
#include "Quorvel.Webhook.h"

#include <windows.h>
#include <winhttp.h>

#include <random>

#include "Quorvel.WebhookText.h"
#include "Win32.h"

namespace {

// Deleter that lets TUniqueHandle close WinHttp handles.
struct TInternetCloser {
  void operator()(HINTERNET handle) const noexcept { ::WinHttpCloseHandle(handle); }
};
using TUniqueInternet = TUniqueHandle<HINTERNET, TInternetCloser, nullptr>;

// One GET that gives up at the first failure. The response is not read: nobody looks at it.
void HttpGet(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A nonzero length asks WinHttpCrackUrl for the host as a pointer into url plus its length.
  // Scheme and port are filled in as well.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return;
  // The host is copied because the cracked pointer runs on past the host's end and has no
  // terminator there.
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);

  TUniqueInternet session(
      ::WinHttpOpen(L"Quorvel", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  // Time-outs set on the session apply to the connection and the request made from it.
  if (!session || !::WinHttpSetTimeouts(session.Get(), WebhookResolveTimeoutMs, WebhookConnectTimeoutMs,
                                        WebhookSendTimeoutMs, WebhookReceiveTimeoutMs))
    return;
  TUniqueInternet connection(::WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
  if (!connection) return;
  // A request to an https URL gets WINHTTP_FLAG_SECURE; any other scheme is sent without it.
  TUniqueInternet request(::WinHttpOpenRequest(connection.Get(), L"GET", RequestTarget(url).c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  // The wait for the answer's headers has a time-out of its own, which is not always the receive time-out.
  DWORD responseTimeout = WebhookReceiveTimeoutMs;
  if (!request || !::WinHttpSetOption(request.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                                      sizeof responseTimeout))
    return;
  // Return values are ignored; WinHttpReceiveResponse only waits for the headers.
  if (::WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    ::WinHttpReceiveResponse(request.Get(), nullptr);
}

int32_t DrawRunNumber() {
  std::random_device source;
  // The bounds are inclusive, giving 0 to 0x7FFFFFFE. Each manager draws one number, so all of its
  // reports share it.
  return std::uniform_int_distribution<int32_t>(0, 0x7FFFFFFE)(source);
}

std::wstring ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  // On success, length holds the name's characters without the terminator. On failure this raises
  // EOSError, which then escapes the manager's constructor.
  if (!::GetComputerNameW(name, &length)) RaiseLastOSError(L"GetComputerNameW");
  return std::wstring(name, length);
}

}  // namespace

std::shared_ptr<IWebhook> TWebhook::SetUrl(const std::wstring& WebhookUrl) {
  FUrl = WebhookUrl;
  // Returning shared_from_this allows chaining, but needs the object to be owned by a shared_ptr,
  // as make_shared in PrepareReport provides.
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
  // A manager still in the initialized state only moves to finished here, because ReportError
  // sends nothing unless the state is started.
  if (!FUrl.empty() && FState != TWebhookState::finished) ReportError(ERROR_CANCELLED);
}

std::shared_ptr<IWebhook> TWebhookManager::PrepareReport() {
  return std::make_shared<TWebhook>()
      ->SetUrl(FUrl)
      ->SetComputerName(FComputerName)
      ->SetEventId(FEventId)
      ->SetId(FIdentifier);
}

void TWebhookManager::ReportStart() {
  // Only the first call in the initialized state sends, so a repeated start reports once.
  if (!FUrl.empty() && FState == TWebhookState::initialized) PrepareReport()->SetAction(L"start")->Execute();
  FState = TWebhookState::started;
}

void TWebhookManager::ReportEnd() {
  // An end before any start sends nothing, yet still finishes the manager.
  if (!FUrl.empty() && FState == TWebhookState::started) PrepareReport()->SetAction(L"end")->Execute();
  FState = TWebhookState::finished;
}

void TWebhookManager::ReportError(int32_t ErrorCode) {
  if (!FUrl.empty() && FState == TWebhookState::started) {
    // Whether or not the send succeeds, the state ends as finished. A later end or error sends
    // nothing.
    FState = TWebhookState::error;
    PrepareReport()->SetAction(L"error")->SetResultCode(ErrorCode)->Execute();
  }
  FState = TWebhookState::finished;
}

std::shared_ptr<IWebhookManager> WebhookFactory::GetInstance(const std::wstring& WebhookUrl,
                                                             const std::wstring& ApplicationId) {
  return std::make_shared<TWebhookManager>(WebhookUrl, ApplicationId);
}
