/*
 * Checks two pure helpers against tables: address resolving and parsing, and version comparison.
 * Each test feeds literal text to a function and compares the whole result or the error text, so a
 * row is read as input on the left and required answer on the right. The tests share no state and
 * can run in any order. An address case asserts success before it reads the result, so a failed
 * parse ends that test with a message instead of reading a missing value.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/url.hpp"
#include "common/version.hpp"

namespace hv {
namespace {

// One row for the resolve tables. The base is not in the row, since each test resolves its whole
// table against a single base.
struct ResolveCase {
  const char* reference;
  const char* expected;
};

// RFC 3986, section 5.4: the normal and abnormal examples against its base.
TEST(UrlResolve, Rfc3986Examples) {
  // The base carries a parameter and a query so the rows can show what survives. "g" replaces the
  // last segment "d;p" and drops the query, "?y" keeps the path but replaces the query, and "#s"
  // keeps both. Surplus ".." segments stop at the root: "../../../g" has one step too many and
  // still gives "/g".
  const std::string base = "http://a/b/c/d;p?q";
  const ResolveCase cases[] = {
      {"g", "http://a/b/c/g"},           {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},         {"/g", "http://a/g"},
      {"//g", "http://g/"},              {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},       {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},       {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},         {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},            {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},             {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},          {"../..", "http://a/"},
      {"../../", "http://a/"},           {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},            {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},         {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},       {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},        {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},     {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
  };
  for (const auto& c : cases) {
    auto r = url_resolve(base, c.reference);
    ASSERT_TRUE(r) << c.reference << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << "reference \"" << c.reference << "\"";
  }
}

TEST(UrlResolve, ChannelAddresses) {
  // The port and the folder tell the kinds of reference apart. "files/shell-0.5.5" replaces only
  // manifest.json, "../jre/21.tar.gz" also leaves hvshell, and "//mirror.example.net/a" keeps
  // nothing but the scheme, so port 9276 is gone.
  const std::string manifest = "http://127.0.0.1:9276/hvshell/manifest.json";
  const ResolveCase cases[] = {
      {"files/shell-0.5.5", "http://127.0.0.1:9276/hvshell/files/shell-0.5.5"},
      {"../jre/21.tar.gz", "http://127.0.0.1:9276/jre/21.tar.gz"},
      {"https://cdn.example.net/ui/2.tar.gz", "https://cdn.example.net/ui/2.tar.gz"},
      {"HTTPS://cdn.example.net/x", "https://cdn.example.net/x"},
      {"//mirror.example.net/a", "http://mirror.example.net/a"},
  };
  for (const auto& c : cases) {
    auto r = url_resolve(manifest, c.reference);
    ASSERT_TRUE(r) << c.reference << ": " << r.error();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(UrlResolve, RefusesOtherSchemesNamingTheReferenceAsWritten) {
  // With an https base, the refusals just below can come only from the reference's own scheme. The
  // message quotes the reference unchanged but names the scheme in lower case, as FILE and file
  // show.
  const std::string base = "https://example.net/hvshell/manifest.json";
  EXPECT_EQ(url_resolve(base, "ftp://example.net/x").error(), "ftp://example.net/x: scheme ftp is not allowed");
  EXPECT_EQ(url_resolve(base, "FILE:///etc/passwd").error(), "FILE:///etc/passwd: scheme file is not allowed");
  EXPECT_EQ(url_resolve(base, "javascript:alert(1)").error(),
            "javascript:alert(1): scheme javascript is not allowed");
  // A relative reference inherits the base's scheme, so a non-web base gives the same refusal.
  EXPECT_EQ(url_resolve("ftp://example.net/m.json", "x.bin").error(), "x.bin: scheme ftp is not allowed");
}

TEST(UrlResolve, ParserFailuresNameTheFailingText) {
  // The base is parsed too, and a failure there must blame the base and not the harmless "x.bin".
  auto bad_base = url_resolve("manifest.json", "x.bin");
  ASSERT_FALSE(bad_base);
  EXPECT_TRUE(bad_base.error().starts_with("manifest.json: ")) << bad_base.error();

  // The scheme is allowed but 99999 is above the highest port, 65535. The error must therefore
  // come from the parser and not from the scheme rule, which is why the word "scheme" may not
  // appear.
  auto bad_ref = url_resolve("http://example.net/m.json", "http://example.net:99999/x");
  ASSERT_FALSE(bad_ref);
  EXPECT_TRUE(bad_ref.error().starts_with("http://example.net:99999/x: ")) << bad_ref.error();
  EXPECT_EQ(bad_ref.error().find("scheme"), std::string::npos) << bad_ref.error();
}

TEST(UrlParse, PartsAndLoopbackHosts) {
  // One address exercises several normalisations: the scheme is lowered, the brackets leave the
  // host, 0:0::1 shrinks to ::1, and the query stays out of the path.
  auto p = url_parse("HTTP://[0:0::1]:8080/a/b?q");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->scheme, "http");
  EXPECT_EQ(p->host, "::1");
  EXPECT_EQ(p->port, 8080);
  EXPECT_EQ(p->path, "/a/b");
  // Without a port or a path, the scheme's default port and "/" are filled in.
  auto d = url_parse("https://example.net");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->port, 443);
  EXPECT_EQ(d->path, "/");
  EXPECT_FALSE(url_parse("no scheme here"));

  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1/", true},   {"http://127.1/", true},        {"http://127.255.0.9/", true},
      {"http://LocalHost/", true},     {"http://[::1]/", true},        {"http://0x7f000001/", true},
      {"http://128.0.0.1/", false},    {"http://10.127.0.1/", false},  {"http://127.0.0.1.nip.io/", false},
      {"http://localhost.net/", false}, {"http://[::2]/", false},      {"http://[::ffff:127.0.0.1]/", false},
  };
  for (const auto& c : cases) {
    auto parts = url_parse(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(url_host_is_loopback(parts->host), c.loopback) << c.url << " host " << parts->host;
  }
}

TEST(Version, NewerTable) {
  struct Case {
    const char* candidate;
    const char* baseline;
    bool newer;
  };
  const Case cases[] = {
      {"0.5.10", "0.5.9", true},      {"0.5.9", "0.5.10", false},
      {"0.5.4", "0.5.4.0", false},    {"0.5.4.0", "0.5.4", false},
      {"1.0.0-beta", "1.0.0", false}, {"1.0.0", "1.0.0-beta", false},
      {"0.5.4", "0.5.4.24", false},   {"0.5.4.25", "0.5.4.24", true},
      {"0.5.5", "0.5.4.24", true},    {"1.x", "1.0", false},
      {"1.x", "0.9", true},           {"2+build.7", "2.0.0", false},
      {"1.2-rc.9", "1.2", false},     {"1..3", "1.0.2", true},
      {"", "0", false},               {"0.1", "", true},
      {" 1", "0", false},             {"18446744073709551616", "0", false},
      {"18446744073709551615", "1", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(version_newer(c.candidate, c.baseline), c.newer) << c.candidate << " vs " << c.baseline;
}

TEST(Version, Parts) {
  // The unreadable part keeps its place as a zero; dropping it would shift the parts after it.
  EXPECT_EQ(version_parts("1.x"), (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(version_parts("0.5.4.24"), (std::vector<std::uint64_t>{0, 5, 4, 24}));
  EXPECT_EQ(version_parts("3.1-beta+7"), (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(version_parts("3.1+7-x"), (std::vector<std::uint64_t>{3, 1}));
  // Cutting at "-" leaves empty text, which still yields one zero part and not an empty list.
  EXPECT_EQ(version_parts("-1"), (std::vector<std::uint64_t>{0}));
}

}  // namespace
}  // namespace hv
