// Does the note search find what a person looks for? Real documents (the PostgreSQL and
// Qt manuals, Chinese manual pages) go into the local note service through its API; a
// table of texts people type (names, commands, words in either order, word parts,
// misspellings, Chinese words, short terms, a quoted phrase), each with the page its
// typist wants, is searched. The program prints, per text, where the wanted page
// stands in our answer and in a stock SQLite FTS5 index (porter unicode61, bm25, title
// weighed ten times) of the same titles and texts, and fails unless the wanted page is
// among the first three hits for at least 85 % of the texts and every text gets hits.
//
// The reference's text of a note is KXHtmlSanitizer::plainText of the body the service
// answered the save with (the sanitised page it keeps).
#include "server/kxhtmlsanitizer.h"
#include "tests/support/kxcorpusimporter.h"
#include "tests/support/kxdocumentcorpus.h"
#include "tests/support/kxftsreference.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct Query {
    const char* kind;
    const char* text;
    // The wanted page's title; a Qt title without its version ("QTimer Class | Qt Core"
    // stands for "QTimer Class | Qt Core 5.15.8").
    const char* wanted;
};

const Query queries[] = {
    {"name", "QAbstractItemModel", "QAbstractItemModel Class | Qt Core"},
    {"name", "pg_dump", "pg_dump"},
    {"name", "QSignalSpy", "QSignalSpy Class | Qt Test"},
    {"command", "psql", "psql"},
    {"command", "initdb", "initdb"},
    {"command", "chmod", "chmod - 改变文件模式比特位"},
    {"command", "tar", "tar - tar 档案文件管理程序的 GNU 版本。"},
    {"command", "grep", "grep - 打印匹配给定模式的行"},
    {"command", "vacuum", "VACUUM"},
    {"words", "signal slot", "Signals & Slots | Qt Core"},
    {"words", "slot signal", "Signals & Slots | Qt Core"},
    {"words", "QTimer singleShot", "QTimer Class | Qt Core"},
    {"words", "singleShot QTimer", "QTimer Class | Qt Core"},
    {"words", "model view tutorial", "Model/View Tutorial | Qt Widgets"},
    {"words", "tutorial model view", "Model/View Tutorial | Qt Widgets"},
    {"words", "backup restore", "Chapter 26. Backup and Restore"},
    {"words", "restore backup", "Chapter 26. Backup and Restore"},
    {"words", "thread safe signals", "QThread Class | Qt Core"},
    {"words", "foreign key", "3.3. Foreign Keys"},
    {"words", "partial index", "11.8. Partial Indexes"},
    {"words", "index partial", "11.8. Partial Indexes"},
    {"words", "layout management", "Layout Management | Qt Widgets"},
    {"words", "full text search", "Chapter 12. Full Text Search"},
    {"words", "json functions", "9.16. JSON Functions and Operators"},
    {"words", "create index", "CREATE INDEX"},
    {"words", "drop table", "DROP TABLE"},
    {"part", "Mandelbr", "Mandelbrot Example | Qt Core"},
    {"part", "pg_basebac", "pg_basebackup"},
    {"part", "QRegularExpr", "QRegularExpression Class | Qt Core"},
    {"part", "QSignalSp", "QSignalSpy Class | Qt Test"},
    {"misspelt", "transaction isolaton", "13.2. Transaction Isolation"},
    {"misspelt", "QAbstractItemModle", "QAbstractItemModel Class | Qt Core"},
    {"misspelt", "QRegularExpresion", "QRegularExpression Class | Qt Core"},
    {"misspelt", "foriegn key", "3.3. Foreign Keys"},
    {"misspelt", "Mandelbrot exmaple", "Mandelbrot Example | Qt Core"},
    {"misspelt", "vacum", "VACUUM"},
    {"Chinese", "杀 进程", "killall - 以名字方式来杀死进程"},
    {"Chinese", "日历", "cal - 显示一个日历"},
    {"Chinese", "行号", "nl - 给文件编行号"},
    {"Chinese", "排序", "sort - 对文本文件的行排序"},
    {"Chinese", "磁盘 空间", "df - 报告文件系统空间使用情况"},
    {"Chinese", "建立 链接", "ln - 在文件间建立链接"},
    {"Chinese", "改 密码", "passwd - 更改用户密码"},
    {"Chinese", "复制 目录", "cp - 复制文件和目录"},
    {"Chinese", "空 目录", "rmdir - 删除空目录"},
    {"Chinese", "十六进制", "xxd - 以十六进制形式表示"},
    {"Chinese", "日期 时间", "date - 输出或设置系统日期与时间"},
    {"Chinese", "ls 列出", "ls - 列出目录内容"},
    {"Chinese", "pg_ctl 启动", "pg_ctl - 启动，停止和重启 PostgreSQL 服务器"},
    {"short", "Qt SQL", "Qt SQL"},
    {"short", "Qt Test tutorial", "Qt Test Tutorial | Qt Test"},
    {"short", "C++ applications", "36.13. C++ Applications"},
    {"short", "UI designer", "Getting Started Programming with Qt Widgets | Qt Widgets"},
    {"short", "Qt D-Bus", "Qt D-Bus"},
    {"phrase", "\"implicit sharing\"", "Implicit Sharing | Qt Core"},
    {"phrase", "\"drag and drop\"", "Drag and Drop | Qt GUI"},
    {"phrase", "\"point-in-time recovery\"", "26.3. Continuous Archiving and Point-in-Time Recovery (PITR)"},
};
const int queryCount = int(sizeof(queries) / sizeof(queries[0]));

