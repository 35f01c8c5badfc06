// https is checked for real: a loopback TLS server with certificates made at test time, and the
// client trusting only the test authority. A good certificate passes; one from an unknown
// authority, one for another host and an expired one each fail with the transfer's error, reach
// no request of the server and leave nothing on disk.
#include <gtest/gtest.h>

#include <fstream>

#include "channel/download.hpp"
#include "common/http.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "support/https_server.hpp"
#include "support/test_pki.hpp"
#include "unit_tmp.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;
using test::PemPair;
using test::TestAuthority;

constexpr long kDay = 86'400;

// Trusts the test authority for the life of the guard.
class TrustGuard {
 public:
  explicit TrustGuard(const fs::path& ca_file) { http_test_trust_set(ca_file.string()); }
  ~TrustGuard() { http_test_trust_set(std::nullopt); }
};

std::string sha_hex(std::string_view bytes) {
  auto d = sha256(bytes);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(d->data()), d->size()));
}

TEST(Tls, OnlyATrustedCertificateForThisHostThatIsStillValidPasses) {
  UnitTmp tmp;
  TestAuthority trusted("hv test authority");
  TestAuthority stranger("unknown authority");
  const fs::path ca_file = tmp.path() / "ca.pem";
  std::ofstream(ca_file) << trusted.cert_pem();
  TrustGuard trust(ca_file);

  const std::string body = "runtime bytes over tls";
  struct Case {
    const char* what;
    PemPair identity;
    std::string error_part;  // empty: the download succeeds
  };
  const std::vector<Case> cases = {
      {"trusted", trusted.issue("IP:127.0.0.1,DNS:localhost"), ""},
      {"unknown authority", stranger.issue("IP:127.0.0.1,DNS:localhost"), "unable to get local issuer certificate"},
      {"another host", trusted.issue("DNS:elsewhere.invalid"), "matches target host name"},
      {"expired", trusted.issue("IP:127.0.0.1,DNS:localhost", -30 * kDay, -kDay), "certificate has expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::LoopbackHttpsServer server(c.identity);
    server.inner().serve("/ch/f.bin", test::ok_body(body));
    Manifest manifest;
    manifest.url = server.url("/ch/manifest.json");
    const fs::path target = tmp.path() / c.what / "f.bin";
    std::vector<long> sleeps;

    Status got = channel_download(manifest, FileRef{"f.bin", sha_hex(body), body.size(), {}}, target, {},
                                  [&](std::chrono::milliseconds d) { sleeps.push_back(d.count()); });
    if (c.error_part.empty()) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(slurp(target), body);
      EXPECT_EQ(server.inner().hits("/ch/f.bin"), 1u);
      continue;
    }
    ASSERT_FALSE(got);
    const std::string url = server.url("/ch/f.bin");
    EXPECT_TRUE(got.error().starts_with(url + ": ")) << got.error();
    EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
    EXPECT_EQ(sleeps, (std::vector<long>{2000, 4000}));  // each attempt failed the same way
    EXPECT_EQ(server.inner().requests().size(), 0u);
    EXPECT_TRUE(fs::is_empty(target.parent_path()));
  }
}

TEST(Tls, WithoutTheTestAuthorityEvenTheGoodCertificateIsRefused) {
  // The system's store is back once the guard is gone: the test authority means nothing there.
  TestAuthority authority("hv test authority");
  test::LoopbackHttpsServer server(authority.issue("IP:127.0.0.1,DNS:localhost"));
  server.inner().serve("/x", test::ok_body("x"));
  auto got = http_get(server.url("/x"), HttpOptions{});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, HttpFailKind::transport);
  EXPECT_NE(got.error().text.find("certificate"), std::string::npos) << got.error().text;
  EXPECT_EQ(server.inner().requests().size(), 0u);
}

}  // namespace
}  // namespace hv
