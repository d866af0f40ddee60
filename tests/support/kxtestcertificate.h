#ifndef KXTESTCERTIFICATE_H
#define KXTESTCERTIFICATE_H

#include <QByteArray>
#include <QString>

// A throw-away self-signed certificate for 127.0.0.1, made at run time so no key is
// ever committed. Used to serve HTTPS from the scripted server.
struct KXTestCertificate
{
    QByteArray certPem;
    QByteArray keyPem;

    // false when OpenSSL could not make one.
    static bool make(KXTestCertificate& out);
    // Writes cert.pem and key.pem into sDir (for a service's --cert and --key) and
    // returns their paths; false when a file could not be written.
    bool writeFiles(const QString& sDir, QString& sCertFile, QString& sKeyFile) const;
};

#endif