// The wanted page in the first this many hits counts as found.
const int goodRank = 3;
const double targetShare = 0.85;
// Hits asked for per search: enough to say how far down a missed page stands.
const int hitsAsked = 50;
// Importing the corpus takes about a minute on two cores; this bounds a stuck service.
const int importTimeoutMs = 280000;

// The folder each package's documents go into.
const QHash<QString, QString> folderNames = {
    {"postgresql-doc-15", "PostgreSQL 15"}, {"qtbase5-doc-html", "Qt 5"}, {"manpages-zh", "手册页"}};

bool isWantedTitle(const QString& sTitle, const QString& sWanted)
{
    static const QRegularExpression version(QStringLiteral("^ [0-9]+(\\.[0-9]+)*$"));
    return sTitle == sWanted || (sTitle.startsWith(sWanted) && version.match(sTitle.mid(sWanted.size())).hasMatch());
}

// The search text as FTS5 terms: blank-separated words, "a quoted text" as one phrase.
std::vector<std::string> referenceTerms(const QString& sText)
{
    std::vector<std::string> terms;
    static const QRegularExpression part(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    for (auto it = part.globalMatch(sText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString sTerm = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        terms.push_back(sTerm.toStdString());
    }
    return terms;
}

// "3", "-" (not among the hits asked for), with "~" when the answer was approximate.
QByteArray shownRank(int nRank, bool bApproximate = false)
{
    const QByteArray rank = nRank > 0 ? QByteArray::number(nRank) : QByteArray("-");
    return bApproximate ? "~" + rank : rank;
}

// The text padded with blanks to nColumns of a terminal (CJK characters take two).
QByteArray padded(const QString& sText, int nColumns)
{
    int nWidth = 0;
    for (const QChar c : sText) {
        const ushort u = c.unicode();
        const bool bWide = (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) || (u >= 0xac00 && u <= 0xd7a3)
                           || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xfe30 && u <= 0xfe4f) || (u >= 0xff00 && u <= 0xff60)
                           || (u >= 0xffe0 && u <= 0xffe6);
        nWidth += bWide ? 2 : 1;
    }
    return sText.toUtf8() + QByteArray(qMax(1, nColumns - nWidth), ' ');
}

} // namespace

class TstKXNoteServerRelevance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findsWantedPage_data();
    void findsWantedPage();
    void meetsTarget();

