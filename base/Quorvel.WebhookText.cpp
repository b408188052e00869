#include "Quorvel.WebhookText.h"

#include <algorithm>
#include <optional>
#include <string_view>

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

// The parts of a URL reference (RFC 3986, section 3), fragment left out; a part that is not
// there is empty (scheme, path) or has no value (authority, query).
struct TUrlReference {
  std::wstring Scheme;
  std::optional<std::wstring> Authority;
  std::wstring Path;
  std::optional<std::wstring> Query;
};

// A letter, then letters, digits, "+", "-" and ".".
bool IsScheme(std::wstring_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    if (!letter && (i == 0 || !((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'))) return false;
  }
  return !text.empty();
}

TUrlReference SplitUrl(const std::wstring& text) {
  TUrlReference parts;
  std::wstring rest = text.substr(0, text.find(L'#'));
  const size_t colon = rest.find(L':');
  if (colon != std::wstring::npos && colon < rest.find_first_of(L"/?") &&
      IsScheme(std::wstring_view(rest).substr(0, colon))) {
    parts.Scheme = rest.substr(0, colon);
    rest.erase(0, colon + 1);
  }
  const size_t question = rest.find(L'?');
  if (question != std::wstring::npos) {
    parts.Query = rest.substr(question + 1);
    rest.erase(question);
  }
  if (rest.starts_with(L"//")) {
    const size_t pathStart = std::min(rest.find(L'/', 2), rest.size());
    parts.Authority = rest.substr(2, pathStart - 2);
    rest.erase(0, pathStart);
  }
  parts.Path = rest;
  return parts;
}

// RFC 3986, section 5.2.4: "." and ".." segments go, a ".." taking the segment before it.
std::wstring RemoveDotSegments(std::wstring input) {
  std::wstring output;
  while (!input.empty()) {
    if (input.starts_with(L"../")) {
      input.erase(0, 3);
    } else if (input.starts_with(L"./")) {
      input.erase(0, 2);
    } else if (input.starts_with(L"/./")) {
      input.erase(0, 2);
    } else if (input == L"/.") {
      input = L"/";
    } else if (input.starts_with(L"/../") || input == L"/..") {
      input = L"/" + input.substr(input.size() == 3 ? 3 : 4);
      const size_t last = output.rfind(L'/');
      output.erase(last == std::wstring::npos ? 0 : last);
    } else if (input == L"." || input == L"..") {
      input.clear();
    } else {
      const size_t segmentEnd = std::min(input.find(L'/', 1), input.size());
      output += input.substr(0, segmentEnd);
      input.erase(0, segmentEnd);
    }
  }
  return output;
}

// RFC 3986, section 5.2.3: a relative path replaces the base path's last segment.
std::wstring MergePaths(const TUrlReference& base, const std::wstring& path) {
  if (base.Authority && base.Path.empty()) return L"/" + path;
  const size_t folderEnd = base.Path.rfind(L'/');
  return (folderEnd == std::wstring::npos ? L"" : base.Path.substr(0, folderEnd + 1)) + path;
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
  const TUrlReference base = SplitUrl(url);
  if (base.Scheme.empty() || !base.Authority) return L"";
  // A fragment is not requested; it is dropped rather than carried over.
  TUrlReference reference = SplitUrl(location.substr(0, location.find(L'#')));
  TUrlReference target;
  if (!reference.Scheme.empty()) {
    target = reference;
    target.Path = RemoveDotSegments(reference.Path);
  } else {
    target.Scheme = base.Scheme;
    if (reference.Authority) {
      target.Authority = reference.Authority;
      target.Path = RemoveDotSegments(reference.Path);
      target.Query = reference.Query;
    } else {
      target.Authority = base.Authority;
      if (reference.Path.empty()) {
        target.Path = base.Path;
        target.Query = reference.Query ? reference.Query : base.Query;
      } else {
        target.Path =
            RemoveDotSegments(reference.Path.starts_with(L'/') ? reference.Path : MergePaths(base, reference.Path));
        target.Query = reference.Query;
      }
    }
  }
  // Only the web's own schemes are followed: "file:", "ftp:" and the like end the report.
  const std::wstring scheme = AsciiLower(target.Scheme);
  if ((scheme != L"http" && scheme != L"https") || !target.Authority) return L"";
  return target.Scheme + L"://" + *target.Authority + target.Path + (target.Query ? L"?" + *target.Query : L"");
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
