/*
 * Checks the update manifest from its raw bytes to the copy a shell holds. The first tests call
 * the signature check, the hex decoder and the parser directly on texts in memory. The fixture
 * with a loopback server then drives fetching, where size, signature and JSON are judged in that
 * order, and the held copy that the cached and refreshing calls share. A test signs what it serves
 * with its own key pair, so a refusal can be pinned to the one thing it changed. The last fixture
 * writes config files into a temporary directory to settle which manifest address wins.
 */
#include "channel/manifest.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "channel/shell_config.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "support/channel_signing.hpp"
#include "support/http_server.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;
using test::CannedResponse;
using test::LoopbackHttpServer;
using test::TestKeyPair;

// Signature refusals are all compared with this one text, so a caller cannot tell from the error
// which rule refused.
const std::string kInvalid(kSignatureInvalid);

// The length is passed because keys, hashes and scalars may hold zero bytes, which would end a C
// string early.
std::string as_text(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// ---- signature ------------------------------------------------------------------------------

// A signature whose R is the identity point (order 1) and S = k*a: it satisfies the verification
// equation [S]B = R + [k]A, so only the small-order rule can refuse it.
std::string small_order_r_signature(const TestKeyPair& keys, std::string_view message) {
  // The secret scalar a is derived again from the key's seed, because S = k*a needs the number
  // itself and libsodium's secret key stores only seed and public key.
  unsigned char seed[32], h[64], a_wide[64] = {}, a[32];
  crypto_sign_ed25519_sk_to_seed(seed, keys.sk.data());
  crypto_hash_sha512(h, seed, sizeof seed);
  // The usual Ed25519 clamping: the low three bits and the top bit are cleared and bit 254 is set.
  // Without exactly these steps, a would not belong to keys.pk and the equation checked below
  // would fail.
  h[0] &= 248;
  h[31] &= 127;
  h[31] |= 64;
  // The reduction takes 64 bytes, so the 32-byte scalar goes into the low half and the upper half
  // stays zero. Reducing modulo the group order does not change a times the base point.
  std::copy(h, h + 32, a_wide);
  crypto_core_ed25519_scalar_reduce(a, a_wide);

  unsigned char r[32] = {1};  // the identity, encoded
  // Ed25519 hashes R, then the public key, then the message. The order matters: k must be the
  // value a verifier computes for itself from this signature.
  std::string transcript = as_text(r, 32) + as_text(keys.pk.data(), 32) + std::string(message);
  unsigned char k_wide[64], k[32], s[32];
  crypto_hash_sha512(k_wide, reinterpret_cast<const unsigned char*>(transcript.data()), transcript.size());
  crypto_core_ed25519_scalar_reduce(k, k_wide);
  crypto_core_ed25519_scalar_mul(s, k, a);

  // The equation holds: a verifier without the small-order rule would accept this.
  unsigned char sb[32], ka[32];
  // The noclamp variants are needed because s and k are finished scalars, and clamping would alter
  // their bits. R is the identity and adds nothing, so [S]B = R + [k]A comes down to sb == ka.
  EXPECT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb, s), 0);
  EXPECT_EQ(crypto_scalarmult_ed25519_noclamp(ka, k, keys.pk.data()), 0);
  EXPECT_EQ(as_text(sb, 32), as_text(ka, 32));
  return hex_lower(as_text(r, 32) + as_text(s, 32));
}