private:
    struct Row {
        QString kind;
        QString text;
        int nRank = 0;           // ours, 1-based; 0: not among the hits asked for
        int nHits = 0;           // our total
        bool bApproximate = false;
        QString corrected;
        int nReferenceRank = 0;
        int nReferenceHits = 0;
    };

    QString createFolder(const QString& sName);
    // Corpus indices of the documents with the wanted title.
    QSet<int> wantedDocuments(const QString& sWanted) const;
    void printTable() const;

    KXLocalNoteService m_service;
    std::unique_ptr<KXTestHttpClient> m_http;
    KXDocumentCorpus m_corpus;
    QVector<KXCorpusImporter::Stored> m_stored;
    QHash<QString, int> m_byDocumentId;   // note id -> corpus index
    KXFtsReference m_reference;
    QString m_root;
    QVector<Row> m_rows;
};

QString TstKXNoteServerRelevance::createFolder(const QString& sName)
{
    const KXTestHttpReply reply = m_http->post(QStringLiteral("folders"),
                                               KXTestHttpClient::form({{"name", sName}, {"parent", m_root}}));
    return reply.data().value(QStringLiteral("id")).toString();
}

void TstKXNoteServerRelevance::initTestCase()
{
    QString sError;
    QVERIFY2(m_corpus.load(sError), qPrintable(sError));
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject user = m_service.login(QStringLiteral("reader"));
    QVERIFY(!user.isEmpty());
    m_root = user.value(QStringLiteral("app_folder_id")).toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), user.value(QStringLiteral("token")).toString());

    QHash<QString, QString> folders;
    for (const QString& sPackage : KXDocumentCorpus::packages()) {
        folders[sPackage] = createFolder(folderNames.value(sPackage));
        QVERIFY2(!folders[sPackage].isEmpty(), qPrintable(sPackage));
    }
    QVector<KXCorpusImporter::Note> notes;
    for (const KXDocumentCorpus::Document& document : m_corpus.documents())
        notes.append({folders.value(document.set), document.title, document.body});

    QElapsedTimer clock;
    clock.start();
    KXCorpusImporter importer(m_service.baseUrl(), m_http->token());
    QSignalSpy done(&importer, &KXCorpusImporter::finished);
    importer.start(notes);
    QVERIFY2(importer.isFinished() || done.wait(importTimeoutMs), "the import did not finish");
    QVERIFY2(importer.error().isEmpty(), qPrintable(importer.error()));
    m_stored = importer.stored();
    std::printf("imported %d documents in %.1f s\n", int(m_stored.size()), clock.elapsed() / 1000.0);

    std::string sReferenceError;
    QVERIFY2(m_reference.open(":memory:", sReferenceError), sReferenceError.c_str());
    QVERIFY(m_reference.beginFill());
    for (int i = 0; i < m_stored.size(); ++i) {
        m_byDocumentId.insert(m_stored.at(i).documentId, i);
        const std::string sText = KXHtmlSanitizer::plainText(m_stored.at(i).body.toStdString());
        QVERIFY(m_reference.add(i, m_corpus.documents().at(i).title.toStdString(), sText));
    }
    QVERIFY2(m_reference.endFill(sReferenceError), sReferenceError.c_str());

    // Every wanted page is in the corpus once; a newer package may have renamed one.
    for (const Query& query : queries) {
        const int nFound = wantedDocuments(QString::fromUtf8(query.wanted)).size();
        QVERIFY2(nFound == 1, qPrintable(QStringLiteral("%1 documents titled \"%2\" (wanted for \"%3\")")
                                             .arg(nFound).arg(QString::fromUtf8(query.wanted), QString::fromUtf8(query.text))));
    }
}

QSet<int> TstKXNoteServerRelevance::wantedDocuments(const QString& sWanted) const
{
    QSet<int> found;
    for (int i = 0; i < m_corpus.documents().size(); ++i) {
        if (isWantedTitle(m_corpus.documents().at(i).title, sWanted))
            found.insert(i);
    }
    return found;
}

void TstKXNoteServerRelevance::findsWantedPage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wanted");
    for (const Query& query : queries)
        QTest::newRow(query.text) << QString::fromUtf8(query.kind) << QString::fromUtf8(query.text)
                                  << QString::fromUtf8(query.wanted);
}

