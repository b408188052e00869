/*
 * Checks the webhook client end to end against a loopback TWebhookReceiver, which records the
 * request line of each request it gets, and checks the URL helpers WebhookRequestUrl,
 * RequestTarget and PercentEncode on their own. Report builds one TWebhook through chained
 * setters, Execute sends it, and the receiver's Requests() shows what reached the wire. Responders
 * make the receiver trickle, redirect or loop, so ReportDuration can hold the deadline and
 * redirect limit against ReportLimit. Manager tests go through WebhookFactory::GetInstance and
 * check which of start, end and error each run state lets out, including what release and
 * ReportUnfinishedRuns send.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "WebhookReceiver.h"
// The receiver needs winsock2.h before windows.h.
#include "Quorvel.Webhook.h"
#include "Quorvel.WebhookText.h"
#include "TextConv.h"

namespace {

// Builds the uid value a manager is expected to send for this machine: the computer name,
// percent-encoded and turned into UTF-8 so it can be joined into the regular expression of
// WebhookStates. The buffer holds MAX_COMPUTERNAME_LENGTH characters plus the terminating null; on
// success GetComputerNameW sets length to the characters written without that null, so the wstring
// takes exactly the name.
std::string ComputerNameUtf8() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  ::GetComputerNameW(name, &length);
  return WideToUtf8(PercentEncode(std::wstring(name, length)));
}

// Makes one webhook with every field but the action set; each setter's result takes the next call,
// and callers add SetAction, and for errors SetResultCode, before Execute.
std::shared_ptr<IWebhook> Report(const std::wstring& url, const std::wstring& computer, int32_t eventId,
                                 const std::wstring& identifier) {
  return std::make_shared<TWebhook>()->SetUrl(url)->SetComputerName(computer)->SetEventId(eventId)->SetId(identifier);
}

}  // namespace

// The list is compared in order, so each Execute must have finished its request before the next
// begins. The last case shows the code is sent as a signed 32-bit decimal: 0xC0000005 is
// 3221225477, and cast to int32_t it becomes 3221225477 - 4294967296 = -1073741819; an eid of 0 is
// sent as it stands.
TEST(WebhookRequest, StartEndAndErrorHaveTheExactRequestLines) {
  TWebhookReceiver receiver;
  const std::wstring url = receiver.Url() + L"/hook";
  Report(url, L"PC1", 42, L"nightly")->SetAction(L"start")->Execute();
  Report(url, L"PC1", 42, L"nightly")->SetAction(L"end")->Execute();
  Report(url, L"PC1", 42, L"nightly")->SetAction(L"error")->SetResultCode(5)->Execute();
  Report(url, L"PC1", 0, L"nightly")->SetAction(L"error")->SetResultCode(static_cast<int32_t>(0xC0000005u))->Execute();
  EXPECT_THAT(receiver.Requests(),
              testing::ElementsAre("GET /hook?uid=PC1&eid=42&id=nightly&action=start HTTP/1.1",
                                   "GET /hook?uid=PC1&eid=42&id=nightly&action=end HTTP/1.1",
                                   "GET /hook?uid=PC1&eid=42&id=nightly&action=error&error=5 HTTP/1.1",
                                   "GET /hook?uid=PC1&eid=0&id=nightly&action=error&error=-1073741819 HTTP/1.1"));
}

// Each value is percent-encoded as a whole, so the identifier a&action=end#x stays inside id as
// a%26action%3Dend%23x and can neither add a parameter nor cut the URL at a fragment; ä becomes
// its two UTF-8 bytes %C3%A4, while -, _, . and ~ are kept.
TEST(WebhookRequest, IdentifierAndComputerNameCannotChangeTheQuery) {
  TWebhookReceiver receiver;
  const std::wstring url = receiver.Url() + L"/hook";
  Report(url, L"PC 1", 7, L"night ly")->SetAction(L"start")->Execute();
  Report(url, L"PC1", 7, L"a&action=end#x")->SetAction(L"start")->Execute();
  Report(url, L"PC1", 7, L"b\u00e4ck-up_1.2~")->SetAction(L"start")->Execute();
  EXPECT_THAT(receiver.Requests(),
              testing::ElementsAre("GET /hook?uid=PC%201&eid=7&id=night%20ly&action=start HTTP/1.1",
                                   "GET /hook?uid=PC1&eid=7&id=a%26action%3Dend%23x&action=start HTTP/1.1",
                                   "GET /hook?uid=PC1&eid=7&id=b%C3%A4ck-up_1.2~&action=start HTTP/1.1"));
}

// The first case, action end with code 0, carries no error parameter; the second, action error
// with -1, appends error=-1 as a signed decimal. 2147483646 equals 0x7FFFFFFE, the bound
// RunNumbersAreDrawnPerManager checks eid against.
TEST(WebhookRequest, UrlFormatsWithAndWithoutCode) {
  EXPECT_EQ(WebhookRequestUrl(L"http://h/x", L"PC1", 2147483646, L"id", L"end", 0),
            L"http://h/x?uid=PC1&eid=2147483646&id=id&action=end");
  EXPECT_EQ(WebhookRequestUrl(L"U", L"PC1", 1, L"id", L"error", -1), L"U?uid=PC1&eid=1&id=id&action=error&error=-1");
}

// Hook services often carry a token in the URL's own query: ours is joined to it.
TEST(WebhookRequest, AUrlWithAQueryGetsTheParametersJoinedWithAnAmpersand) {
  // The base's own query is kept and ours follows after an ampersand; a base that ends in a bare ?
  // gets no extra ampersand, so the third case reads hook?uid= and not hook?&uid=.
  EXPECT_EQ(WebhookRequestUrl(L"https://host/hook?token=abc", L"VM", 7, L"id", L"start", 0),
            L"https://host/hook?token=abc&uid=VM&eid=7&id=id&action=start");
  EXPECT_EQ(WebhookRequestUrl(L"https://host/hook?token=abc", L"VM", 7, L"id", L"error", 5),
            L"https://host/hook?token=abc&uid=VM&eid=7&id=id&action=error&error=5");
  EXPECT_EQ(WebhookRequestUrl(L"https://host/hook?", L"VM", 7, L"id", L"end", 0),
            L"https://host/hook?uid=VM&eid=7&id=id&action=end");
}

// A fragment belongs to the browser, not to the request; what cannot stand in a URL is encoded.
TEST(WebhookRequest, TheFragmentIsLeftOutAndBlanksAreEncoded) {
  // The fragment is cut off before the query is joined, whether it follows the path or the base's
  // query. In the last case the blanks and ä of path and query are encoded, while the %20 already
  // there is kept and not encoded again into %2520.
  EXPECT_EQ(WebhookRequestUrl(L"http://h/hook#part", L"VM", 7, L"id", L"end", 0),
            L"http://h/hook?uid=VM&eid=7&id=id&action=end");
  EXPECT_EQ(WebhookRequestUrl(L"http://h/hook?token=a#part", L"VM", 7, L"id", L"end", 0),
            L"http://h/hook?token=a&uid=VM&eid=7&id=id&action=end");
  EXPECT_EQ(WebhookRequestUrl(L"http://h/my hook/\u00e4?t=a b%20c", L"VM", 7, L"id", L"end", 0),
            L"http://h/my%20hook/%C3%A4?t=a%20b%20c&uid=VM&eid=7&id=id&action=end");
}

// The same rules through a real request: the fragment never reaches the receiver, and the blank in
// the path arrives as %20.
TEST(WebhookRequest, AUrlWithAFragmentOrABlankReachesTheServer) {
  TWebhookReceiver receiver;
  Report(receiver.Url() + L"/hook#part", L"VM", 7, L"nightly")->SetAction(L"start")->Execute();
  Report(receiver.Url() + L"/my hook", L"VM", 7, L"nightly")->SetAction(L"start")->Execute();
  EXPECT_THAT(receiver.Requests(),
              testing::ElementsAre("GET /hook?uid=VM&eid=7&id=nightly&action=start HTTP/1.1",
                                   "GET /my%20hook?uid=VM&eid=7&id=nightly&action=start HTTP/1.1"));
}

// token=abc comes first and our parameters after it, all in the one request line, so a server
// reading the query gets both.
TEST(WebhookRequest, TheServerSeesTheTokenAndOurParametersApart) {
  TWebhookReceiver receiver;
  Report(receiver.Url() + L"/hook?token=abc", L"VM", 7, L"nightly")->SetAction(L"start")->Execute();
  EXPECT_THAT(receiver.Requests(),
              testing::ElementsAre("GET /hook?token=abc&uid=VM&eid=7&id=nightly&action=start HTTP/1.1"));
}

namespace {

// A whole 302 answer whose Location header is the UTF-8 form of location; Content-Length: 0 and
// Connection: close mark the answer as complete with no body to wait for.
std::string Redirect(const std::wstring& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + WideToUtf8(location) +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// How long one report of action "start" to `url` takes.
std::chrono::milliseconds ReportDuration(const std::wstring& url) {
  // steady_clock is used so that a change of the wall clock during the report cannot skew the
  // measured time.
  const auto started = std::chrono::steady_clock::now();
  Report(url, L"PC1", 1, L"nightly")->SetAction(L"start")->Execute();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

// How long a report may take in these tests: the client's own deadline plus 1500 ms of slack.
const auto ReportLimit = std::chrono::milliseconds(WebhookDeadlineMs + 1500);

}  // namespace

// A server that sends its answer one byte a second never lets a per-read time-out expire.
TEST(WebhookDeadline, AnAnswerTrickledByteByByteEndsTheReportInTime) {
  // self is assigned after construction because the responder needs the receiver it runs in, which
  // cannot be named in its own initialiser; capturing by reference lets the responder see the
  // later assignment, and no request arrives before it since the report is made afterwards.
  TWebhookReceiver* self = nullptr;
  TWebhookReceiver receiver([&self](SOCKET client, const std::string&) {
    // 600 header bytes at one a second would take ten minutes, so the report ends in time only if
    // the client keeps a total deadline rather than a time-out per read. Stopping and Pause let
    // the responder quit once the receiver's destructor sets the stop flag, which the destructor's
    // join then waits for.
    for (const char c : std::string("HTTP/1.1 200 OK\r\nX-Slow: ") + std::string(600, 'x')) {
      if (self->Stopping()) return;
      TWebhookReceiver::Send(client, std::string(1, c));
      self->Pause(1000);
    }
  });
  self = &receiver;
  EXPECT_LT(ReportDuration(receiver.Url() + L"/hook"), ReportLimit);
  // The report was sent once and not asked again after giving up.
  EXPECT_EQ(receiver.Requests().size(), 1u);
}

// Each answer takes 2 s and redirects back to the same /hook, so following redirects with no
// overall deadline would keep the report going; two or more recorded requests show the redirect
// was followed before the deadline ended it.
TEST(WebhookDeadline, ASlowRedirectToItselfEndsTheReportInTime) {
  TWebhookReceiver* self = nullptr;
  TWebhookReceiver receiver([&self](SOCKET client, const std::string&) {
    self->Pause(2000);
    TWebhookReceiver::Send(client, Redirect(self->Url() + L"/hook"));
  });
  self = &receiver;
  EXPECT_LT(ReportDuration(receiver.Url() + L"/hook"), ReportLimit);
  EXPECT_GE(receiver.Requests().size(), 2u) << "the redirect is followed";
}

// Redirects come at once and without end; the receiver sees the first request plus one for each
// redirect followed, so with a limit of 3 it would record 4, and the report must still end within
// ReportLimit.
TEST(WebhookRedirect, AFastRedirectLoopEndsAfterTheLastRedirectFollowed) {
  TWebhookReceiver* self = nullptr;
  TWebhookReceiver receiver(
      [&self](SOCKET client, const std::string&) { TWebhookReceiver::Send(client, Redirect(self->Url() + L"/hook")); });
  self = &receiver;
  EXPECT_LT(ReportDuration(receiver.Url() + L"/hook"), ReportLimit);
  EXPECT_EQ(receiver.Requests().size(), static_cast<size_t>(WebhookMaxRedirects + 1));
}

// The new place may be on another host; what it names is requested, its query included.
TEST(WebhookRedirect, ARedirectToAnotherHostKeepsTheQueryItNames) {
  TWebhookReceiver target;
  // The text after the last colon of target's URL is its port, reused under the host name
  // localhost, so the Location names another host for the same listener; its own query is
  // requested as it stands, without our parameters added again.
  const std::wstring elsewhere =
      L"http://localhost:" + target.Url().substr(target.Url().rfind(L':') + 1) + L"/moved?token=abc&uid=PC1";
  TWebhookReceiver first(
      [&](SOCKET client, const std::string&) { TWebhookReceiver::Send(client, Redirect(elsewhere)); });
  Report(first.Url() + L"/hook", L"PC1", 1, L"nightly")->SetAction(L"start")->Execute();
  EXPECT_THAT(first.Requests(), testing::ElementsAre("GET /hook?uid=PC1&eid=1&id=nightly&action=start HTTP/1.1"));
  EXPECT_THAT(target.Requests(), testing::ElementsAre("GET /moved?token=abc&uid=PC1 HTTP/1.1"));
}

// A redirect that names no place ends the report: asking again would lose our query.
TEST(WebhookRedirect, ARedirectWithoutLocationEndsTheReport) {
  // A capture-less lambda converts to a function pointer and from there to bool, so it would also
  // match the silent-flag constructor; wrapping it in TResponder picks the responder constructor.
  TWebhookReceiver receiver(TWebhookReceiver::TResponder([](SOCKET client, const std::string&) {
    TWebhookReceiver::Send(client, "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }));
  Report(receiver.Url() + L"/hook", L"PC1", 1, L"nightly")->SetAction(L"start")->Execute();
  // Only the first request is recorded: a 302 without Location is not followed.
  EXPECT_THAT(receiver.Requests(), testing::ElementsAre("GET /hook?uid=PC1&eid=1&id=nightly&action=start HTTP/1.1"));
}

TEST(WebhookRedirect, ARelativeRedirectStaysOnTheServer) {
  // Only the request on /hook is redirected. The Location is a path with no host, so it is asked
  // of the same scheme, host and port, and its query uid=PC1 takes the place of ours rather than
  // being joined to it.
  TWebhookReceiver receiver(TWebhookReceiver::TResponder([](SOCKET client, const std::string& line) {
    if (line.starts_with("GET /hook"))
      TWebhookReceiver::Send(client, Redirect(L"/v2/hook?uid=PC1"));
    else
      TWebhookReceiver::Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }));
  Report(receiver.Url() + L"/hook", L"PC1", 1, L"nightly")->SetAction(L"start")->Execute();
  EXPECT_THAT(receiver.Requests(), testing::ElementsAre("GET /hook?uid=PC1&eid=1&id=nightly&action=start HTTP/1.1",
                                                        "GET /v2/hook?uid=PC1 HTTP/1.1"));
}

// A Location relative to the hook's folder is resolved as browsers do; one that names a file
// or another scheme ends the report instead of being asked of the same server as a path.
TEST(WebhookRedirect, ADotDotLocationIsResolvedAndAFileLocationEndsTheReport) {
  // From /hooks/a/hook, ../ok/rel leaves a/ and gives /hooks/ok/rel; that answer then names a
  // file: URL, which is not requested, so two lines are recorded and the 200 branch is never
  // reached.
  TWebhookReceiver receiver(TWebhookReceiver::TResponder([](SOCKET client, const std::string& line) {
    if (line.starts_with("GET /hooks/a/hook"))
      TWebhookReceiver::Send(client, Redirect(L"../ok/rel"));
    else if (line.starts_with("GET /hooks/ok/rel"))
      TWebhookReceiver::Send(client, Redirect(L"file:///C:/windows/win.ini"));
    else
      TWebhookReceiver::Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }));
  Report(receiver.Url() + L"/hooks/a/hook", L"PC1", 1, L"nightly")->SetAction(L"start")->Execute();
  EXPECT_THAT(receiver.Requests(),
              testing::ElementsAre("GET /hooks/a/hook?uid=PC1&eid=1&id=nightly&action=start HTTP/1.1",
                                   "GET /hooks/ok/rel HTTP/1.1"));
}

// One case for RequestTarget: a URL and the path-and-query it should put in the request line.
struct TargetCase {
  const wchar_t* Url;
  const wchar_t* Target;
};

class RequestTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(RequestTargets, PathAndQueryOfTheUrl) { EXPECT_EQ(RequestTarget(GetParam().Url), GetParam().Target); }

// A missing path becomes /, a second ? inside the query is kept as it is, and everything from # on
// is dropped, even a ? that follows it.
INSTANTIATE_TEST_SUITE_P(Cases, RequestTargets,
                         testing::Values(TargetCase{L"http://h:1/hook?uid=a", L"/hook?uid=a"},
                                         TargetCase{L"http://h:1?uid=a", L"/?uid=a"}, TargetCase{L"https://h", L"/"},
                                         TargetCase{L"http://h/a/b?x=1?uid=a", L"/a/b?x=1?uid=a"},
                                         TargetCase{L"http://h:1/hook#frag?x", L"/hook"},
                                         TargetCase{L"http://h:1#frag", L"/"}));

struct PercentCase {
  const wchar_t* Value;
  const wchar_t* Encoded;
};

class PercentEncoding : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentEncoding, KeepsUnreservedAndEncodesTheRest) {
  EXPECT_EQ(PercentEncode(GetParam().Value), GetParam().Encoded);
}

// Unreserved characters A-Z, a-z, 0-9 and - _ . ~ stay; every other character becomes %XX for each
// of its UTF-8 bytes, in upper-case hex, so % itself becomes %25. U+1F600, a surrogate pair in a
// wchar_t string, gives the four bytes of one code point, and the empty string stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, PercentEncoding,
                         testing::Values(PercentCase{L"nightly-Backup_2.0~", L"nightly-Backup_2.0~"},
                                         PercentCase{L"a b", L"a%20b"}, PercentCase{L"a&b=c", L"a%26b%3Dc"},
                                         PercentCase{L"%/?#+", L"%25%2F%3F%23%2B"},
                                         PercentCase{L"\u00c4\u20ac", L"%C3%84%E2%82%AC"},
                                         PercentCase{L"\U0001F600", L"%F0%9F%98%80"}, PercentCase{L"", L""}));

// Operations on one manager, then its release; the actions the receiver saw.
struct StateCase {
  const char* Name;
  const char* Operations;  // S start, E end, R error 5
  // The actions expected in order, each as the text after action=, with &error=N where a code is
  // sent.
  std::vector<std::string> Sent;
};

class WebhookStates : public testing::TestWithParam<StateCase> {};

// The manager is created and released inside the inner block, so what its release sends is
// expected at the receiver before Requests() is read. Each line must match the pattern with this
// machine's name; group 1 is the run number and group 2 the action with its optional error part.
TEST_P(WebhookStates, SendsWhatTheRunStateAllows) {
  TWebhookReceiver receiver;
  {
    auto manager = WebhookFactory::GetInstance(receiver.Url() + L"/hook", L"nightly");
    for (const char* op = GetParam().Operations; *op; ++op) {
      if (*op == 'S') manager->ReportStart();
      if (*op == 'E') manager->ReportEnd();
      if (*op == 'R') manager->ReportError(5);
    }
  }
  const std::regex line("GET /hook\\?uid=" + ComputerNameUtf8() +
                        "&eid=(\\d+)&id=nightly&action=([a-z]+(&error=\\d+)?) HTTP/1.1");
  std::vector<std::string> actions;
  std::string runNumber;
  for (const auto& request : receiver.Requests()) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(request, match, line)) << request;
    // The first report fixes the run number, and every later one must repeat it.
    if (runNumber.empty()) runNumber = match[1];
    EXPECT_EQ(match[1], runNumber) << "one run number for all reports of a run";
    actions.push_back(match[2]);
  }
  EXPECT_EQ(actions, GetParam().Sent);
}

// From the cases: nothing is sent before a start, an end or error after the run has ended is
// dropped, and a second start while started is ignored. StartReleased shows a run still open at
// release being closed with error code 1223; SecondStartAfterEnd and StartAfterEndBeforeStart
// expect that same error with no second start line. The last argument names each instance by its
// Name.
INSTANTIATE_TEST_SUITE_P(Sequences, WebhookStates,
                         testing::Values(StateCase{"StartEnd", "SE", {"start", "end"}},
                                         StateCase{"StartError", "SR", {"start", "error&error=5"}},
                                         StateCase{"StartReleased", "S", {"start", "error&error=1223"}},
                                         StateCase{"NeverStarted", "", {}}, StateCase{"EndBeforeStart", "E", {}},
                                         StateCase{"ErrorBeforeStart", "R", {}},
                                         StateCase{"ErrorAfterEnd", "SER", {"start", "end"}},
                                         StateCase{"EndAfterError", "SRE", {"start", "error&error=5"}},
                                         StateCase{"SecondStartAfterEnd", "SES", {"start", "end", "error&error=1223"}},
                                         StateCase{"SecondStartWhileStarted", "SSE", {"start", "end"}},
                                         StateCase{"StartAfterEndBeforeStart", "ES", {"error&error=1223"}}),
                         [](const testing::TestParamInfo<StateCase>& test) { return std::string(test.param.Name); });

// ReportUnfinishedRuns closes only the run that was started and not ended, with error 1223, and
// sends nothing for the ended or the idle manager. atTheEnd is taken before the three resets, so
// the comparison after them proves their release adds no request.
TEST(WebhookManager, TheProgramsEndReportsOpenRunsCancelledAndTheirReleaseSendsNothing) {
  TWebhookReceiver receiver;
  auto open = WebhookFactory::GetInstance(receiver.Url() + L"/open", L"nightly");
  auto ended = WebhookFactory::GetInstance(receiver.Url() + L"/ended", L"nightly");
  auto idle = WebhookFactory::GetInstance(receiver.Url() + L"/idle", L"nightly");
  open->ReportStart();
  ended->ReportStart();
  ended->ReportEnd();
  ReportUnfinishedRuns();
  const auto atTheEnd = receiver.Requests();
  open.reset();
  ended.reset();
  idle.reset();
  EXPECT_EQ(receiver.Requests(), atTheEnd);
  // Group 1 is the path, which tells the three managers apart; group 2 is the action with its
  // error part.
  const std::regex line("GET /([a-z]+)\\?.*&action=([a-z]+(&error=\\d+)?) HTTP/1.1");
  std::vector<std::string> sent;
  for (const auto& request : atTheEnd) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(request, match, line)) << request;
    sent.push_back(match[1].str() + " " + match[2].str());
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"open start", "ended start", "ended end", "open error&error=1223"}));
}

// With an empty URL neither the reports nor the release of the started run send anything.
TEST(WebhookManager, EmptyUrlSendsNothing) {
  TWebhookReceiver receiver;
  {
    auto manager = WebhookFactory::GetInstance(L"", L"nightly");
    manager->ReportStart();
    manager->ReportError(5);
    manager->ReportStart();
  }
  EXPECT_TRUE(receiver.Requests().empty());
}

// Two managers for the same URL and identifier, each started and ended; requests 0 and 2 are the
// two starts, whose eid values must differ, so each manager draws its own run number, and it must
// not exceed 0x7FFFFFFE, that is 2147483646.
TEST(WebhookManager, RunNumbersAreDrawnPerManager) {
  TWebhookReceiver receiver;
  for (int i = 0; i < 2; ++i) {
    auto manager = WebhookFactory::GetInstance(receiver.Url(), L"nightly");
    manager->ReportStart();
    manager->ReportEnd();
  }
  const auto requests = receiver.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::regex eid(".*&eid=(\\d+)&.*");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(requests[0], first, eid)) << requests[0];
  ASSERT_TRUE(std::regex_match(requests[2], second, eid));
  EXPECT_NE(first[1], second[1]);
  EXPECT_LE(std::stoll(first[1]), 0x7FFFFFFE);
}

class WebhookFailure : public testing::TestWithParam<const char*> {};

// Each case must end within two deadlines plus 2000 ms: refused points at a port with no listener,
// silent accepts the connection and never answers, malformed is no URL at all. The silent receiver
// is constructed in every case, but only the silent case uses its URL.
TEST_P(WebhookFailure, ReturnsWithinTheTimeOutAndTheRunGoesOn) {
  const std::string kind = GetParam();
  TWebhookReceiver silent(true);
  // UnusedUrl's probe receiver is destroyed before it returns, so its listener is closed by the
  // time the report connects.
  const std::wstring url = kind == "refused"  ? TWebhookReceiver::UnusedUrl()
                           : kind == "silent" ? silent.Url()
                                              : std::wstring(L"not a url at all");
  const auto started = std::chrono::steady_clock::now();
  {
    auto manager = WebhookFactory::GetInstance(url, L"nightly");
    manager->ReportStart();
    manager->ReportEnd();
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // Two reports, each bounded by its deadline.
  EXPECT_LT(elapsed, std::chrono::milliseconds(2 * WebhookDeadlineMs + 2000));
}

INSTANTIATE_TEST_SUITE_P(Cases, WebhookFailure, testing::Values("refused", "silent", "malformed"));
