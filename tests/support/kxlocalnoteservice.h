#ifndef KXLOCALNOTESERVICE_H
#define KXLOCALNOTESERVICE_H

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Runs the local note service kxnote-server for a test: a free port on 127.0.0.1, a
// fresh data directory, and an application code and signing value made for this run
// (nothing secret is committed). setModuleSettings() points the module at it.
//
//   KXLocalNoteService service;
//   QVERIFY2(service.start(), qPrintable(service.errorText()));
//   service.setModuleSettings();   // BaseUrl, AppCode, SignKey
class KXLocalNoteService
{
public:
    KXLocalNoteService();
    ~KXLocalNoteService();

    // The program built with the tree; empty when the service is not built.
    static QString program();

    // Starts with "--seed demo" unless other arguments are given; waits for the port.
    bool start(const QStringList& arguments = {"--seed", "demo"}, int timeoutMs = 15000);
    void stop();
    bool isRunning() const;

    QString baseUrl() const { return m_baseUrl; }
    QString appCode() const { return m_appCode; }
    QString signKey() const { return m_signKey; }
    QString errorText() const { return m_error; }

    // Sets the module's BaseUrl, AppCode and SignKey for this process.
    void setModuleSettings() const;

private:
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dataDir;
    QString m_baseUrl;
    QString m_appCode;
    QString m_signKey;
    QString m_error;
};

#endif
