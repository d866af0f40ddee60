/*
 * Builds an RSA key and a self-signed certificate in memory with OpenSSL and hands both over as
 * PEM text. make() fills in the fields, adds the address extension, signs, and drains two memory
 * BIOs into its result. writeFiles() only stores that result, so make() has to come first.
 */
#include "tests/support/kxtestcertificate.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

QByteArray drain(BIO* bio)
{
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied before the caller frees it.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

bool addSubjectAltName(X509* cert)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (!ext)
        return false;
    // The certificate stores its own copy (-1 appends it), so ext still has to be freed here.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

bool KXTestCertificate::make(KXTestCertificate& out)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // Versions count from zero: 2 means X.509 v3, which extensions need.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // Signing comes last because the signature covers every field set above; X509_sign returns
        // its length, or 0 on failure.
        ok = addSubjectAltName(cert) && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        BIO* certBio = BIO_new(BIO_s_mem());
        BIO* keyBio = BIO_new(BIO_s_mem());
        ok = PEM_write_bio_X509(certBio, cert) == 1
             && PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        out.certPem = drain(certBio);
        out.keyPem = drain(keyBio);
        BIO_free(certBio);
        BIO_free(keyBio);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

bool KXTestCertificate::writeFiles(const QString& sDir, QString& sCertFile, QString& sKeyFile) const
{
    sCertFile = QDir(sDir).filePath(QStringLiteral("cert.pem"));
    sKeyFile = QDir(sDir).filePath(QStringLiteral("key.pem"));
    // The first failure ends the loop, so cert.pem can be left without key.pem.
    for (const auto& file : {qMakePair(sCertFile, certPem), qMakePair(sKeyFile, keyPem)}) {
        QFile out(file.first);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != file.second.size())
            return false;
    }
    return true;
}
