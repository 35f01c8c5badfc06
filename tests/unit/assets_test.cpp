// The embedded asset table (built by hv-assetgen from tests/fixtures/assets) and the serving
// logic of the hvapp:// scheme.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "shell/asset_serve.hpp"
#include "shell/assets.hpp"
#include "shell/inline_scripts.hpp"

namespace fs = std::filesystem;

namespace {

// The expected bytes are read from this folder while the test runs, but the table was generated at
// build time, so a changed fixture needs a rebuild before the two agree.
const fs::path kFixtureDir = fs::path(HV_FIXTURES) / "assets";

// The key's leading "/" is cut off because joining a path with an absolute one discards the left
// side: kFixtureDir / "/index.html" would be "/index.html". An empty key makes substr throw, and a
// missing file is reported but still returns an empty string.
std::string read_fixture(const std::string& key) {
  std::ifstream in(kFixtureDir / key.substr(1), std::ios::binary);
  EXPECT_TRUE(in) << key;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A SHA-256 digest is 32 bytes, which Base64 turns into 44 characters; with the 8 of 'sha256- and
// the closing quote each result has 53, the length ScriptHashesPerPage checks.
std::string csp_hash(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[128];
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

// The global list as the table must hold it: every .js file of the folder, in key order.
std::string expected_global_hashes() {
  std::vector<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(kFixtureDir))
    if (e.is_regular_file() && e.path().extension() == ".js")
      keys.push_back("/" + e.path().lexically_relative(kFixtureDir).generic_string());
  // Directory iteration has no fixed order, and the policy strings are compared whole, so the keys
  // are sorted by byte value first.
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : " ") + csp_hash(read_fixture(k));
  return out;
}

}  // namespace

// Equal counts, strictly rising keys and a successful lookup of each file together prove that the
// table holds exactly the folder's files, with none extra or doubled.
TEST(AssetTable, HoldsEveryFixtureFileSortedAndRoundTrips) {
  const hv::AssetTable& table = hv::embedded_assets();
  std::vector<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(kFixtureDir))
    if (e.is_regular_file()) keys.push_back("/" + e.path().lexically_relative(kFixtureDir).generic_string());
  ASSERT_EQ(table.entries.size(), keys.size());
  for (std::size_t i = 1; i < table.entries.size(); ++i)
    EXPECT_LT(table.entries[i - 1].key, table.entries[i].key);
  for (const auto& key : keys) {
    const hv::AssetEntry* entry = hv::asset_find(table, key);
    ASSERT_NE(entry, nullptr) << key;
    auto bytes = hv::asset_bytes(*entry);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, read_fixture(key)) << key;
  }
  // The binary and the non-ASCII name are really there (not merely equal counts).
  EXPECT_NE(hv::asset_find(table, "/assets/dot.png"), nullptr);
  EXPECT_NE(hv::asset_find(table, "/caf\xC3\xA9 menu.txt"), nullptr);
}

TEST(AssetTable, FindMatchesWholeKeysOnly) {
  const hv::AssetTable& table = hv::embedded_assets();
  // The absent keys include near misses: no leading slash, a cut or lengthened name, a folder,
  // another letter case. "/zzz" sorts after the present keys listed here and "/\x01" before them,
  // so a search running off either end would show.
  struct Case {
    std::string_view key;
    bool present;
  } cases[] = {
      {"/index.html", true},  {"/about.html", true},     {"/sub/index.html", true},
      {"/assets/app.js", true}, {"/assets/style.css", true},
      {"index.html", false},  {"/index.htm", false},     {"/index.html/", false},
      {"/", false},           {"", false},               {"/assets", false},
      {"/Assets/app.js", false}, {"/zzz", false},        {"/\x01", false},
  };
  for (const auto& c : cases) {
    const hv::AssetEntry* e = hv::asset_find(table, c.key);
    EXPECT_EQ(e != nullptr, c.present) << c.key;
    // Comparing the key as well catches a lookup that returns a neighbouring entry.
    if (e) {
      EXPECT_EQ(e->key, c.key);
    }
  }
  EXPECT_EQ(hv::asset_find(hv::AssetTable{}, "/index.html"), nullptr);
}