// Records where the wanted page stands; a miss is no failure of its own (meetsTarget
// judges the table), an answer that is no answer is.
void TstKXNoteServerRelevance::findsWantedPage()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, wanted);
    const QSet<int> wantedSet = wantedDocuments(wanted);
    Row row;
    row.kind = kind;
    row.text = text;

    const KXTestHttpReply reply = m_http->post(
        QStringLiteral("search/document"),
        KXTestHttpClient::form({{"search", text}, {"start", "0"}, {"length", QString::number(hitsAsked)}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.envelopeStatus(), QStringLiteral("SUCCESS"));
    const QJsonObject data = reply.data();
    const QJsonArray pages = data.value(QStringLiteral("pages")).toArray();
    row.nHits = data.value(QStringLiteral("total")).toInt();
    row.bApproximate = data.value(QStringLiteral("approximate")).toBool();
    row.corrected = data.value(QStringLiteral("corrected")).toString();
    QVERIFY(row.nHits >= pages.size());
    for (int i = 0; i < pages.size() && row.nRank == 0; ++i) {
        const QString sId = pages.at(i).toObject().value(QStringLiteral("id")).toString();
        QVERIFY2(m_byDocumentId.contains(sId), qPrintable(sId));
        if (wantedSet.contains(m_byDocumentId.value(sId)))
            row.nRank = i + 1;
    }

    KXFtsReference::Answer answer;
    std::string sError;
    QVERIFY2(m_reference.search(KXFtsReference::allTerms(referenceTerms(text)), hitsAsked, answer, sError),
             sError.c_str());
    row.nReferenceHits = int(answer.total);
    for (size_t i = 0; i < answer.first.size() && row.nReferenceRank == 0; ++i) {
        if (wantedSet.contains(int(answer.first[i])))
            row.nReferenceRank = int(i) + 1;
    }
    m_rows << row;
}

void TstKXNoteServerRelevance::printTable() const
{
    std::printf("\n%-9s %s%5s %6s  %s%9s %6s\n", "kind", padded(QStringLiteral("text"), 26).constData(), "ours",
                "hits", padded(QStringLiteral("searched instead"), 24).constData(), "reference", "hits");
    for (const Row& row : m_rows) {
        std::printf("%-9s %s%5s %6d  %s%9s %6d\n", qPrintable(row.kind), padded(row.text, 26).constData(),
                    shownRank(row.nRank, row.bApproximate).constData(), row.nHits,
                    padded(row.corrected.isEmpty() ? QStringLiteral("-") : row.corrected, 24).constData(),
                    shownRank(row.nReferenceRank).constData(), row.nReferenceHits);
    }
    std::printf("(ours, reference: where the wanted page stands, - when not among the first %d hits;"
                " ~ an approximate answer)\n", hitsAsked);
    std::fflush(stdout);
}

void TstKXNoteServerRelevance::meetsTarget()
{
    QVERIFY2(m_rows.size() == queryCount, "findsWantedPage ran only in part: the target needs the whole table");
    printTable();
    int nGood = 0;
    int nReferenceGood = 0;
    QStringList empty;
    for (const Row& row : m_rows) {
        nGood += row.nRank > 0 && row.nRank <= goodRank;
        nReferenceGood += row.nReferenceRank > 0 && row.nReferenceRank <= goodRank;
        if (row.nHits == 0)
            empty << row.text;
    }
    const int nNeeded = int(std::ceil(targetShare * queryCount));
    std::printf("\nwanted page in the first %d hits: ours %d of %d (%.0f %%), reference %d of %d (%.0f %%);"
                " target %d; texts without a hit: %d\n",
                goodRank, nGood, queryCount, 100.0 * nGood / queryCount, nReferenceGood, queryCount,
                100.0 * nReferenceGood / queryCount, nNeeded, int(empty.size()));
    std::fflush(stdout);
    QStringList faults;
    if (!empty.isEmpty())
        faults << QStringLiteral("no hit for: ") + empty.join(QStringLiteral(", "));
    if (nGood < nNeeded)
        faults << QStringLiteral("the wanted page is among the first %1 hits for %2 of %3 texts; %4 needed")
                      .arg(goodRank).arg(nGood).arg(queryCount).arg(nNeeded);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TstKXNoteServerRelevance)
#include "tst_kxnoteserver_relevance.moc"
