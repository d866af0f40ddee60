#ifndef KXTESTINPROCESSSERVER_H
#define KXTESTINPROCESSSERVER_H

#include "server/kxnoteserver.h"
#include "server/kxnoteserverconfig.h"
#include "server/kxnoteuserstore.h"
#include "tests/support/kxtesthttpclient.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// The local note service in the test's own process, from the options of its command
// line, serving on a thread of its own (SQLite in a temporary folder), so a test can
// read what the listener holds (server().connections()) while clients press it. Stops
// when it goes. Header only: the test links kxNoteServerLib.
//
//     KXTestInProcessServer service;
//     QVERIFY2(service.start({"--threads", "2"}), service.lastError().c_str());
//     QString sPage;
//     const QString sToken = service.signIn("alice", &sPage);
class KXTestInProcessServer
{
public:
    ~KXTestInProcessServer()
    {
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    bool start(const QStringList& options)
    {
        std::vector<std::string> words{"kxnote-server", "--port", "0", "--data", m_dir.path().toStdString()};
        for (const QString& sOption : options)
            words.push_back(sOption.toStdString());
        std::vector<char*> argv;
        for (std::string& sWord : words)
            argv.push_back(&sWord[0]);
        KXNoteServerConfig config;
        if (!m_dir.isValid() || config.parseArguments(int(argv.size()), argv.data(), m_error) != KXNoteServerConfig::Run)
            return false;
        config.appCode = "in-process-app";
        config.signKey = "in-process-sign-value";
        m_server = std::make_unique<KXNoteServer>(config);
        if (!m_server->open(m_error) || !m_server->bind(m_error))
            return false;
        m_thread = std::thread([this] { m_server->run(); });
        return true;
    }

    KXNoteServer& server() { return *m_server; }
    int port() const { return m_server->port(); }
    const std::string& lastError() const { return m_error; }

    // A token of the account (made when new); with pPage, a new note's page of the account.
    QString signIn(const char* sAccount, QString* pPage = nullptr)
    {
        KXNoteUser user;
        std::string sToken;
        int64_t nExpires = 0;
        if (KXNoteUserStore(m_server->database()).issueToken(sAccount, false, 600000, user, sToken, nExpires) != 0)
            return QString();
        if (pPage) {
            KXTestHttpClient http(QString::fromStdString(m_server->baseUrl()), QString::fromStdString(sToken));
            *pPage = http.post(QStringLiteral("documents"), "folder_id=" + QByteArray::fromStdString(user.rootFolderId))
                         .data().value(QStringLiteral("page_id")).toString();
        }
        return QString::fromStdString(sToken);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KXNoteServer> m_server;
    std::thread m_thread;
    std::string m_error;
};

#endif
