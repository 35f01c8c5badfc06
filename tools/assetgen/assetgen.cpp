// hv-assetgen <input-folder> <output.cpp>
//
// Turns a folder of page files into a compiled asset table (see src/shell/assets.hpp). Every
// regular file below the folder becomes one entry keyed "/" + its relative path with "/"
// separators, stored as one brotli stream. The compressed blobs are written beside the output
// (<output>.d/<n>.br) and pulled into the object with .incbin, so that tens of megabytes
// compile in a moment instead of going through the C++ front end as literals.
//
// The generated source also carries the hashes the page's content security policy needs: one
// "'sha256-<base64>'" per .js file, and per .html page one per inline script.
//
// Outputs are rewritten only when their content changes, so an unchanged folder makes the
// build recompile and relink nothing. The source lists a digest of every blob, so a changed
// blob always changes the source too (the compiler's dependency scan does not see .incbin).
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "../../src/shell/inline_scripts.hpp"

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string key;    // "/assets/app.js"
  fs::path source;    // the file on disk
  std::string bytes;  // uncompressed content
  std::string compressed;
  std::vector<std::string> inline_hashes;  // .html only
  std::string error;                       // set when compression failed
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "hv-assetgen: %s\n", text.c_str());
  std::exit(1);
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  auto tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// The whole file, or nullopt with errno telling why.
std::optional<std::string> read_file(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string data;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool failed = std::ferror(f) != 0;
  int err = errno;
  std::fclose(f);
  if (failed) {
    errno = err;
    return std::nullopt;
  }
  return data;
}

// Writes through a temporary file and a rename, and only when the content differs, so that a
// failed run never leaves a half file and an unchanged one keeps its time stamp.
bool write_if_changed(const fs::path& path, std::string_view content) {
  if (auto old = read_file(path); old && *old == content) return true;
  fs::path tmp = path;
  tmp += ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(tmp, path, ec);
  if (!ok || ec) fs::remove(tmp, ec);
  return ok && !ec;
}

std::string sha256_raw(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1) die("SHA-256 failed");
  return std::string(reinterpret_cast<const char*>(digest), len);
}

// "'sha256-" + standard Base64 with padding + "'", the form a policy's source list takes.
std::string csp_hash(std::string_view data) {
  std::string digest = sha256_raw(data);
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, reinterpret_cast<const unsigned char*>(digest.data()),
                          static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string hex(std::string_view raw) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// ---- compression -----------------------------------------------------------------------------

bool already_compressed(std::string_view key) {
  for (std::string_view ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".avif", ".woff", ".woff2", ".gz",
                               ".br", ".zip", ".mp3", ".mp4", ".ogg", ".webm"})
    if (ends_with_ci(key, ext)) return true;
  return false;
}

void compress(Asset& asset) {
  // Already-compressed formats gain nothing from a slow search: quality 1 stores them mostly in
  // uncompressed meta-blocks. Text gets a thorough pass; 9 keeps large pages quick to build.
  const bool fast = already_compressed(asset.key);
  const int quality = fast ? 1 : 9;
  const BrotliEncoderMode mode = ends_with_ci(asset.key, ".woff2") || ends_with_ci(asset.key, ".woff")
                                     ? BROTLI_MODE_FONT
                                     : (fast ? BROTLI_MODE_GENERIC : BROTLI_MODE_TEXT);
  std::size_t bound = BrotliEncoderMaxCompressedSize(asset.bytes.size());
  if (bound == 0) {
    asset.error = asset.source.string() + ": too large to compress";
    return;
  }
  asset.compressed.resize(bound);
  std::size_t out_size = bound;
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, mode, asset.bytes.size(),
                             reinterpret_cast<const uint8_t*>(asset.bytes.data()), &out_size,
                             reinterpret_cast<uint8_t*>(asset.compressed.data()))) {
    asset.error = asset.source.string() + ": brotli compression failed";
    return;
  }
  asset.compressed.resize(out_size);

  // The shell decodes these streams at every request; prove each one once, here.
  std::string back(asset.bytes.size(), '\0');
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(asset.compressed.size(), reinterpret_cast<const uint8_t*>(asset.compressed.data()),
                              &back_size, reinterpret_cast<uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      back_size != back.size() || back != asset.bytes)
    asset.error = asset.source.string() + ": brotli stream does not decompress to the file";
}

// Compression dominates the run time on a large page; the files are independent.
void compress_all(std::vector<Asset>& assets) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < assets.size(); i = next++) compress(assets[i]);
  };
  std::size_t n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  n = std::min(n, assets.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < n; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
}

// ---- output ----------------------------------------------------------------------------------

// A C++ string literal for any bytes: printable ASCII as is, everything else as a three-digit
// octal escape (which cannot swallow a following digit).
std::string cpp_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    }
  }
  out += '"';
  return out;
}

std::string view_literal(std::string_view text) {
  return "std::string_view(" + cpp_literal(text) + ", " + std::to_string(text.size()) + ")";
}