// The same signature with L added to S: equal modulo L, but not canonical.
std::string non_canonical_s(const std::string& signature_bytes) {
  // Stored lowest byte first, like S in the signature, so that the loop can add the two from index
  // 0 upwards.
  static const unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                      0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                      0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Takes the 64 raw bytes, not hex: R is in bytes 0 to 31 and stays as it is, S is in bytes 32 to
  // 63.
  std::string out = signature_bytes;
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    // Addition by hand with a carry: 0x20 + 0xed gives 0x10d, so 0x0d is stored and 1 is carried.
    // The cast to unsigned char keeps bytes from 0x80 up from counting as negative. A canonical S
    // is below L, so the sum fits in 32 bytes and no carry is left at the end.
    unsigned sum = static_cast<unsigned char>(out[32 + i]) + L[i] + carry;
    out[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  return hex_lower(out);
}

// Each refused row breaks one rule and leaves the rest intact where it can, so a row that starts
// to pass points to the rule that was lost.
TEST(ManifestSignature, StrictEd25519OverTheExactBytes) {
  TestKeyPair keys;
  TestKeyPair other;
  const std::string body = "{\"format\":1,\"issued\":\"2024-05-01\"}\n";
  const std::string sig = keys.sign_hex(body);
  const std::string key = keys.public_hex();
  std::string changed = body;
  // Index 12 is the quote that opens "issued". The check works on bytes and not on JSON, so one
  // differing byte is enough.
  changed[12] = '2';
  std::string bad_digit = sig;
  // The text keeps its 128 characters, so the length rule cannot be what refuses it.
  bad_digit[40] = 'g';
  // Serves as the S half of the small-order key row. With S = 0 and both R and the key the
  // identity, the equation holds for any message, so only the rule on small-order points can
  // refuse it.
  const std::string identity(64, '0');
  const std::string identity_key = "01" + std::string(62, '0');

  struct Case {
    const char* what;
    std::string bytes, signature, key;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"exact bytes", body, sig, key, true},
      {"white space around the signature", body, "\r\n  " + sig + " \n\t", key, true},
      {"upper-case digits", body, [&] { std::string s = sig; for (auto& c : s) c = static_cast<char>(std::toupper(c)); return s; }(), key, true},
      {"one byte changed", changed, sig, key, false},
      {"trailing space", body + " ", sig, key, false},
      {"127 digits", body, sig.substr(0, 127), key, false},
      {"129 digits", body, sig + "0", key, false},
      {"non-hex digit", body, bad_digit, key, false},
      {"white space inside", body, sig.substr(0, 64) + " " + sig.substr(64), key, false},
      {"another key", body, sig, other.public_hex(), false},
      {"no key (dev build)", body, sig, "", false},
      {"short key", body, sig, key.substr(0, 62), false},
      {"key not a curve point", body, sig, "02" + std::string(62, '0'), false},
      {"small-order key", body, "01" + std::string(62, '0') + identity, identity_key, false},
      {"small-order R", body, small_order_r_signature(keys, body), key, false},
      {"non-canonical S", body, non_canonical_s(keys.signature_bytes(body)), key, false},
  };
  for (const auto& c : cases) {
    Status r = manifest_signature_check(c.bytes, c.signature, c.key);
    EXPECT_EQ(r.has_value(), c.valid) << c.what;
    if (!r) {
      EXPECT_EQ(r.error(), kInvalid) << c.what;
    }
  }
}

// The decoder of signatures, keys and sha256 texts.
TEST(ManifestHexDecode, PairsTrimAndRefusals) {
  // White space is trimmed at the ends only, and both letter cases may be mixed within one pair.
  EXPECT_EQ(hex_decode(" 00fFa0\r\n"), (std::vector<std::uint8_t>{0x00, 0xff, 0xa0}));
  // Empty input is a success with no bytes, so a caller that needs a certain length has to check
  // it separately.
  EXPECT_EQ(hex_decode(""), std::vector<std::uint8_t>{});
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("0g"));
  EXPECT_FALSE(hex_decode("0 0"));
  // A parser such as strtoul would read this pair as 1, so each character has to be checked as a
  // hex digit.
  EXPECT_FALSE(hex_decode("+1"));
}

// ---- parsing --------------------------------------------------------------------------------

