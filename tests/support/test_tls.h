/*
 * Builds a two-step chain in memory: a self-signed authority, then a server certificate that
 * carries the authority's name as issuer and its signature. Keys and certificates are held by
 * owning pointers, so a throw at any step frees what was made before. Only the PEM texts leave;
 * the authority's key is dropped, so nothing more can be signed with it.
 */
#pragma once
// A throw-away certificate authority and a server certificate it signs for 127.0.0.1 and
// localhost, made with OpenSSL in the test: the CA goes to a PEM file for the client to trust.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace brask_test {

struct TestCertificates {
  std::string caPem;          // the authority's certificate
  std::string serverCertPem;  // signed by it, for 127.0.0.1 and localhost
  std::string serverKeyPem;
};

namespace tls_detail {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

inline Key NewKey() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!key) throw std::runtime_error("EC key generation failed");
  return key;
}

inline void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("certificate extension failed");
  // The certificate keeps its own copy, so the extension is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed authority, otherwise a server certificate. The issuer and
// issuerKey must belong together, or the signature will not verify against the issuer.
inline Cert MakeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  Cert cert(X509_new(), &X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, to allow for clock differences, until seven days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  if (!issuer) {
    AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExt(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // Must stay last: the signature covers the names, dates and extensions set above.
  if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("signing failed");
  return cert;
}

inline std::string Pem(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(bio.get(), cert);
  char* data;
  long n = BIO_get_mem_data(bio.get(), &data);
  // The string copies the bytes before bio, which owns them, is freed on return.
  return std::string(data, static_cast<size_t>(n));
}

inline std::string Pem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}
}  // namespace tls_detail

inline TestCertificates MakeTestCertificates() {
  using namespace tls_detail;
  Key caKey = NewKey();
  // The authority comes first, because the server certificate needs both its subject name and its
  // key. The serials 1 and 2 keep the two certificates distinct.
  Cert ca = MakeCert(caKey.get(), "brask test CA", nullptr, nullptr, 1);
  Key serverKey = NewKey();
  Cert server = MakeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
  return {Pem(ca.get()), Pem(server.get()), Pem(serverKey.get())};
}

}  // namespace brask_test