TEST(AssetTable, DamagedStreamsGiveErrors) {
  const hv::AssetEntry* good = hv::asset_find(hv::embedded_assets(), "/index.html");
  ASSERT_NE(good, nullptr);
  std::vector<unsigned char> trailing(good->data, good->data + good->size);
  trailing.push_back(0);
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x12, 0x34, 0x56, 0x78};
  // The fields are key, data, stored size and original size. The entries only point at their
  // bytes, so trailing must not grow after this. The two size cases keep the stream intact and
  // misstate the result by one byte in each direction, so the length produced has to be checked,
  // not only the stream.
  const hv::AssetEntry cases[] = {
      {"/garbage", garbage, sizeof garbage, 16},
      {"/truncated", good->data, good->size - 1, good->original_size},
      {"/empty", good->data, 0, good->original_size},
      {"/size-too-small", good->data, good->size, good->original_size - 1},
      {"/size-too-large", good->data, good->size, good->original_size + 1},
      {"/trailing", trailing.data(), trailing.size(), good->original_size},
  };
  for (const auto& entry : cases) {
    auto r = hv::asset_bytes(entry);
    ASSERT_FALSE(r) << entry.key;
    EXPECT_NE(r.error().find(std::string(entry.key)), std::string::npos) << r.error();
  }
}

TEST(AssetTable, ScriptHashesPerPage) {
  const hv::AssetTable& table = hv::embedded_assets();
  const std::string global = expected_global_hashes();
  ASSERT_EQ(table.script_hashes.size(), 2u);  // app.js, lib.js
  for (auto h : table.script_hashes) EXPECT_EQ(h.size(), 53u) << h;

  // Only script elements without src count; a commented-out one and one with data-src differ.
  const std::string inline_hashes = csp_hash("window.boot = 1;") + " " +
                                    csp_hash("import \"./assets/lib.js\";") + " " +
                                    csp_hash("let s = \"</p>\";");
  EXPECT_EQ(hv::script_src_hashes(table, "/index.html"), global);
  EXPECT_EQ(hv::script_src_hashes(table, "/sub/index.html"), global);
  // The global hashes come first, then the page's own, with a single space between them.
  EXPECT_EQ(hv::script_src_hashes(table, "/inline.html"), global + " " + inline_hashes);
  // A key that is not a page, is unknown or lacks its leading slash yields an empty string,
  // without even the global hashes.
  EXPECT_EQ(hv::script_src_hashes(table, "/assets/app.js"), "");
  EXPECT_EQ(hv::script_src_hashes(table, "/missing.html"), "");
  EXPECT_EQ(hv::script_src_hashes(table, "inline.html"), "");
}

