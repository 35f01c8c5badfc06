// hv-channel as tests and the demo use it: key pairs and signatures that libsodium and the
// shell's manifest reader accept, manifests whose sizes and digests match the files, and the
// loopback server with its switchable faults.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "channel/manifest.hpp"
#include "channel/ui_package.hpp"
#include "common/hex.hpp"
#include "common/json.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "harness.hpp"
#include "platform/socket.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// Each call starts a fresh process, so nothing carries over between two runs except the files they
// write. The tests read the exit code, standard output and standard error from the result.
RunResult run_tool(const std::vector<std::string>& args) {
  ShellProcess p(channel_tool().string(), args, {});
  return p.result(20s);
}

// Missing parent folders are made first, because an output stream does not create them. The stream
// is a temporary, so the file is flushed and closed before the function returns, and a tool
// started next reads all of it. An existing file is replaced.
void write_bytes(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The standard fixes the output of mt19937 for a given seed, so the same arguments give the same
// bytes in every run and a failure can be repeated.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// Uses the shell's own hash, so comparing with it shows that the tool and the shell agree. The two
// digests written out in the manifest test are the check that does not depend on this function.
std::string sha256_hex(std::string_view bytes) {
  auto d = hv::sha256(bytes);
  return hv::hex_lower(std::string_view(reinterpret_cast<const char*>(d->data()), d->size()));
}

// An empty string passes, so callers check the length as well: 64 digits for a public key, 128 for
// a signature.
bool is_lower_hex(std::string_view s) {
  return s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Asks libsodium directly, apart from the shell's manifest_signature_check, so the two can be
// tested against each other. Malformed hex counts as not verified, like a wrong signature.
bool verifies(std::string_view sig_hex, std::string_view message, std::string_view pk_hex) {
  auto sig = hv::hex_decode(sig_hex);
  auto pk = hv::hex_decode(pk_hex);
  // The lengths must be checked before the call below: it gets bare pointers and reads a fixed
  // number of bytes from the signature and the key.
  if (!sig || !pk || sig->size() != crypto_sign_BYTES || pk->size() != crypto_sign_PUBLICKEYBYTES)
    return false;
  return crypto_sign_verify_detached(sig->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), pk->data()) == 0;
}

// One raw HTTP exchange, as the server put it on the wire.
struct Reply {
  // Stays 0 when the connection fails or the header never ends, so it matches no status a test
  // expects.
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower case
  std::string body;
  // Runs from before the connection is made until the last read, so pauses within the body are
  // counted.
  std::chrono::milliseconds took{0};
};

// Speaks HTTP over a bare socket, because a client library could tidy up what the tests need to
// see. The target goes out as written, "/../secret.txt" included, redirects are not followed, and
// a body shorter than its Content-Length is returned as it came.
Reply http(std::uint16_t port, const std::string& target, const std::string& method = "GET") {
  auto start = std::chrono::steady_clock::now();
  auto conn = hv::TcpStream::connect_loopback(port, 5s);
  EXPECT_TRUE(conn) << conn.error();
  if (!conn) return {};
  (void)conn->set_read_timeout(10s);
  // The read loop below stops at the end of the stream, not after Content-Length bytes, so the
  // server is asked to close the connection after its reply.
  EXPECT_TRUE(conn->write_all(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  std::string raw;
  char buf[65536];
  for (;;) {
    auto n = conn->read_some(buf);
    // A read error, such as the 10 second timeout, ends the loop just as a closed connection does.
    // What arrived until then is kept and parsed.
    if (!n || *n == 0) break;
    raw.append(buf, *n);
  }
  Reply r;
  r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  auto end = raw.find("\r\n\r\n");
  EXPECT_NE(end, std::string::npos) << raw.substr(0, 200);
  // The EXPECT above does not leave the function, so this return keeps the parsing below from
  // working with a position that was not found.
  if (end == std::string::npos) return r;
  std::istringstream head(raw.substr(0, end));
  std::string line;
  std::getline(head, line);
  // In "HTTP/1.1 200 OK" the first space is at index 8, so the three characters from index 9 give
  // 200.
  r.status = std::stoi(line.substr(line.find(' ') + 1, 3));
  while (std::getline(head, line)) {
    // getline splits at the line feed only, so the carriage return of each header line is still
    // there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    // Header names are case-insensitive, so they are stored in lower case and the tests look them
    // up that way. The cast to unsigned char is needed because tolower is undefined for negative
    // values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header sent twice keeps its last value.
    r.headers[name] = std::string(hv::trim(line.substr(colon + 1)));
  }
  r.body = raw.substr(end + 4);
  return r;
}

// A channel folder served by `hv-channel serve`, with a fault file the test rewrites.
class ChannelServer {
 public:
  // The folder is filled before the server starts. Port 0 lets the system pick a free port, so
  // tests can run side by side, and the server reports its choice through the port file.
  ChannelServer() {
    write_bytes(dir() / "blob.bin", blob());
    write_bytes(dir() / "sub" / "a b.txt", "spaced name\n");
    write_bytes(dir() / "manifest.json", "{\"format\":1}\n");
    // Only has the length of a signature. Tests that fetch a verified manifest have the tool write
    // a real one over it.
    write_bytes(dir() / "manifest.json.sig", std::string(128, 'a'));
    // Lies beside the channel folder, not in it: the requests that try to climb out of the folder
    // aim at this file.
    write_bytes(tmp_.path() / "secret.txt", "outside the channel\n");
    proc_.emplace(channel_tool().string(),
                  std::vector<std::string>{"serve", dir().string(), "--port", "0", "--port-file",
                                           (tmp_.path() / "port").string(), "--faults", faults().string(),
                                           "--log", log().string()},
                  std::map<std::string, std::string>{});
    // Waiting for the line end, not just for the file, makes sure the whole number has been
    // written before it is parsed.
    EXPECT_TRUE(wait_for_text(tmp_.path() / "port", "\n", 10s)) << "the server wrote no port file";
    port_ = static_cast<std::uint16_t>(std::stoi(read_file(tmp_.path() / "port")));
  }

  // Made once and shared, so the bytes a test compares with are those the constructor wrote to
  // blob.bin.
  static const std::string& blob() {
    static const std::string b = random_bytes(5000, 7);
    return b;
  }
  fs::path dir() const { return tmp_.path() / "channel"; }
  fs::path faults() const { return tmp_.path() / "faults.json"; }
  fs::path log() const { return tmp_.path() / "requests.log"; }
  std::uint16_t port() const { return port_; }
  Reply get(const std::string& target, const std::string& method = "GET") const {
    return http(port_, target, method);
  }
  // Replaced in one step, as a test switching faults under a running server should.
  void set_faults(const std::string& text) const {
    // The new text is written under another name in the same folder, so that the rename stays
    // within one file system. A request that comes in meanwhile finds the old text or the new one,
    // not half of it.
    write_bytes(tmp_.path() / "faults.tmp", text);
    fs::rename(tmp_.path() / "faults.tmp", faults());
  }

 private:
  // Declared before the process, so it is destroyed after it: the folder outlives the process
  // object that serves from it.
  TempDir tmp_;
  // Optional because the process can only be started in the constructor's body, once the files are
  // there.
  std::optional<ShellProcess> proc_;
  std::uint16_t port_ = 0;
};

}  // namespace

TEST(ChannelTool, KeygenAndSignGiveASignatureOverTheExactBytes) {
  // sodium_init returns 1 when the library is already initialised, which is fine here; only a
  // negative value is a failure.
  ASSERT_GE(sodium_init(), 0);
  TempDir tmp;
  fs::path sk = tmp.path() / "channel.key", pk = tmp.path() / "channel.pub", m = tmp.path() / "manifest.json";
  auto r = run_tool({"keygen", sk.string(), pk.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string pk_hex(hv::trim(read_file(pk)));
  EXPECT_EQ(pk_hex.size(), 64u);
  EXPECT_TRUE(is_lower_hex(pk_hex)) << pk_hex;
  EXPECT_EQ(r.out, pk_hex + "\n");
  // The secret key must be readable and writable by its owner and by nobody else, so the whole set
  // of permission bits is compared.
  EXPECT_EQ(fs::status(sk).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Line ends, trailing white space and bytes that are not UTF-8 are all part of what is signed.
  const std::string bytes = "{\"format\": 1}\r\n\xff \n";
  write_bytes(m, bytes);
  r = run_tool({"sign", sk.string(), m.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string sig = read_file(tmp.path() / "manifest.json.sig");
  // The text is not trimmed first, so this also shows that the signature file has no line end
  // after its 128 digits.
  EXPECT_EQ(sig.size(), 128u);
  EXPECT_TRUE(is_lower_hex(sig)) << sig;
  EXPECT_TRUE(verifies(sig, bytes, pk_hex));
  EXPECT_TRUE(hv::manifest_signature_check(bytes, sig, pk_hex)) << "the shell's own check refuses it";

  // Each variant is a single edit of the signed text. The last byte, a line feed, becomes a
  // carriage return in one of them, so a signer that normalised line ends would be caught.
  const std::vector<std::pair<const char*, std::string>> changed = {
      {"first byte", "[" + bytes.substr(1)},
      {"last byte", bytes.substr(0, bytes.size() - 1) + "\r"},
      {"one more byte", bytes + "\n"},
      {"one byte less", bytes.substr(0, bytes.size() - 1)},
  };
  for (const auto& [what, other] : changed) EXPECT_FALSE(verifies(sig, other, pk_hex)) << what;

  // A key pair is not reused across runs, and a damaged secret key file signs nothing.
  auto again = run_tool({"keygen", (tmp.path() / "k2").string(), (tmp.path() / "p2").string()});
  ASSERT_EQ(again.code, 0);
  EXPECT_NE(again.out, r.out);
  std::string sk_text = read_file(sk);
  // Whatever the digit was, it changes: a 0 becomes 1 and anything else becomes 0.
  sk_text[100] = sk_text[100] == '0' ? '1' : '0';
  write_bytes(sk, sk_text);
  EXPECT_NE(run_tool({"sign", sk.string(), m.string()}).code, 0);
}

TEST(ChannelTool, ManifestHasTheFilesSizesAndDigests) {
  TempDir tmp;
  fs::path ch = tmp.path() / "ch";
  // The set covers a name in a subfolder, a name with a space, an empty file and sizes from a few
  // bytes to 200,000. The short fixed contents have digests that can be written out below.
  const std::map<std::string, std::string> files = {
      {"java/jre-17.tar.gz", "abc"},
      {"Launcher.jar", random_bytes(200'000, 1)},
      {"ui 0.6.tar.gz", ""},
      {"halvoren", random_bytes(65'537, 2)},  // one byte past a read buffer
      {"webview2-setup", random_bytes(10, 3)},
  };
  for (const auto& [name, bytes] : files) write_bytes(ch / name, bytes);
  // Shared by both runs below, so they differ only in the options added in front. The repeated
  // --webview2-arg must collect its values in the order given.
  const std::vector<std::string> common = {
      "--shell", "halvoren", "--shell-version", "0.5.4.25",
      "--java", "java/jre-17.tar.gz", "--java-version", "17.0.9", "--java-min-major", "17",
      "--webview2", "webview2-setup", "--webview2-arg", "/silent", "--webview2-arg", "/install",
      "--launcher", (ch / "Launcher.jar").string(), "--launcher-url", "live/Launcher.jar",
      "--ui", "ui 0.6.tar.gz", "--ui-version", "0.6.0", "--ui-requires-shell", "0.5.4",
      "--issued", "2024-05-01T10:00"};
  // Takes the head by value and appends the common options to that copy, so the subcommand and
  // folder come first, as the tool is called elsewhere.
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), common.begin(), common.end());
    return head;
  };
  auto r = run_tool(with({"manifest", ch.string()}));
  ASSERT_EQ(r.code, 0) << r.err;
  std::string text = read_file(ch / "manifest.json");

  // The shell's reader takes it as it is.
  auto parsed = hv::manifest_parse(text);
  ASSERT_TRUE(parsed) << parsed.error() << "\n" << text;
  ASSERT_TRUE(parsed->java && parsed->shell && parsed->webview2 && parsed->launcher && parsed->ui);
  EXPECT_EQ(parsed->java->min_major, 17u);
  EXPECT_EQ(parsed->java->version, "17.0.9");
  EXPECT_EQ(parsed->shell->version, "0.5.4.25");
  EXPECT_EQ(parsed->launcher_url, "live/Launcher.jar");
  EXPECT_EQ(parsed->ui->version, "0.6.0");
  EXPECT_EQ(parsed->ui->requires_shell, "0.5.4");
  EXPECT_EQ(parsed->issued, "2024-05-01T10:00");
  ASSERT_TRUE(hv::platform_file(parsed->webview2->files));
  EXPECT_EQ(hv::platform_file(parsed->webview2->files)->args, (std::vector<std::string>{"/silent", "/install"}));
  EXPECT_TRUE(hv::platform_file(parsed->java->files)->args.empty());

  // Members in the order the format declares them.
  auto doc = hv::ordered_json::parse(text);
  // ordered_json keeps members as they stand in the text; the plain json type would sort them and
  // hide the order.
  std::vector<std::string> order;
  for (const auto& [k, v] : doc.items()) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{"format", "shell", "java", "webview2", "launcher", "launcherUrl", "ui", "issued"}));
  EXPECT_EQ(doc["format"], 1);

  struct Ref {
    // Points into `parsed`, which must stay alive and unchanged while the list is used.
    const hv::FileRef* ref;
    std::string file;
    std::string url;
    std::string digest;  // known values where the content is fixed
  };
  // The expected address is the path relative to the channel folder: the slash stays, a space
  // becomes %20, and the launcher, given by its full path, comes out as "Launcher.jar".
  const std::vector<Ref> refs = {
      {hv::platform_file(parsed->java->files), "java/jre-17.tar.gz", "java/jre-17.tar.gz",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {&parsed->ui->file, "ui 0.6.tar.gz", "ui%200.6.tar.gz",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {&*parsed->launcher, "Launcher.jar", "Launcher.jar", sha256_hex(files.at("Launcher.jar"))},
      {hv::platform_file(parsed->shell->files), "halvoren", "halvoren", sha256_hex(files.at("halvoren"))},
      {hv::platform_file(parsed->webview2->files), "webview2-setup", "webview2-setup",
       sha256_hex(files.at("webview2-setup"))},
  };
  for (const auto& ref : refs) {
    // platform_file gives a null pointer when no entry fits this platform, so this has to stop the
    // test before the pointer is used.
    ASSERT_TRUE(ref.ref) << ref.file;
    EXPECT_EQ(ref.ref->size, files.at(ref.file).size()) << ref.file;
    EXPECT_EQ(ref.ref->sha256, ref.digest) << ref.file;
    EXPECT_EQ(ref.ref->url, ref.url) << ref.file;
  }

  // With a base address every file address is absolute; the platform key can be changed.
  fs::path other = tmp.path() / "other.json";
  // The base address ends in a slash and the encoded relative path is appended to it. --out sends
  // the result to another file, leaving the first manifest alone.
  r = run_tool(with({"manifest", ch.string(), "--out", other.string(), "--base-url", "http://127.0.0.1:9/c/",
                     "--platform", "windows-x86_64", "--format", "2"}));
  ASSERT_EQ(r.code, 0) << r.err;
  auto doc2 = hv::json::parse(read_file(other));
  EXPECT_EQ(doc2["format"], 2);
  EXPECT_EQ(doc2["java"]["files"]["windows-x86_64"]["url"], "http://127.0.0.1:9/c/java/jre-17.tar.gz");
  EXPECT_EQ(doc2["ui"]["file"]["url"], "http://127.0.0.1:9/c/ui%200.6.tar.gz");
  // The chosen platform key replaces the default one; it is not added beside it.
  EXPECT_FALSE(doc2["java"]["files"].contains("linux-x86_64"));

  // Invocations that would give a manifest the channel cannot serve or the shell cannot read.
  write_bytes(tmp.path() / "outside.jar", "x");
  // 4294967296 is 2^32, one more than an unsigned 32-bit number holds. --launcher may be given
  // only once, unlike --webview2-arg.
  const std::vector<std::vector<std::string>> bad = {
      {"--java", "java/jre-17.tar.gz", "--java-version", "17"},  // no minMajor
      {"--java-version", "17"},                                    // no file
      {"--ui", "ui 0.6.tar.gz", "--ui-version", "0.6.0"},          // no requiresShell
      {"--launcher", "../outside.jar"},
      {"--launcher", "missing.jar"},
      {"--format", "4294967296"},
      {"--launcher", "Launcher.jar", "--launcher", "halvoren"},
  };
  // All the cases share this path, so a refused run must leave no file behind, not even a partial
  // one.
  fs::path none = tmp.path() / "none.json";
  for (const auto& extra : bad) {
    std::vector<std::string> args = {"manifest", ch.string(), "--out", none.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_NE(run_tool(args).code, 0) << extra[0];
    EXPECT_FALSE(fs::exists(none)) << extra[0];
  }
}

TEST(ChannelServe, ServesTheFolderExactlyAndLogsEachRequest) {
  ChannelServer srv;
  Reply r = srv.get("/blob.bin");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], "5000");
  EXPECT_EQ(r.headers["connection"], "close");
  EXPECT_TRUE(r.body == ChannelServer::blob());

  // A HEAD reply announces the length the body would have, but sends none.
  r = srv.get("/blob.bin", "HEAD");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], "5000");
  EXPECT_EQ(r.body, "");

  // The path is percent-decoded before the file is looked up, and a query after it does not change
  // which file is served.
  EXPECT_EQ(srv.get("/sub/a%20b.txt").body, "spaced name\n");
  EXPECT_EQ(srv.get("/manifest.json?x=1").body, "{\"format\":1}\n");

  // A missing file, two folders, and two ways out of the channel, one with encoded slashes. The
  // last two lead to a file that exists, so their 404 comes from the refusal and not from an
  // absent file.
  for (const char* target : {"/missing.bin", "/sub", "/", "/../secret.txt", "/sub/..%2F..%2Fsecret.txt"}) {
    r = srv.get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << target;
  }
  EXPECT_EQ(srv.get("/blob.bin", "POST").status, 405);

  // Read once, right after the last reply, so the server has to log a request before it finishes
  // answering. The target is logged as it was sent, still with its query and dots.
  std::string log = read_file(srv.log());
  for (const char* line : {"GET /blob.bin HTTP/1.1\n", "HEAD /blob.bin HTTP/1.1\n", "GET /manifest.json?x=1 HTTP/1.1\n",
                           "GET /../secret.txt HTTP/1.1\n", "POST /blob.bin HTTP/1.1\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
}

TEST(ChannelServe, AppliesEachFault) {
  ChannelServer srv;
  const std::string& blob = ChannelServer::blob();
  const std::string manifest = "{\"format\":1}\n";
  struct Case {
    const char* name;
    std::string path;
    // The fault object alone; the loop puts the path around it. Empty means that the fault is set
    // on another path.
    std::string entry;
    int status;
    std::function<void(const Reply&)> check;
  };
  const std::vector<Case> cases = {
      {"extra bytes", "/blob.bin", R"({"fault":"extra","bytes":1})", 200,
       [&](const Reply& r) {
         EXPECT_EQ(r.headers.at("content-length"), "5001");
         ASSERT_EQ(r.body.size(), 5001u);
         EXPECT_TRUE(r.body.starts_with(blob));
       }},
      {"one byte flipped", "/blob.bin", R"({"fault":"flip","offset":10})", 200,
       [&](const Reply& r) {
         // The sizes must match before the loop indexes both strings. An ASSERT in a lambda leaves
         // only the lambda, so the remaining cases still run.
         ASSERT_EQ(r.body.size(), blob.size());
         for (std::size_t i = 0; i < blob.size(); ++i)
           EXPECT_EQ(r.body[i] != blob[i], i == 10) << "byte " << i;
       }},
      {"short body", "/blob.bin", R"({"fault":"short","send":1000})", 200,
       [&](const Reply& r) {
         // The header still promises the full 5000 bytes although only 1000 are sent, which is how
         // a broken transfer looks to a client.
         EXPECT_EQ(r.headers.at("content-length"), "5000");
         EXPECT_TRUE(r.body == blob.substr(0, 1000));
       }},
      {"slow body", "/blob.bin", R"({"fault":"slow","chunk":1000,"delay_ms":60})", 200,
       [&](const Reply& r) {
         EXPECT_TRUE(r.body == blob);
         // Four times 60 ms is 240 ms. Only a lower bound is checked, as a busy machine can take
         // longer.
         EXPECT_GE(r.took, 240ms);  // four pauses between five pieces
       }},
      {"status 404 for a file that exists", "/blob.bin", R"({"fault":"status"})", 404,
       [&](const Reply& r) { EXPECT_FALSE(r.body == blob); }},
      {"status 500", "/blob.bin", R"({"fault":"status","code":500})", 500,
       [&](const Reply& r) { EXPECT_FALSE(r.body == blob); }},
      {"oversize manifest", "/manifest.json", R"({"fault":"oversize"})", 200,
       [&](const Reply& r) {
         // One byte more than 1 MiB (1,048,576). Without a given size the padding depends on the
         // path: the signature below grows to 1025 bytes instead.
         EXPECT_EQ(r.headers.at("content-length"), "1048577");
         ASSERT_EQ(r.body.size(), 1'048'577u);
         EXPECT_TRUE(r.body.starts_with(manifest));
         EXPECT_EQ(hv::trim(r.body), hv::trim(manifest));  // padded with white space only
       }},
      {"oversize signature", "/manifest.json.sig", R"({"fault":"oversize"})", 200,
       [&](const Reply& r) { EXPECT_EQ(r.body.size(), 1'025u); }},
      {"padded to a given size", "/manifest.json", R"({"fault":"oversize","size":1048576})", 200,
       [&](const Reply& r) { EXPECT_EQ(r.body.size(), 1'048'576u); }},
      {"a fault elsewhere leaves this path alone", "/blob.bin", "", 200,
       [&](const Reply& r) { EXPECT_TRUE(r.body == blob); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Doubled braces are literal ones in fmt, so the first case becomes
    // {"/blob.bin":{"fault":"extra","bytes":1}}. The whole file is replaced each time, so no fault
    // carries over into the next case.
    srv.set_faults(c.entry.empty() ? R"({"/other.bin":{"fault":"status"}})"
                                  : fmt::format(R"({{"{}":{}}})", c.path, c.entry));
    Reply r = srv.get(c.path);
    EXPECT_EQ(r.status, c.status);
    c.check(r);
  }
}

TEST(ChannelServe, RedirectChains) {
  ChannelServer srv;
  const std::string origin = fmt::format("http://127.0.0.1:{}", srv.port());
  struct Case {
    const char* name;
    std::string entry;
    int hops;
    // Expected at the start of each Location that leads back to this server. It ends in a question
    // mark because the follow-up address is the same path with a query.
    std::string location_prefix;
    std::optional<std::string> last;  // the last Location, when it leaves the server
    int status = 302;
  };
  const std::vector<Case> cases = {
      {"relative", R"({"fault":"redirect","count":3})", 3, "/blob.bin?", std::nullopt},
      {"absolute", R"({"fault":"redirect","count":2,"mode":"absolute","status":307})", 2, origin + "/blob.bin?",
       std::nullopt, 307},
      {"six, one more than a client follows", R"({"fault":"redirect","count":6})", 6, "/blob.bin?", std::nullopt},
      {"to another scheme", R"({"fault":"redirect","count":2,"target":"ftp://127.0.0.1/blob.bin"})", 2,
       "/blob.bin?", "ftp://127.0.0.1/blob.bin"},
      {"to another host", R"({"fault":"redirect","count":1,"target":"http://localhost:1/x"})", 1, "",
       "http://localhost:1/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    srv.set_faults(R"({"/blob.bin":)" + c.entry + "}");
    std::string target = "/blob.bin";
    // The redirects are followed by hand, since http() returns each one as it is. Every hop can
    // then be checked for its status and its Location.
    for (int hop = 1; hop <= c.hops; ++hop) {
      Reply r = srv.get(target);
      ASSERT_EQ(r.status, c.status) << "hop " << hop;
      std::string location = r.headers["location"];
      if (hop == c.hops && c.last) {
        EXPECT_EQ(location, *c.last);
        // The chain has left the server, so the empty target skips the final request and the
        // foreign address is not contacted.
        target.clear();
        break;
      }
      ASSERT_TRUE(location.starts_with(c.location_prefix)) << location;
      // http() takes a path, so an absolute Location loses its origin first; a relative one is
      // used unchanged.
      target = location.starts_with(origin) ? location.substr(origin.size()) : location;
    }
    // After `count` redirects the file itself is served: with a count of 3, the fourth request
    // gets 200 and the full body.
    if (!target.empty()) {
      Reply end = srv.get(target);
      EXPECT_EQ(end.status, 200);
      EXPECT_TRUE(end.body == ChannelServer::blob());
    }
  }
}

TEST(ChannelServe, ReadsTheFaultFileAgainForEveryRequest) {
  ChannelServer srv;
  // Every call sends one new request, so the number of calls below is exactly what `times` counts.
  auto status = [&] { return srv.get("/blob.bin").status; };
  EXPECT_EQ(status(), 200);  // no fault file yet
  srv.set_faults(R"({"/blob.bin":{"fault":"status","code":503}})");
  EXPECT_EQ(status(), 503);
  EXPECT_EQ(status(), 503);
  srv.set_faults("{}");
  EXPECT_EQ(status(), 200);

  // `times` limits a fault to the first requests; a changed entry counts afresh.
  srv.set_faults(R"({"/blob.bin":{"fault":"status","code":503,"times":2}})");
  EXPECT_EQ(status(), 503);
  EXPECT_EQ(status(), 503);
  EXPECT_EQ(status(), 200);
  // The entry before this one was used up. Its changed text starts a new count, so the fault
  // applies once more and then ends.
  srv.set_faults(R"({"/blob.bin":{"fault":"status","code":502,"times":1}})");
  EXPECT_EQ(status(), 502);
  EXPECT_EQ(status(), 200);

  // A mistake in the fault file is loud, not silently ignored.
  for (const char* text : {"{not json", R"({"/blob.bin":{"fault":"nonesuch"}})",
                           R"({"/blob.bin":{"fault":"short","bytes":3}})"}) {
    // The last text names a known fault but gives it `bytes`, where `short` takes `send`, so an
    // unexpected member is refused too.
    srv.set_faults(text);
    EXPECT_EQ(status(), 500) << text;
  }
}

TEST(ChannelServe, TheShellFetchesWhatTheToolPublished) {
  ChannelServer srv;
  TempDir keys;
  fs::path sk = keys.path() / "k", pk = keys.path() / "p";
  ASSERT_EQ(run_tool({"keygen", sk.string(), pk.string()}).code, 0);
  std::string key(hv::trim(read_file(pk)));
  // Written into the folder of the running server, which picks it up without a restart. Signing
  // has to come after this step, because the signature covers the exact bytes of the manifest.
  auto r = run_tool({"manifest", srv.dir().string(), "--java", "blob.bin", "--java-version", "21.0.2",
                     "--java-min-major", "21", "--launcher-url", "Launcher.jar"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(run_tool({"sign", sk.string(), (srv.dir() / "manifest.json").string()}).code, 0);

  const std::string url = fmt::format("http://127.0.0.1:{}/manifest.json", srv.port());
  auto m = hv::manifest_fetch(url, key);
  ASSERT_TRUE(m) << m.error();
  ASSERT_TRUE(m->java);
  const hv::FileRef* jre = hv::platform_file(m->java->files);
  ASSERT_TRUE(jre);
  EXPECT_EQ(jre->size, ChannelServer::blob().size());
  EXPECT_EQ(jre->sha256, sha256_hex(ChannelServer::blob()));

  // A padded manifest would fail its signature as well, so the "too large" text shows that the
  // size limit is applied first. The signature file has its own limit, and the error names its
  // address.
  const std::vector<std::pair<std::string, std::string>> faults = {
      {R"({"/manifest.json":{"fault":"flip","offset":3}})", "manifest signature is not valid"},
      {R"({"/manifest.json.sig":{"fault":"flip","offset":0}})", "manifest signature is not valid"},
      {R"({"/manifest.json":{"fault":"oversize"}})", url + ": too large"},
      {R"({"/manifest.json.sig":{"fault":"oversize"}})", url + ".sig: too large"},
  };
  for (const auto& [entry, text] : faults) {
    srv.set_faults(entry);
    auto bad = hv::manifest_fetch(url, key);
    ASSERT_FALSE(bad) << entry;
    EXPECT_EQ(bad.error(), text) << entry;
  }
  // Through a chain of redirects the same bytes arrive and verify.
  srv.set_faults(R"({"/manifest.json":{"fault":"redirect","count":3}})");
  // Three redirects stay below the number at which a client gives up. The signature is fetched
  // without a redirect, since the fault is set on the manifest's path alone.
  EXPECT_TRUE(hv::manifest_fetch(url, key));
}

// publish adds an interface package packed from a folder and a shell build to a channel that
// already offers other files, and the shell installs the package from it.
TEST(ChannelTool, PublishOffersAPackageAndAShellBuild) {
  ChannelServer srv;
  TempDir work;
  fs::path sk = work.path() / "k", pk = work.path() / "p";
  ASSERT_EQ(run_tool({"keygen", sk.string(), pk.string()}).code, 0);
  std::string key(hv::trim(read_file(pk)));
  // Left unsigned on purpose of the next step: publish gets the secret key and signs the manifest
  // it updates. The launcher address is there to show that publish keeps what it was not asked to
  // change.
  ASSERT_EQ(run_tool({"manifest", srv.dir().string(), "--launcher-url", "Launcher.jar"}).code, 0);
  const fs::path page = work.path() / "page";
  write_bytes(page / "index.html", "<!doctype html><p>published</p>");
  write_bytes(page / "assets" / "app.js", "console.log(1)");
  write_bytes(work.path() / "halvoren-next", "#!/bin/sh\nexit 0\n");

  // The interface folder does not exist, so nothing can be packed and the tool exits with 1. The
  // same channel must still accept the proper publish that follows.
  auto bad = run_tool({"publish", srv.dir().string(), "--key", sk.string(), "--ui-dir", (work.path() / "none").string(),
                       "--ui-version", "9.1.0"});
  EXPECT_EQ(bad.code, 1);
  auto r = run_tool({"publish", srv.dir().string(), "--key", sk.string(), "--ui-dir", page.string(), "--ui-version",
                     "9.1.0", "--ui-requires-shell", "0.5.4", "--shell-build", (work.path() / "halvoren-next").string(),
                     "--shell-version", "0.5.4.9000"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The build was written as an ordinary file without the execute bit, so publish itself must set
  // it on the copy it stores.
  EXPECT_EQ(fs::status(srv.dir() / "shell" / "halvoren-0.5.4.9000").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);

  // The fetch succeeds only if publish signed the manifest again after changing it.
  auto m = hv::manifest_fetch(fmt::format("http://127.0.0.1:{}/manifest.json", srv.port()), key);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->launcher_url, "Launcher.jar");  // kept
  ASSERT_TRUE(m->shell);
  EXPECT_EQ(m->shell->version, "0.5.4.9000");
  ASSERT_TRUE(hv::platform_file(m->shell->files));
  EXPECT_EQ(hv::platform_file(m->shell->files)->sha256, sha256_hex("#!/bin/sh\nexit 0\n"));
  ASSERT_TRUE(m->ui);
  EXPECT_EQ(m->ui->version, "9.1.0");
  EXPECT_EQ(m->ui->requires_shell, "0.5.4");

  const fs::path data = work.path() / "data";
  std::vector<std::string> log;
  // The log must hold exactly this one line, so any further message about the package would fail
  // the test as well.
  hv::ui_package_apply(*m, data, std::nullopt, [&](std::string_view l) { log.emplace_back(l); });
  EXPECT_EQ(log, std::vector<std::string>{"interface 9.1.0 downloaded"});
  // The package is unpacked into a folder named after its version, with its subfolders kept.
  EXPECT_EQ(read_file(data / "ui" / "9.1.0" / "index.html"), "<!doctype html><p>published</p>");
  EXPECT_EQ(read_file(data / "ui" / "9.1.0" / "assets" / "app.js"), "console.log(1)");
}