// A file name inside an assembler string.
std::string asm_string(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string identifier(std::string_view text) {
  std::string out;
  for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

std::string generate(const std::vector<Asset>& assets, const fs::path& input, const std::vector<fs::path>& blobs,
                     const std::string& prefix) {
  std::ostringstream o;
  o << "// Generated by hv-assetgen from " << input.generic_string() << ". Do not edit.\n"
    << "// SHA-256 of every blob, so that a changed blob changes this source:\n";
  for (std::size_t i = 0; i < assets.size(); ++i) o << "//   " << i << " " << hex(sha256_raw(assets[i].compressed)) << "\n";
  o << "#include <span>\n#include <string_view>\n\n#include \"shell/assets.hpp\"\n\n";

  if (!assets.empty()) {
    // Each blob: a hidden global symbol in .rodata, 16-byte aligned, with its type and size.
    auto line = [&](const std::string& text) { o << "    " << cpp_literal(text + "\n") << "\n"; };
    o << "asm(\n";
    line(".section .rodata");
    for (std::size_t i = 0; i < assets.size(); ++i) {
      const std::string sym = prefix + std::to_string(i);
      line(".balign 16");
      line(".globl " + sym);
      line(".hidden " + sym);
      line(".type " + sym + ", @object");
      line(sym + ":");
      line(".incbin \"" + asm_string(blobs[i].string()) + "\"");
      line(".size " + sym + ", . - " + sym);
    }
    line(".previous");
    o << ");\n\n";
    for (std::size_t i = 0; i < assets.size(); ++i)
      o << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char " << prefix << i << "[];\n";
    o << "\n";
  }

  o << "namespace {\n\n";
  if (!assets.empty()) {
    o << "const hv::AssetEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < assets.size(); ++i)
      o << "    {" << view_literal(assets[i].key) << ", " << prefix << i << ", " << assets[i].compressed.size()
        << ", " << assets[i].bytes.size() << "},\n";
    o << "};\n\n";
  }

  std::vector<const Asset*> scripts, pages;
  for (const auto& a : assets) {
    if (ends_with_ci(a.key, ".js")) scripts.push_back(&a);
    if (ends_with_ci(a.key, ".html")) pages.push_back(&a);
  }
  if (!scripts.empty()) {
    o << "const std::string_view kScriptHashes[] = {\n";
    for (const Asset* a : scripts) o << "    " << view_literal(csp_hash(a->bytes)) << ",\n";
    o << "};\n\n";
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i]->inline_hashes.empty()) continue;
    o << "const std::string_view kPage" << i << "[] = {\n";
    for (const auto& h : pages[i]->inline_hashes) o << "    " << view_literal(h) << ",\n";
    o << "};\n\n";
  }
  if (!pages.empty()) {
    o << "const hv::HtmlScriptHashes kPages[] = {\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      o << "    {" << view_literal(pages[i]->key) << ", ";
      if (pages[i]->inline_hashes.empty())
        o << "{}";
      else
        o << "std::span<const std::string_view>(kPage" << i << ")";
      o << "},\n";
    }
    o << "};\n\n";
  }
  o << "const hv::AssetTable kTable{\n"
    << "    " << (assets.empty() ? "{}" : "std::span<const hv::AssetEntry>(kEntries)") << ",\n"
    << "    " << (scripts.empty() ? "{}" : "std::span<const std::string_view>(kScriptHashes)") << ",\n"
    << "    " << (pages.empty() ? "{}" : "std::span<const hv::HtmlScriptHashes>(kPages)") << ",\n"
    << "};\n\n"
    << "}  // namespace\n\n"
    << "const hv::AssetTable& hv::embedded_assets() { return kTable; }\n";
  return o.str();
}

std::vector<Asset> collect(const fs::path& input) {
  std::error_code ec;
  const auto status = fs::status(input, ec);
  if (ec || !fs::is_directory(status))
    die("cannot read input folder " + input.string() + ": " + (ec ? ec.message() : std::string("not a folder")));

  std::vector<Asset> assets;
  fs::recursive_directory_iterator it(input, ec), end;
  if (ec) die("cannot read input folder " + input.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // A link to a file counts as that file (status follows it); links to folders are not walked.
    std::error_code sec;
    if (!fs::is_regular_file(it->status(sec))) continue;
    Asset a;
    a.source = it->path();
    a.key = "/" + it->path().lexically_relative(input).generic_string();
    auto bytes = read_file(a.source);
    if (!bytes) die("cannot read " + a.source.string() + ": " + std::strerror(errno));
    a.bytes = std::move(*bytes);
    assets.push_back(std::move(a));
  }
  if (ec) die("cannot read input folder " + input.string() + ": " + ec.message());
  std::sort(assets.begin(), assets.end(), [](const Asset& x, const Asset& y) { return x.key < y.key; });
  return assets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hv-assetgen <input-folder> <output.cpp>\n");
    return 2;
  }
  const fs::path input = argv[1];
  std::error_code ec;
  const fs::path output = fs::absolute(argv[2], ec);
  if (ec) die("bad output path " + std::string(argv[2]) + ": " + ec.message());

  std::vector<Asset> assets = collect(input);
  compress_all(assets);
  for (auto& a : assets) {
    if (!a.error.empty()) die(a.error);
    if (ends_with_ci(a.key, ".html"))
      for (const auto& body : hv::html_inline_scripts(a.bytes)) a.inline_hashes.push_back(csp_hash(body));
  }

  fs::path blob_dir = output;
  blob_dir += ".d";
  fs::create_directories(blob_dir, ec);
  if (ec) die("cannot create " + blob_dir.string() + ": " + ec.message());
  std::vector<fs::path> blobs;
  std::set<fs::path> keep;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    fs::path p = blob_dir / (std::to_string(i) + ".br");
    if (!write_if_changed(p, assets[i].compressed)) die("cannot write " + p.string());
    blobs.push_back(p);
    keep.insert(p);
  }
  // Blobs of files that have since gone away.
  std::vector<fs::path> stale;
  for (fs::directory_iterator d(blob_dir, ec), dend; !ec && d != dend; d.increment(ec))
    if (!keep.count(d->path())) stale.push_back(d->path());
  for (const auto& p : stale) fs::remove(p, ec);

  const std::string prefix = "hv_asset_" + identifier(output.stem().string()) + "_";
  if (!write_if_changed(output, generate(assets, input, blobs, prefix))) die("cannot write " + output.string());
  return 0;
}