TEST(InlineScripts, FindsTheTextsTheBrowserHashes) {
  using V = std::vector<std::string>;
  // Line ends are normalised before hashing: "\r\nh()\r\n\ri()" has two CRLF pairs and a lone CR
  // and becomes "\nh()\n\ni()". A src attribute in either letter case rules a script out, data-src
  // does not, and "</scripts>" inside the text does not end it. The NUL case gives its length
  // because a view of the bare literal would stop there.
  struct Case {
    std::string_view html;
    V scripts;
  } cases[] = {
      {"<script>a()</script><script src=x.js></script>", {"a()"}},
      {"<SCRIPT Type=module>b()</ScRiPt >", {"b()"}},
      {"<script data-src='y' srcdoc>c()</script>", {"c()"}},
      {"<script SRC = \"z.js\">ignored</script>", {}},
      {"<script title='a>b'>d()</script>", {"d()"}},
      {"<script>e('</p>'); f('</scripts>')</script>", {"e('</p>'); f('</scripts>')"}},
      {"<!-- <script>no()</script> --><script>g()</script>", {"g()"}},
      {"<scripts>no()</scripts><noscript>no()</noscript>", {}},
      {"<script></script>", {""}},
      {"<script>\r\nh()\r\n\ri()</script>", {"\nh()\n\ni()"}},  // newlines as the parser sees them
      {std::string_view("<script>j(\0)</script>", 22), {"j(\xEF\xBF\xBD)"}},
      {"<script>unclosed()", {"unclosed()"}},
      {"<script src", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hv::html_inline_scripts(c.html), c.scripts) << c.html;
}

TEST(AssetServe, FallbackChainOverTheTable) {
  hv::TableSource source(hv::embedded_assets());
  // The type follows the served key, not the request, so "/missing.js" gets index.html as
  // text/html with status 200. "/about/" loses its slash, misses as "/about" and is found as
  // "/about.html"; "/sub" goes one step further, to "/sub/index.html".
  struct Case {
    std::string_view request;
    std::string served;  // key whose bytes come back
    std::string_view type;
  } cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/about/", "/about.html", "text/html"},
      {"/about.html", "/about.html", "text/html"},
      {"/sub/", "/sub/index.html", "text/html"},
      {"/sub", "/sub/index.html", "text/html"},
      {"/missing.js", "/index.html", "text/html"},
      {"/assets/missing/deep/path", "/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets/lib.js", "/assets/lib.js", "text/javascript"},
      {"/assets/style.css", "/assets/style.css", "text/css"},
      {"/assets/dot.png", "/assets/dot.png", "image/png"},
      {"/assets/%61pp.js", "/assets/app.js", "text/javascript"},
      {"/assets%2Fapp.js", "/assets/app.js", "text/javascript"},
      {"/caf%C3%A9%20menu.txt", "/caf\xC3\xA9 menu.txt", "text/plain"},
      {"/caf%c3%a9%20menu.txt", "/caf\xC3\xA9 menu.txt", "text/plain"},
      {"/%FF", "/index.html", "text/html"},
      {"/assets/app.js%", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    hv::AssetResponse r = hv::asset_serve(source, c.request);
    EXPECT_EQ(r.status, 200) << c.request;
    EXPECT_EQ(r.body, read_fixture(c.served)) << c.request;
    EXPECT_EQ(r.content_type, c.type) << c.request;
  }
}

namespace {

// Records the keys asked for; answers from a map.
class FakeSource : public hv::AssetSource {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> hashes;
  std::vector<std::string> asked;
  std::vector<std::string> hashes_asked;

  std::optional<std::string> bytes(std::string_view key) override {
    // Recorded before the lookup, so misses appear in the list and the whole fallback order can be
    // checked.
    asked.emplace_back(key);
    auto it = files.find(std::string(key));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::string script_hashes(std::string_view key) override {
    hashes_asked.emplace_back(key);
    auto it = hashes.find(std::string(key));
    return it == hashes.end() ? "" : it->second;
  }
};

// An absent header and an empty one both give "". A repeated header fails the check, since a
// second policy header would otherwise pass unseen.
std::string header(const hv::AssetResponse& r, std::string_view name) {
  std::string out;
  int count = 0;
  for (const auto& [k, v] : r.headers)
    if (k == name) {
      out = v;
      ++count;
    }
  EXPECT_LE(count, 1) << name;
  return out;
}

}  // namespace

TEST(AssetServe, DecodesPathBeforeLookup) {
  // The first key asked for is the decoded path, before any fallback is tried. Malformed escapes
  // such as "%zz" stay as text. "/a%2F" has no literal slash at its end, so nothing is dropped and
  // decoding gives "/a/"; "/a//" loses one slash and gives the same.
  struct Case {
    std::string_view request;
    std::string first_key;
  } cases[] = {
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/a%E2%82", "/a\xEF\xBF\xBD"},                    // cut-short sequence: one replacement
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong "/"
      {"/%F0%9F%98%80x", "/\xF0\x9F\x98\x80x"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/a%20b", "/a b"},
      {"/100%", "/100%"},
      {"/%zz%4", "/%zz%4"},
      {"/a%2F", "/a/"},  // the trailing "/" is dropped before decoding
      {"/a//", "/a/"},
      {"noslash", "/noslash"},
  };
  for (const auto& c : cases) {
    FakeSource source;
    hv::AssetResponse r = hv::asset_serve(source, c.request);
    ASSERT_FALSE(source.asked.empty());
    EXPECT_EQ(source.asked.front(), c.first_key) << c.request;
  }
}

TEST(AssetServe, NothingToServeIs404) {
  FakeSource source;
  hv::AssetResponse r = hv::asset_serve(source, "/x");
  // The full list pins the fallback order: the path itself, with ".html", as a folder, then the
  // root page.
  EXPECT_EQ(source.asked, (std::vector<std::string>{"/x", "/x.html", "/x/index.html", "/index.html"}));
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(header(r, "Cache-Control"), "no-cache");
  EXPECT_EQ(header(r, "Content-Security-Policy"), "");
}

TEST(AssetServe, PolicyOnHtmlOnlyWithTheServedPagesHashes) {
  // Pins the length of the policy, so a change that alters it has to be made here too.
  EXPECT_EQ(hv::kContentSecurityPolicy.size(), 195u);
  FakeSource source;
  source.files = {{"/index.html", "<p>home"}, {"/plain.html", "<p>plain"}, {"/app.js", "1"}};
  source.hashes = {{"/index.html", "'sha256-A' 'sha256-B'"}};

  // Fallback to index.html: the hashes are index.html's, not the request's.
  hv::AssetResponse r = hv::asset_serve(source, "/nothing");
  EXPECT_EQ(source.hashes_asked, std::vector<std::string>{"/index.html"});
  // The hashes belong to script-src, so expecting them at the very end of the whole policy holds
  // only while script-src is the constant's last directive. Another directive added after it would
  // break this string and those in PolicyOverTheEmbeddedTable.
  EXPECT_EQ(header(r, "Content-Security-Policy"),
            std::string(hv::kContentSecurityPolicy) + " 'sha256-A' 'sha256-B'");
  EXPECT_EQ(header(r, "Cache-Control"), "no-cache");

  // No hashes are stored for "/plain.html", so the policy must come back unchanged, without a
  // trailing space.
  r = hv::asset_serve(source, "/plain");
  EXPECT_EQ(header(r, "Content-Security-Policy"), hv::kContentSecurityPolicy);

  r = hv::asset_serve(source, "/app.js");
  EXPECT_EQ(r.content_type, "text/javascript");
  EXPECT_EQ(header(r, "Content-Security-Policy"), "");
  EXPECT_EQ(header(r, "Cache-Control"), "no-cache");
}

TEST(AssetServe, PolicyOverTheEmbeddedTable) {
  hv::TableSource source(hv::embedded_assets());
  const std::string global = expected_global_hashes();
  hv::AssetResponse r = hv::asset_serve(source, "/inline");
  const std::string policy = header(r, "Content-Security-Policy");
  EXPECT_EQ(policy, std::string(hv::kContentSecurityPolicy) + " " + global + " " +
                        csp_hash("window.boot = 1;") + " " + csp_hash("import \"./assets/lib.js\";") +
                        " " + csp_hash("let s = \"</p>\";"));
  EXPECT_EQ(header(hv::asset_serve(source, "/"), "Content-Security-Policy"),
            std::string(hv::kContentSecurityPolicy) + " " + global);
}

TEST(AssetServe, CspHashesGoIntoScriptSrc) {
  EXPECT_EQ(hv::csp_with_hashes("script-src 'self'; img-src 'self'", "'h'"),
            "script-src 'self' 'h'; img-src 'self'");
  // "worker-script-src" contains the text "script-src" but is another directive, so matching has
  // to cover the whole name, and a new script-src is added at the end.
  EXPECT_EQ(hv::csp_with_hashes("default-src 'self'; worker-script-src x", "'h'"),
            "default-src 'self'; worker-script-src x; script-src 'h'");
  // With no hashes nothing is added, not even an empty script-src.
  EXPECT_EQ(hv::csp_with_hashes("default-src 'self'", ""), "default-src 'self'");
}

TEST(AssetServe, ContentTypes) {
  const std::string png("\x89PNG\r\n\x1a\n....", 12);
  // The name decides first, in either letter case, by its last extension: "/x.js.map" is JSON. The
  // bytes count only when the name settles nothing, as for "/page", where a byte order mark and
  // blanks may precede the tag. The dot in "/v1.2/noext" belongs to a folder and gives no
  // extension.
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string_view type;
  } cases[] = {
      {"/a/b.html", "", "text/html"},
      {"/x.HTM", "", "text/html"},
      {"/m.mjs", "", "text/javascript"},
      {"/APP.JS", "", "text/javascript"},
      {"/s.css", "", "text/css"},
      {"/d.json", "", "application/json"},
      {"/x.js.map", "", "application/json"},
      {"/f.woff2", "", "font/woff2"},
      {"/f.woff", "", "font/woff"},
      {"/f.ttf", "", "font/ttf"},
      {"/i.svg", "", "image/svg+xml"},
      {"/i.jpeg", "", "image/jpeg"},
      {"/i.webp", "", "image/webp"},
      {"/i.gif", "", "image/gif"},
      {"/i.ico", "", "image/x-icon"},
      {"/OFL.txt", "", "text/plain"},
      {"/w.wasm", "", "application/wasm"},
      {"/named.png", "not really", "image/png"},  // the name wins over the bytes
      {"/noext", png, "image/png"},
      {"/page", "\xEF\xBB\xBF\n  <!DOCTYPE HTML><p>", "text/html"},
      {"/page", "<html><p>", "text/html"},
      {"/page", "<htm", "application/octet-stream"},
      {"/x.bin", "\x01\x02", "application/octet-stream"},
      {"/v1.2/noext", "plain", "application/octet-stream"},
      {"/", "", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(hv::asset_content_type(c.name, c.bytes), c.type) << c.name;
}
