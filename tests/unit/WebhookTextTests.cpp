#include <gtest/gtest.h>

#include "Quorvel.WebhookText.h"

// One case: the requested URL, the Location header, and the expected next URL, where empty means
// the report ends.
struct RedirectCase {
  const wchar_t* Url;
  const wchar_t* Location;
  const wchar_t* Target;
};

class RedirectTargets : public testing::TestWithParam<RedirectCase> {};

// Under OtherSchemes, http:g and c:/windows/win.ini are read as a scheme followed by text, so they
// end the report too instead of being asked as paths.
TEST_P(RedirectTargets, LocationIsResolvedAgainstTheRequestedUrl) {
  EXPECT_EQ(RedirectTarget(GetParam().Url, GetParam().Location), GetParam().Target);
}

// An absolute Location is taken as is, scheme case kept; //host takes the request's scheme, https
// here; /path keeps scheme, host and port and drops the fragment; a relative path replaces the
// last segment, so c against /a/b gives /a/c; ?q=2 keeps the path and replaces only the query; a
// base with no path resolves c to /c. A base that is not absolute, or an empty Location, gives an
// empty target.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectTargets,
    testing::Values(RedirectCase{L"http://h:1/a/b?x=1", L"https://other/c?q=2", L"https://other/c?q=2"},
                    RedirectCase{L"http://h:1/a/b?x=1", L"HTTP://other/c", L"HTTP://other/c"},
                    RedirectCase{L"https://h/a/b", L"//other:8/c?q", L"https://other:8/c?q"},
                    RedirectCase{L"http://h:1/a/b?x=1", L"/c?q=2#frag", L"http://h:1/c?q=2"},
                    RedirectCase{L"http://h:1/a/b?x=1", L"c?q=2", L"http://h:1/a/c?q=2"},
                    RedirectCase{L"http://h:1/a/b?x=1", L"?q=2", L"http://h:1/a/b?q=2"},
                    RedirectCase{L"http://h:1?x=1", L"c", L"http://h:1/c"}, RedirectCase{L"not absolute", L"c", L""},
                    RedirectCase{L"http://h:1/a/b?x=1", L"", L""}));

// Dot segments are removed, not sent to the server as they stand.
INSTANTIATE_TEST_SUITE_P(DotSegments, RedirectTargets,
                         testing::Values(RedirectCase{L"http://h/hook?uid=a", L"../ok/rel", L"http://h/ok/rel"},
                                         RedirectCase{L"http://h/a/b/hook", L"../ok/rel", L"http://h/a/ok/rel"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"./g", L"http://a/b/c/g"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L".", L"http://a/b/c/"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"..", L"http://a/b/"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"../..", L"http://a/"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"../../../g", L"http://a/g"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"/./g", L"http://a/g"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"/../g", L"http://a/g"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"g/../h", L"http://a/b/c/h"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"g;x=1/./y", L"http://a/b/c/g;x=1/y"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"g.", L"http://a/b/c/g."},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"..g", L"http://a/b/c/..g"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"g?y/./x", L"http://a/b/c/g?y/./x"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"#s", L"http://a/b/c/d;p?q"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"http://x/a/../b", L"http://x/b"},
                                         RedirectCase{L"http://a/b/c/d;p?q", L"//g/x/../y", L"http://g/y"}));

// Only http and https are followed: any other scheme ends the report.
INSTANTIATE_TEST_SUITE_P(OtherSchemes, RedirectTargets,
                         testing::Values(RedirectCase{L"http://h/hook?uid=a", L"file:///C:/windows/win.ini", L""},
                                         RedirectCase{L"http://h/hook", L"FILE://server/share/x", L""},
                                         RedirectCase{L"https://h/hook", L"ftp://h/x", L""},
                                         RedirectCase{L"http://h/hook", L"javascript:alert(1)", L""},
                                         RedirectCase{L"http://h/hook", L"g:h", L""},
                                         RedirectCase{L"http://h/hook", L"http:g", L""},
                                         RedirectCase{L"http://h/hook", L"c:/windows/win.ini", L""}));
