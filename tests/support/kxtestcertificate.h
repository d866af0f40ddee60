#ifndef KXTESTCERTIFICATE_H
#define KXTESTCERTIFICATE_H

#include <QByteArray>

// A throw-away self-signed certificate for 127.0.0.1, made at run time so no key is
// ever committed. Used to serve HTTPS from the scripted server.
struct KXTestCertificate
{
    QByteArray certPem;
    QByteArray keyPem;

    // false when OpenSSL could not make one.
    static bool make(KXTestCertificate& out);
};

#endif
