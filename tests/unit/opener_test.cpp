/*
 * Checks what may be handed to the desktop's opener: http and https links, and folders that exist.
 * The fake app records every open request and can be told to fail, so each test sees both the
 * answer and whether anything was opened. A refusal has a fixed text, while a failure of the
 * opener itself is passed on with its own.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "desktop/opener.hpp"
#include "fake_app.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;

TEST(OpenUrl, WebLinksInAnyCaseReachTheOpenerUnchanged) {
  // Upper case is accepted in the host but not in the scheme, as the refused list below shows. The
  // link must arrive exactly as given, with no rewriting of case, port or escapes.
  for (const char* url : {"http://example.com", "https://example.com/a/b?c=d&e=%20#frag", "https://EXAMPLE.COM/",
                          "http://example.com:8080/x", "https://[::1]:9276/p", "https://user@host.example/"}) {
    FakeApp app;
    auto r = open_url(app, url);
    EXPECT_TRUE(r.has_value()) << url << ": " << (r ? "" : r.error());
    EXPECT_EQ(app.opened(), std::vector<std::string>{url});
  }
}

TEST(OpenUrl, EverythingElseIsRefusedWithoutOpening) {
  // Besides other schemes, this covers near misses of a web link: a missing slash, an empty host,
  // a leading space, a space or line break inside, and schemes that merely begin with "http".
  for (const char* url : {"javascript:alert(1)", "JavaScript:alert(1)", "javascript://example.com/%0aalert(1)",
                          "javascript:http://example.com", "file:///etc/passwd", "FILE:///etc/passwd",
                          "HTTPS://EXAMPLE.COM/", "hTTp://example.com", "ftp://example.com/",
                          "mailto:someone@example.com", "ftp://example.com/f", "data:text/html,<b>x</b>",
                          "vbscript:x", "", "example.com", "/relative/path", "relative/text", "//example.com/x",
                          " https://example.com", "https:/example.com", "https://", "http:example.com",
                          "https://exa mple.com/", "https://example.com/\nx", "httpsx://example.com",
                          "http+unix://x"}) {
    FakeApp app;
    auto r = open_url(app, url);
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_EQ(r.error(), "only http(s) links") << url;
    EXPECT_TRUE(app.opened().empty()) << url;
  }
}

TEST(OpenUrl, OpenerFailureIsAnswered) {
  FakeApp app;
  app.open_answer = fail("no browser");
  auto r = open_url(app, "https://example.com");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "no browser");
}

TEST(OpenFolder, OnlyExistingFoldersAreOpened) {
  UnitTmp tmp;
  fs::create_directories(tmp.path() / "clients" / "a b");
  std::ofstream(tmp.path() / "file.txt") << "x";
  fs::create_directory_symlink(tmp.path() / "clients", tmp.path() / "link");
  fs::create_symlink(tmp.path() / "file.txt", tmp.path() / "file-link");
  // The temporary folder may itself lie behind a symbolic link, so the expected paths start from
  // its resolved form.
  const fs::path real = fs::canonical(tmp.path());

  struct Case {
    std::string path;
    std::optional<fs::path> opened;  // none: "notfound"
  } cases[] = {
      {(tmp.path() / "clients" / "a b").string(), real / "clients" / "a b"},
      {(tmp.path() / "clients" / ".." / "clients").string(), real / "clients"},
      {(tmp.path() / "link").string(), real / "clients"},  // the folder a link leads to
      {(tmp.path() / "file.txt").string(), std::nullopt},
      {(tmp.path() / "file-link").string(), std::nullopt},
      {(tmp.path() / "missing").string(), std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},  // relative: there is no folder the page could mean
      {"clients", std::nullopt},
  };
  for (const auto& c : cases) {
    FakeApp app;
    auto r = open_folder(app, c.path);
    if (c.opened) {
      EXPECT_TRUE(r.has_value()) << c.path;
      // The opener gets the resolved path, not the one asked for: "clients/../clients" and "link"
      // both open the real "clients" folder.
      EXPECT_EQ(app.opened(), std::vector<std::string>{c.opened->string()}) << c.path;
    } else {
      ASSERT_FALSE(r.has_value()) << c.path;
      EXPECT_EQ(r.error(), "notfound") << c.path;
      EXPECT_TRUE(app.opened().empty()) << c.path;
    }
  }

  FakeApp failing;
  failing.open_answer = fail("no file manager");
  // The folder exists, so the request gets as far as the opener and its own error comes back
  // instead of "notfound".
  EXPECT_EQ(open_folder(failing, tmp.path().string()).error(), "no file manager");
}
