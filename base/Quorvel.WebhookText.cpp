#include "Quorvel.WebhookText.h"

#include <algorithm>

#include "Format.h"
#include "TextConv.h"

namespace {

// The UTF-8 bytes of `value`, each kept where `keep` says so and %XX otherwise.
template <class TKeep>
std::wstring EncodeBytes(const std::wstring& value, TKeep keep) {
  static const wchar_t* hex = L"0123456789ABCDEF";
  std::wstring out;
  for (const char byte : WideToUtf8(value)) {
    const auto c = static_cast<unsigned char>(byte);
    if (keep(c)) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

// Where the host ends: path, query and fragment follow.
size_t AfterAuthority(const std::wstring& url) {
  const size_t scheme = url.find(L"://");
  const size_t authority = scheme == std::wstring::npos ? 0 : scheme + 3;
  return std::min(url.find_first_of(L"/?#", authority), url.size());
}

// The URL without its fragment, and with what may not stand after its host percent-encoded.
std::wstring RequestableUrl(const std::wstring& url) {
  const std::wstring withoutFragment = url.substr(0, url.find(L'#'));
  const size_t pathStart = AfterAuthority(withoutFragment);
  const std::wstring unsafe = L"\"<>^`{|}";
  return withoutFragment.substr(0, pathStart) +
         EncodeBytes(withoutFragment.substr(pathStart), [&unsafe](unsigned char c) {
           return c > 0x20 && c < 0x7F && unsafe.find(static_cast<wchar_t>(c)) == std::wstring::npos;
         });
}

}  // namespace

std::wstring PercentEncode(const std::wstring& value) {
  return EncodeBytes(value, [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
  });
}

std::wstring WebhookRequestUrl(const std::wstring& webhookUrl, const std::wstring& computerName, int32_t eventId,
                               const std::wstring& identifier, const std::wstring& action, int32_t resultCode) {
  const std::wstring uid = PercentEncode(computerName);
  const std::wstring id = PercentEncode(identifier);
  const std::wstring url = RequestableUrl(webhookUrl);
  // A URL that has a query of its own (a token of the hook service) gets ours added to it.
  const std::wstring separator = url.find(L'?') == std::wstring::npos         ? L"?"
                                 : url.ends_with(L'?') || url.ends_with(L'&') ? L""
                                                                              : L"&";
  const std::wstring query = Format(L"uid=%s&eid=%d&id=%s&action=%s", {uid, eventId, id, action});
  return url + separator + query + (resultCode != 0 ? Format(L"&error=%d", {resultCode}) : L"");
}

std::wstring RedirectTarget(const std::wstring& url, const std::wstring& location) {
  // An answer that names no place is the end: resolving it would request the URL again.
  if (location.empty()) return L"";
  const std::wstring target = location.substr(0, location.find(L'#'));
  const std::wstring lower = AsciiLower(target);
  if (lower.starts_with(L"http://") || lower.starts_with(L"https://")) return target;
  const size_t schemeEnd = url.find(L"://");
  if (schemeEnd == std::wstring::npos) return L"";
  if (target.starts_with(L"//")) return url.substr(0, schemeEnd + 1) + target;
  const size_t pathStart = url.find_first_of(L"/?#", schemeEnd + 3);
  const std::wstring origin = url.substr(0, pathStart);
  if (target.starts_with(L"/")) return origin + target;
  const std::wstring path =
      pathStart == std::wstring::npos ? L"/" : url.substr(pathStart, url.find_first_of(L"?#", pathStart) - pathStart);
  if (target.empty() || target.starts_with(L"?")) return origin + (path.starts_with(L"/") ? path : L"/") + target;
  const size_t folderEnd = path.find_last_of(L'/');
  return origin + (folderEnd == std::wstring::npos ? L"/" : path.substr(0, folderEnd + 1)) + target;
}

std::wstring RequestTarget(const std::wstring& url) {
  const std::wstring withoutFragment = url.substr(0, url.find(L'#'));
  const size_t target = AfterAuthority(withoutFragment);
  if (target == withoutFragment.size()) return L"/";
  return withoutFragment[target] == L'?' ? L"/" + withoutFragment.substr(target) : withoutFragment.substr(target);
}

bool IsWebhookUrl(const std::wstring& url) {
  for (const wchar_t c : url)
    if (c <= L' ' || c == 0x7F) return false;
  const std::wstring lower = AsciiLower(url);
  for (const std::wstring scheme : {L"http://", L"https://"})
    if (lower.starts_with(scheme)) {
      const size_t hostEnd = url.find_first_of(L"/?#", scheme.size());
      const std::wstring host =
          url.substr(scheme.size(), hostEnd == std::wstring::npos ? hostEnd : hostEnd - scheme.size());
      // A port or user part alone is no host.
      return !host.empty() && host[0] != L':' && host.back() != L'@';
    }
  return false;
}