TEST(ManifestParse, ReadsEveryRecord) {
  // The shell's size is 2^64 - 1, the largest value the field takes. It would lose its last digits
  // if it passed through a double.
  const std::string text = R"({
    "future": {"x": [1, 2], "x": "dup inside an unknown member is not ours to judge"},
    "format": 1,
    "issued": "2024-05-01T10:00Z",
    "shell": {"version": "0.5.5", "notes": "ignored",
              "files": {"linux-x86_64": {"url": "shell/0.5.5", "sha256": "AB01", "size": 18446744073709551615},
                        "windows-x86_64": {"url": "w.exe", "sha256": "00", "size": 0, "args": ["/S"]}}},
    "java": {"version": "21.0.3", "minMajor": 21,
             "files": {"linux-x86_64": {"url": "https://cdn.example.net/jre.tar.gz", "sha256": "cd", "size": 3}}},
    "webview2": {"files": {"windows-x86_64": {"url": "wv2.exe", "sha256": "ef", "size": 9, "args": ["/silent", "/install"]}}},
    "launcher": {"url": "Launcher.jar", "sha256": "12", "size": 1048576, "args": null},
    "launcherUrl": null,
    "ui": {"version": "7", "requiresShell": "0.5.4", "file": {"url": "ui/7.tar.gz", "sha256": "34", "size": 5}}
  })";
  auto m = manifest_parse(text);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->format, 1u);
  EXPECT_EQ(m->issued, "2024-05-01T10:00Z");
  // The text does not say where it came from. The address is filled in by manifest_fetch, as
  // FetchVerifiesAndKeepsTheAddress shows.
  EXPECT_TRUE(m->url.empty());
  ASSERT_TRUE(m->shell);
  EXPECT_EQ(m->shell->version, "0.5.5");
  // A pointer into the files map, or null when there is no entry for the platform the test was
  // built for. The expectations here hold for a linux-x86_64 build.
  const FileRef* shell_file = platform_file(m->shell->files);
  ASSERT_NE(shell_file, nullptr);
  // A relative address and the hash text are kept as written: parsing neither resolves the one nor
  // checks the length or case of the other.
  EXPECT_EQ(shell_file->url, "shell/0.5.5");
  EXPECT_EQ(shell_file->sha256, "AB01");
  EXPECT_EQ(shell_file->size, 18446744073709551615ull);
  EXPECT_TRUE(shell_file->args.empty());
  ASSERT_TRUE(m->java);
  EXPECT_EQ(m->java->min_major, 21u);
  ASSERT_NE(platform_file(m->java->files), nullptr);
  ASSERT_TRUE(m->webview2);
  EXPECT_EQ(platform_file(m->webview2->files), nullptr);  // offers nothing for this platform
  EXPECT_EQ(m->webview2->files.at("windows-x86_64").args, (std::vector<std::string>{"/silent", "/install"}));
  ASSERT_TRUE(m->launcher);
  EXPECT_EQ(m->launcher->size, 1048576u);
  // For args and launcherUrl, null means the same as leaving the member out. Required members are
  // stricter: a null sha256 is an error in ErrorTexts.
  EXPECT_TRUE(m->launcher->args.empty());
  EXPECT_FALSE(m->launcher_url);
  ASSERT_TRUE(m->ui);
  EXPECT_EQ(m->ui->requires_shell, "0.5.4");
  EXPECT_EQ(m->ui->file.url, "ui/7.tar.gz");

  // "format" is the only member a manifest must have.
  auto minimal = manifest_parse(R"({"format":1})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_FALSE(minimal->shell || minimal->java || minimal->webview2 || minimal->launcher || minimal->ui ||
               minimal->launcher_url || minimal->issued);
}

// Pins the exact texts, including the path to the faulty member. Records are checked for all
// platforms, so a bad Windows entry fails the parse on Linux too.
TEST(ManifestParse, ErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Several rows fix an order of checks. A webview2 file with only a url lacks both sha256 and
  // size, and sha256 is named. The last row has an unsupported format and a broken java record,
  // and the record is reported first. 4294967296 and 18446744073709551616 are each one more than
  // their field can hold. Duplicates have to be noticed while reading, since a finished nlohmann
  // object keeps one value per name.
  const Case cases[] = {
      {R"({})", R"(manifest: missing member "format")"},
      {R"({"format":2})", "manifest format 2 is not supported"},
      {R"({"format":0,"anything":true})", "manifest format 0 is not supported"},
      {R"({"format":"1"})", "manifest: format: expected an unsigned 32-bit integer"},
      {R"({"format":1.0})", "manifest: format: expected an unsigned 32-bit integer"},
      {R"({"format":-1})", "manifest: format: expected an unsigned 32-bit integer"},
      {R"({"format":4294967296})", "manifest: format: expected an unsigned 32-bit integer"},
      {R"({"format":null})", "manifest: format: expected an unsigned 32-bit integer"},
      {R"({"format":1,"format":1})", R"(manifest: duplicate member "format")"},
      {R"([{"format":1}])", "manifest: expected an object"},
      {R"({"format":1,"issued":5})", "manifest: issued: expected a string"},
      {R"({"format":1,"launcherUrl":["x"]})", "manifest: launcherUrl: expected a string"},
      {R"({"format":1,"shell":"0.5.5"})", "manifest: shell: expected an object"},
      {R"({"format":1,"shell":{"version":"1"}})", R"(manifest: missing member "files" in shell)"},
      {R"({"format":1,"java":{"version":"21","files":{}}})", R"(manifest: missing member "minMajor" in java)"},
      {R"({"format":1,"java":{"version":"21","minMajor":21,"minMajor":17,"files":{}}})",
       R"(manifest: duplicate member "minMajor" in java)"},
      {R"({"format":1,"webview2":{"files":{"windows-x86_64":{"url":"a"}}}})",
       R"(manifest: missing member "sha256" in webview2.files.windows-x86_64)"},
      {R"({"format":1,"shell":{"version":"1","files":{"linux-x86_64":{"url":"a","sha256":"b","size":1},"linux-x86_64":{"url":"c","sha256":"d","size":2}}}})",
       R"(manifest: duplicate member "linux-x86_64" in shell.files)"},
      {R"({"format":1,"launcher":{"url":"a","sha256":"b","size":1,"size":2}})",
       R"(manifest: duplicate member "size" in launcher)"},
      {R"({"format":1,"launcher":{"url":"a","sha256":"b","size":-5}})",
       "manifest: launcher.size: expected an unsigned 64-bit integer"},
      {R"({"format":1,"launcher":{"url":"a","sha256":"b","size":18446744073709551616}})",
       "manifest: launcher.size: expected an unsigned 64-bit integer"},
      {R"({"format":1,"launcher":{"url":"a","sha256":null,"size":1}})", "manifest: launcher.sha256: expected a string"},
      {R"({"format":1,"ui":{"version":"7","requiresShell":"0.5","file":{"url":"u","sha256":"s","size":1,"args":["a",1]}}})",
       "manifest: ui.file.args[]: expected a string"},
      {R"({"format":2,"java":{}})", R"(manifest: missing member "version" in java)"},
  };
  for (const auto& c : cases) {
    auto m = manifest_parse(c.text);
    ASSERT_FALSE(m) << c.text;
    EXPECT_EQ(m.error(), c.error) << c.text;
  }
}

