#ifndef KXCORPUSIMPORTER_H
#define KXCORPUSIMPORTER_H

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QVector>

class QNetworkReply;

// Puts many notes into the local note service through its API, as the module and the
// page editor do: POST documents (folder and title), then PUT page-api/<page> with the
// body. Several requests run at once, so thousands of notes go in quickly; finished()
// comes once every note is in, or after the first refusal (what stands in error()).
//
//     KXCorpusImporter importer(service.baseUrl(), token);
//     QSignalSpy done(&importer, &KXCorpusImporter::finished);
//     importer.start(notes);
//     QVERIFY(done.wait(240000));
class KXCorpusImporter : public QObject
{
    Q_OBJECT

public:
    struct Note {
        QString folderId;
        QString title;
        QString body;      // HTML, as a page saves it
    };
    struct Stored {
        QString documentId;
        QString pageId;
        QString body;      // the body as the service keeps it (sanitised), from the save's answer
    };

    KXCorpusImporter(const QString& sBaseUrl, const QString& sToken, QObject* pParent = nullptr);

    // Starts the import of notes with nParallel requests under way at most.
    void start(const QVector<Note>& notes, int nParallel = 6);
    bool isFinished() const { return m_bFinished; }
    // What became of note i (in the order given); valid once finished() came with true.
    const QVector<Stored>& stored() const { return m_stored; }
    QString error() const { return m_error; }

signals:
    void finished(bool bOk);

private:
    void next();
    void create(int nIndex);
    void save(int nIndex);
    void onCreated(QNetworkReply* pReply, int nIndex);
    void onSaved(QNetworkReply* pReply, int nIndex);
    QNetworkReply* send(const QByteArray& verb, const QString& sPath, const QByteArray& body,
                        const QByteArray& contentType);
    // The answer's data object; empty with m_error set when the service refused.
    QJsonObject dataOf(QNetworkReply* pReply, int nIndex, const char* sStep);
    void settle();

    QString m_baseUrl;
    QString m_token;
    QNetworkAccessManager m_manager;
    QVector<Note> m_notes;
    QVector<Stored> m_stored;
    QString m_error;
    int m_nNext = 0;
    int m_nRunning = 0;
    bool m_bFinished = true;
};

#endif
