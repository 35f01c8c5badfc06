/*
 * Builds a self-signed P-256 authority in memory and lets it issue server certificates, each with
 * a fresh key. Both kinds take the same path: fill, issuer name and public key, extensions, then
 * sign. Signing has to come last because the signature covers everything set before it. Results
 * leave as PEM text, so callers own no OpenSSL objects.
 */
#pragma once
// Certificates made at test time for the loopback https server: a certificate authority and
// server certificates it (or another authority) signs, with the names and validity a test asks
// for. Nothing here is ever written to the source tree; keys live in memory and in the test's
// temporary folder.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace hv::test {

struct PemPair {
  std::string cert;
  std::string key;
};

class TestAuthority {
 public:
  // Valid from a day ago for thirty days ahead. It takes serial 1, which is why serial_ starts
  // there.
  explicit TestAuthority(const std::string& name) : key_(new_key()), cert_(X509_new()) {
    fill(cert_.get(), name, 1, -86'400, 86'400 * 30);
    // Issuer and subject are the same name, which together with signing by its own key makes this
    // a self-signed root.
    X509_set_issuer_name(cert_.get(), X509_get_subject_name(cert_.get()));
    X509_set_pubkey(cert_.get(), key_.get());
    add_ext(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // "hash" is computed from the public key, so the key must already be set. Issued certificates
    // copy this value as their authority key identifier.
    add_ext(cert_.get(), cert_.get(), NID_subject_key_identifier, "hash");
    sign(cert_.get());
  }

  std::string cert_pem() const { return pem(cert_.get()); }

  // A server certificate for `alt_names` (as "IP:127.0.0.1,DNS:localhost"), valid from
  // `from_s` to `until_s` seconds relative to now.
  PemPair issue(const std::string& alt_names, long from_s = -3600, long until_s = 86'400) {
    Key key = new_key();
    Cert cert(X509_new());
    // Serial numbers are raised before use, so the first issued certificate gets 2. Both offsets
    // may be negative: -7200 and -3600 give a certificate that expired an hour ago.
    fill(cert.get(), "loopback test server", ++serial_, from_s, until_s);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert_.get()));
    X509_set_pubkey(cert.get(), key.get());
    add_ext(cert_.get(), cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert_.get(), cert.get(), NID_subject_alt_name, alt_names);
    add_ext(cert_.get(), cert.get(), NID_ext_key_usage, "serverAuth");
    add_ext(cert_.get(), cert.get(), NID_authority_key_identifier, "keyid");
    // Signed with the authority's key, not with the new key made above.
    sign(cert.get());
    return {pem(cert.get()), pem(key.get())};
  }

 private:
  // The deleters free keys and certificates also when a later step throws.
  struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
  };
  using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
  using Cert = std::unique_ptr<X509, CertFree>;

  static Key new_key() {
    Key k(EVP_EC_gen("P-256"));
    if (!k) throw std::runtime_error("test pki: key");
    return k;
  }
  static void fill(X509* c, const std::string& cn, long serial, long from_s, long until_s) {
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), from_s);
    X509_gmtime_adj(X509_getm_notAfter(c), until_s);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  }
  // The context gives OpenSSL both certificates, from which it works out values such as "hash" and
  // "keyid". For the authority itself, issuer and subject are the same object.
  static void add_ext(X509* issuer, X509* subject, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, subject, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("test pki: extension " + value);
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(subject, ext, -1);
    X509_EXTENSION_free(ext);
  }
  void sign(X509* c) {
    if (X509_sign(c, key_.get(), EVP_sha256()) <= 0) throw std::runtime_error("test pki: sign");
  }
  template <class F>
  static std::string to_pem(F write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied before BIO_free.
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
  }
  static std::string pem(X509* c) {
    return to_pem([c](BIO* b) { PEM_write_bio_X509(b, c); });
  }
  static std::string pem(EVP_PKEY* k) {
    return to_pem([k](BIO* b) { PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr); });
  }

  Key key_;
  Cert cert_;
  long serial_ = 1;
};

}  // namespace hv::test