TEST(ManifestParse, SyntaxErrorsCarryTheReadersText) {
  // A trailing comma, a second document behind the first, no text at all, and a byte that is not
  // UTF-8.
  for (std::string_view text : {R"({"format":1,})", R"({"format":1} {})", "", "\xff"}) {
    auto m = manifest_parse(text);
    ASSERT_FALSE(m) << text;
    EXPECT_TRUE(m.error().starts_with("manifest: ")) << m.error();
    EXPECT_NE(m.error().find("parse error"), std::string::npos) << m.error();
    // nlohmann puts a bracketed exception id in front of its messages. That part must be cut off
    // while the readable "parse error" text stays.
    EXPECT_EQ(m.error().find("[json.exception"), std::string::npos) << m.error();
  }
}

// ---- fetching and keeping -------------------------------------------------------------------

class ManifestChannel : public ::testing::Test {
 protected:
  // Serves bytes at /ch/manifest.json with their signature beside them.
  void publish(const std::string& body, const std::string& sig_suffix = "\n") {
    // Replaces both files together. Tests that need a mismatched pair serve one of the two paths
    // themselves afterwards.
    server.serve("/ch/manifest.json", test::ok_body(body));
    server.serve("/ch/manifest.json.sig", test::ok_body(keys.sign_hex(body) + sig_suffix));
  }
  ChannelAccess access() {
    // The callback captures this, so the returned value must not outlive the fixture. It copies
    // each line, because the view is only sure to be valid during the call.
    return ChannelAccess{url, keys.public_hex(), [this](std::string_view line) { log.emplace_back(line); }};
  }

  LoopbackHttpServer server;
  TestKeyPair keys;
  // Initialised from server, so it has to stay declared after it.
  std::string url = server.url("/ch/manifest.json");
  std::vector<std::string> log;
};

TEST_F(ManifestChannel, FetchVerifiesAndKeepsTheAddress) {
  publish(R"({"format":1,"launcher":{"url":"jar/Launcher.jar","sha256":"00","size":1}})");
  auto m = manifest_fetch(url, keys.public_hex());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->url, url);
  ASSERT_TRUE(m->launcher);

  // The served bytes are unchanged and still carry a good signature, only not one made by this
  // key.
  TestKeyPair stranger;
  auto refused = manifest_fetch(url, stranger.public_hex());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kInvalid);
}

