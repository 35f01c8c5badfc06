// keygen and sign: an Ed25519 key pair as hexadecimal text files, and the detached signature of
// a manifest's exact bytes in the ".sig" file beside it.
#include <sodium.h>

#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "tool.hpp"

namespace hvchan {

namespace {

std::string_view as_text(const unsigned char* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

Status sodium_ready() {
  if (sodium_init() < 0) return fail("libsodium could not be initialised");
  return {};
}

using SecretKey = std::array<unsigned char, crypto_sign_SECRETKEYBYTES>;

// The secret key file holds libsodium's 64-byte secret key (seed, then public key) in hex.
// A file whose public half does not belong to its seed is refused.
Result<SecretKey> read_secret_key(const fs::path& p) {
  auto text = read_whole(p);
  if (!text) return fail(text.error());
  auto bytes = hv::hex_decode(*text);
  if (!bytes || bytes->size() != crypto_sign_SECRETKEYBYTES)
    return fail(fmt::format("{}: not a secret key ({} hexadecimal digits expected)", p.string(),
                            2 * crypto_sign_SECRETKEYBYTES));
  SecretKey sk{};
  std::copy(bytes->begin(), bytes->end(), sk.begin());
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  SecretKey again{};
  crypto_sign_seed_keypair(pk.data(), again.data(), sk.data());
  if (sodium_memcmp(again.data(), sk.data(), sk.size()) != 0)
    return fail(fmt::format("{}: the public half does not match the seed", p.string()));
  return sk;
}

}  // namespace

int cmd_keygen(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fputs("usage: hv-channel keygen <secret-key-file> <public-key-file>\n", stderr);
    return 2;
  }
  if (auto ok = sodium_ready(); !ok) {
    std::fprintf(stderr, "hv-channel keygen: %s\n", ok.error().c_str());
    return 1;
  }
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  SecretKey sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  std::string sk_hex = hv::hex_lower(as_text(sk.data(), sk.size())) + "\n";
  std::string pk_hex = hv::hex_lower(as_text(pk.data(), pk.size()));
  sodium_memzero(sk.data(), sk.size());

  Status ok = write_whole(args[0], sk_hex, fs::perms::owner_read | fs::perms::owner_write);
  sodium_memzero(sk_hex.data(), sk_hex.size());
  if (ok) ok = write_whole(args[1], pk_hex + "\n");
  if (!ok) {
    std::fprintf(stderr, "hv-channel keygen: %s\n", ok.error().c_str());
    return 1;
  }
  // The public key also goes to stdout, ready for -DHV_CHANNEL_KEY=.
  std::printf("%s\n", pk_hex.c_str());
  return 0;
}

int cmd_sign(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fputs("usage: hv-channel sign <secret-key-file> <manifest.json>\n", stderr);
    return 2;
  }
  auto report = [](const std::string& text) {
    std::fprintf(stderr, "hv-channel sign: %s\n", text.c_str());
    return 1;
  };
  if (auto ok = sodium_ready(); !ok) return report(ok.error());
  auto sk = read_secret_key(args[0]);
  if (!sk) return report(sk.error());
  auto manifest = read_whole(args[1]);
  if (!manifest) return report(manifest.error());

  std::array<unsigned char, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(manifest->data()),
                       manifest->size(), sk->data());
  sodium_memzero(sk->data(), sk->size());
  // Exactly 128 lower-case hexadecimal digits, nothing around them.
  fs::path sig_path = args[1] + ".sig";
  if (auto ok = write_whole(sig_path, hv::hex_lower(as_text(sig.data(), sig.size()))); !ok)
    return report(ok.error());
  return 0;
}

}  // namespace hvchan
