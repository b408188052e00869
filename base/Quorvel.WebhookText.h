#pragma once
// The request URL of a webhook report; no Windows call needed.
#include <cstdint>
#include <string>

// RFC 3986 percent-encoding of the UTF-8 form: letters, digits and "-._~" stay, every other
// byte becomes %XX.
std::wstring PercentEncode(const std::wstring& value);

// URL?uid=..&eid=..&id=..&action=.. with &error=.. added when the code is not 0; a URL that
// already holds a query gets the parameters joined with "&". The values of uid and id are
// percent-encoded so that they cannot change the request. The URL's fragment ("#...") is left
// out, as browsers do, and what cannot stand in a URL after its host (blanks, control and
// non-ASCII characters, "\"<>^`{|}") is percent-encoded; "%" stays, for what is encoded already.
std::wstring WebhookRequestUrl(const std::wstring& webhookUrl, const std::wstring& computerName, int32_t eventId,
                               const std::wstring& identifier, const std::wstring& action, int32_t resultCode);

// The absolute URL that a redirect's Location names, resolved against the URL that was
// requested as RFC 3986 resolves a reference ("." and ".." segments removed, fragment dropped);
// empty when there is no Location, `url` is not absolute, or the target is not http or https.
std::wstring RedirectTarget(const std::wstring& url, const std::wstring& location);

// What an HTTP request asks the server for: path and query of an absolute URL, "/" when the
// URL has no path (some WinHTTP versions drop the query of such a URL when they split it); a
// fragment is not sent.
std::wstring RequestTarget(const std::wstring& url);

// Whether a webhook URL can be requested: "http://" or "https://" (any letter case) followed
// by a host, with no blank or control character anywhere.
bool IsWebhookUrl(const std::wstring& url);