TEST_F(ManifestChannel, ChecksTheSignatureBeforeReadingTheJson) {
  // Signed garbage reads as a parse error; unsigned valid JSON never gets that far.
  publish("not json");
  EXPECT_TRUE(manifest_fetch(url, keys.public_hex()).error().starts_with("manifest: "));
  // The JSON served next is valid, so getting the signature error shows that the signature is
  // judged first.
  server.serve("/ch/manifest.json.sig", test::ok_body(keys.sign_hex("other bytes")));
  server.serve("/ch/manifest.json", test::ok_body(R"({"format":1})"));
  EXPECT_EQ(manifest_fetch(url, keys.public_hex()).error(), kInvalid);
  // With a matching signature the same path gets through to the parser, and its own error text
  // reaches the caller.
  server.serve("/ch/manifest.json", test::ok_body(R"({"format":2})"));
  server.serve("/ch/manifest.json.sig", test::ok_body(keys.sign_hex(R"({"format":2})")));
  EXPECT_EQ(manifest_fetch(url, keys.public_hex()).error(), "manifest format 2 is not supported");
}

TEST_F(ManifestChannel, SizeLimits) {
  const std::string head = R"({"format":1,"pad":")";
  const std::string tail = "\"}";
  // The filler sits in an unknown member, which the parser ignores, so a file of exactly the limit
  // is accepted as a whole. Head and tail take 19 + 2 bytes and the x characters fill the rest.
  std::string exact = head + std::string(kManifestMaxBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), kManifestMaxBytes);
  // The signature file may be padded with white space up to 1,024 bytes.
  std::string sig = keys.sign_hex(exact);
  server.serve("/ch/manifest.json", test::ok_body(exact));
  // The signature is 128 hex digits, so 896 spaces bring it to 1,024 bytes.
  server.serve("/ch/manifest.json.sig", test::ok_body(sig + std::string(kSignatureMaxBytes - sig.size(), ' ')));
  auto ok = manifest_fetch(url, keys.public_hex());
  EXPECT_TRUE(ok) << ok.error();

  // One space more is refused although trimming would remove it: the limit counts the bytes
  // received, before the text is looked at.
  server.serve("/ch/manifest.json.sig", test::ok_body(sig + std::string(kSignatureMaxBytes + 1 - sig.size(), ' ')));
  EXPECT_EQ(manifest_fetch(url, keys.public_hex()).error(), url + ".sig: too large");

  std::string over = head + std::string(kManifestMaxBytes + 1 - head.size() - tail.size(), 'x') + tail;
  // Signed correctly, so that size is the only possible reason for the refusal.
  publish(over);
  EXPECT_EQ(manifest_fetch(url, keys.public_hex()).error(), url + ": too large");
  // The same without a Content-Length: counted as it arrives.
  CannedResponse unannounced = test::ok_body(over);
  unannounced.no_length = true;
  server.serve("/ch/manifest.json", unannounced);
  EXPECT_EQ(manifest_fetch(url, keys.public_hex()).error(), url + ": too large");
}

TEST_F(ManifestChannel, TransportFailuresNameTheAddress) {
  // Nothing has been published yet. With both files missing, the manifest's address is the one
  // reported.
  EXPECT_EQ(manifest_fetch(url, keys.public_hex()).error(), url + ": HTTP 404");
  server.serve("/ch/manifest.json", test::ok_body(R"({"format":1})"));
  EXPECT_EQ(manifest_fetch(url, keys.public_hex()).error(), url + ".sig: HTTP 404");

  std::string closed_url;
  {
    // The inner scope destroys this server before the fetch, which leaves an address where nothing
    // is expected to answer.
    LoopbackHttpServer gone;
    closed_url = gone.url("/m.json");
  }
  auto refused = manifest_fetch(closed_url, keys.public_hex());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(closed_url + ": ")) << refused.error();
  // The 2 stands for the colon and space, so some reason must follow them.
  EXPECT_GT(refused.error().size(), closed_url.size() + 2);

  auto empty = manifest_fetch("", keys.public_hex());  // an empty "channelUrl" fails at the fetch
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with(": ")) << empty.error();
}

