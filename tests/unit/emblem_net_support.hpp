#pragma once
// A loopback https server that the emblem downloads may reach: the test authority is trusted
// and loopback addresses are let through for the life of the fixture.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/http.hpp"
#include "support/https_server.hpp"
#include "support/test_pki.hpp"
#include "unit_tmp.hpp"

namespace hv::test {

class EmblemNet {
 public:
  EmblemNet() : authority_("emblem test authority") {
    const auto ca = tmp_.path() / "ca.pem";
    std::ofstream(ca) << authority_.cert_pem();
    http_test_trust_set(ca.string());
    http_test_loopback_allow(true);
    server_ = std::make_unique<LoopbackHttpsServer>(authority_.issue("IP:127.0.0.1,DNS:localhost"));
  }
  ~EmblemNet() {
    server_.reset();
    http_test_loopback_allow(false);
    http_test_trust_set(std::nullopt);
  }
  LoopbackHttpServer& inner() { return server_->inner(); }
  std::string url(std::string_view target) const { return server_->url(target); }

 private:
  UnitTmp tmp_;
  TestAuthority authority_;
  std::unique_ptr<LoopbackHttpsServer> server_;
};

// A body sent with "Transfer-Encoding: chunked" in pieces of `piece` bytes.
inline CannedResponse chunked_body(const std::string& body, std::size_t piece = 65'536) {
  CannedResponse r;
  r.no_length = true;
  r.headers.emplace_back("Transfer-Encoding", "chunked");
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::size_t n = std::min(piece, body.size() - at);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    r.body += size;
    r.body.append(body, at, n);
    r.body += "\r\n";
  }
  r.body += "0\r\n\r\n";
  return r;
}

}  // namespace hv::test