TEST_F(ManifestChannel, CachedFetchesOnceAndLogs) {
  HeldManifest held;
  auto failed = manifest_cached(held, access());
  ASSERT_FALSE(failed);
  ASSERT_EQ(log.size(), 1u);
  // The address appears twice: once from the log line's own prefix and once from the fetch error
  // it carries.
  EXPECT_EQ(log[0], "channel " + url + ": " + url + ": HTTP 404");
  // A failure leaves nothing held, so the next call goes to the server again and can succeed.
  EXPECT_FALSE(held.get());

  publish(R"({"format":1,"shell":{"version":"0.5.5","files":{}}})");
  auto first = manifest_cached(held, access());
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "channel: shell 0.5.5, Java -");
  // Counted after the first success and compared after the second call, to show that a held
  // manifest is returned without any request.
  auto hits = server.hits("/ch/manifest.json");

  // The new publication has java and no shell, so the content of the answer tells which of the two
  // was returned.
  publish(R"({"format":1,"java":{"version":"21","minMajor":21,"files":{}}})");
  auto second = manifest_cached(held, access());
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->shell);  // still the held one
  EXPECT_EQ(server.hits("/ch/manifest.json"), hits);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ManifestChannel, RefreshReplacesAndReportsRepublishing) {
  HeldManifest held;
  publish(R"({"format":1})");
  ASSERT_TRUE(manifest_refresh(held, access()));
  // The dash stands in for a missing "issued".
  EXPECT_EQ(log, (std::vector<std::string>{"channel republished (-)"}));  // nothing was held

  ASSERT_TRUE(manifest_refresh(held, access()));  // both without "issued": the same publication
  EXPECT_EQ(log.size(), 1u);

  // Going from no "issued" to "b" counts as a new publication. Refreshing once more with the same
  // "b" logs nothing.
  publish(R"({"format":1,"issued":"b","java":{"version":"21","minMajor":21,"files":{}}})");
  ASSERT_TRUE(manifest_refresh(held, access()));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "channel republished (b)");
  ASSERT_TRUE(manifest_refresh(held, access()));
  EXPECT_EQ(log.size(), 2u);

  // The refresh must report its error and still leave the earlier manifest in place, so a server
  // failure does not take away what was held.
  server.serve("/ch/manifest.json", test::status_only(500));
  auto failed = manifest_refresh(held, access());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), url + ": HTTP 500");
  EXPECT_EQ(log.size(), 2u);  // no line for a failed refresh
  auto kept = held.get();
  ASSERT_TRUE(kept && kept->java);
  EXPECT_EQ(kept->issued, "b");
  EXPECT_EQ(kept->url, url);
}

// ---- the address ----------------------------------------------------------------------------

class ManifestChannelUrl : public ::testing::Test {
 protected:
  ManifestChannelUrl() {
    std::random_device rd;
    // Two random numbers in the name keep test processes that run side by side out of each other's
    // directory.
    dir = fs::temp_directory_path() / ("hv-chan-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
  }
  ~ManifestChannelUrl() override {
    std::error_code ec;
    // The overload with an error code does not throw, which matters in a destructor: a failed
    // clean-up is ignored.
    fs::remove_all(dir, ec);
  }
  // Opening truncates, so each call replaces the former config. The temporary stream is closed at
  // the end of the statement, so the text is written out before the next read.
  void config(const std::string& text) { std::ofstream(dir / "hv-shell.json", std::ios::binary) << text; }
  fs::path dir;
};

// The environment value wins over the config file, and the config file over the built-in address.
// A null, empty or non-UTF-8 environment value counts as not set.
TEST_F(ManifestChannelUrl, ChoiceOrder) {
  const std::string builtin(kDefaultChannelUrl);
  EXPECT_EQ(channel_url_from(nullptr, dir), builtin);
  EXPECT_TRUE(builtin.starts_with("http://") && builtin.ends_with(":9276/hvshell/manifest.json"));

  config(R"({"channelUrl":"http://cfg/m.json","launcherUrl":"http://cfg/L.jar","other":1})");
  EXPECT_EQ(channel_url_from(nullptr, dir), "http://cfg/m.json");
  EXPECT_EQ(channel_url_from("", dir), "http://cfg/m.json");
  EXPECT_EQ(channel_url_from("\xff\xfe", dir), "http://cfg/m.json");
  EXPECT_EQ(channel_url_from("http://env/m.json", dir), "http://env/m.json");
  EXPECT_EQ(shell_config_read(dir).launcher_url, "http://cfg/L.jar");

  // Unlike an empty environment value, an empty one in the config does count as a choice and does
  // not fall back to the built-in address.
  config(R"({"channelUrl":""})");  // used as written; the fetch then fails
  EXPECT_EQ(channel_url_from(nullptr, dir), "");

  // A wrong type, a root that is not an object, broken JSON and bad UTF-8 all act like a missing
  // setting, so a damaged config still yields the built-in address.
  for (const char* absent : {R"({"channelUrl":5})", R"(["channelUrl"])", "{not json", "\"\xff\""}) {
    config(absent);
    EXPECT_EQ(channel_url_from(nullptr, dir), builtin) << absent;
  }
}

}  // namespace
}  // namespace hv
