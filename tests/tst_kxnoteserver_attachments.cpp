// Page images over HTTP: upload and serving, the type taken from the bytes, the size
// limits (images and page bodies), who may read and add them, and their life with the
// note (bin, restore, deletion for good, a restart).
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxtesthttpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {

// The service runs with a small limit so that refusals need no large bodies.
const int attachmentLimit = 4096;

// The lengths are given by hand because the header holds NUL bytes, at which a plain C string
// would end. Here 8 signature bytes, 4 length bytes and "IHDR" make 16, and the filler brings the
// sample to 48. None of the four samples is a complete picture: they carry the leading bytes of
// their format and then filler, a different letter for each, so no two samples compare equal.
QByteArray png() { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(32, 'p'); }
QByteArray jpeg() { return QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10) + QByteArray(32, 'j'); }
QByteArray gif() { return QByteArray("GIF89a") + QByteArray(32, 'g'); }
// The format name stands at offset 8, after "RIFF" and a four-byte length, so "RIFF" alone does
// not tell WebP from other RIFF files; the refused WAVE sample has the same first 8 bytes.
QByteArray webp() { return QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) + QByteArray(32, 'w'); }

} // namespace

// One service runs for the whole class, while each test and each data row gets an owner account of
// its own, so notes and bin entries of one case are not in another's way. The helpers make a note,
// add an image to its page or look up its bin entry, and leave judging the replies to the tests.
class TstKXNoteServerAttachments : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared here, and calls a slot ending
    // in _data to fill the rows of the test it is named after.
    void initTestCase();
    void init();
    void typeFromContent_data();
    void typeFromContent();
    void refusedContent_data();
    void refusedContent();
    void sizeLimits_data();
    void sizeLimits();
    void pageBodyOverLimitKeepsPage();
    void inlineImagesBecomeAttachments_data();
    void inlineImagesBecomeAttachments();
    void access_data();
    void access();
    void followsNoteToBinAndBack();
    void deletedForGood_data();
    void deletedForGood();
    void keptOverRestart();
    void badLimitSetting_data();
    void badLimitSetting();

private:
    QString newPage(QString* pDocument = nullptr);
    KXTestHttpReply upload(KXTestHttpClient& http, const QString& sPage, const QByteArray& bytes,
                           const QByteArray& contentType = "image/png");
    QString attach(const QString& sPage);
    qint64 trashIdOf(const QString& sOriginId);

    KXLocalNoteService m_service;
    // The owner of the current case, null until the first init() and replaced by each later one.
    // The account is called owner1, owner2 and so on, not alice.
    std::unique_ptr<KXTestHttpClient> m_alice;
    // The second user, logged in once and used by all cases. The access test shares pages with the
    // account by its name, "bob", so the two must agree.
    std::unique_ptr<KXTestHttpClient> m_bob;
    // The folder new notes go into. It belongs to the account in m_alice, so init() sets both
    // together.
    QString m_root;
};

void TstKXNoteServerAttachments::initTestCase()
{
    // The limit goes in on the command line, so the tests and the service work from the same
    // constant.
    QVERIFY2(m_service.start(QString(), {"--attachment-limit", QString::number(attachmentLimit)}),
             qPrintable(m_service.lastError()));
    m_bob = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), m_service.token("bob"));
}

// Qt Test calls this before every data row as well as before every plain test. The static counter
// gives each call an unused name, so the owner starts with an empty bin and trashIdOf() has few
// entries to search.
void TstKXNoteServerAttachments::init()
{
    static int nCount = 0;
    const QJsonObject user = m_service.login(QStringLiteral("owner%1").arg(++nCount));
    m_root = user.value("app_folder_id").toString();
    m_alice = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), user.value("token").toString());
}

// A note has two ids: the returned page id addresses the page, its images and its shares, while
// the document id, handed out through pDocument when wanted, is what the bin works with.
QString TstKXNoteServerAttachments::newPage(QString* pDocument)
{
    const QJsonObject note = m_alice->post("documents", KXTestHttpClient::form({{"folder_id", m_root}, {"title", "pic"}})).data();
    if (pDocument)
        *pDocument = note.value("id").toString();
    return note.value("page_id").toString();
}

// Returns the reply unjudged, since many callers expect a refusal. The client is a parameter so
// that the same request can be sent as the owner, as bob or without a login.
KXTestHttpReply TstKXNoteServerAttachments::upload(KXTestHttpClient& http, const QString& sPage,
                                                   const QByteArray& bytes, const QByteArray& contentType)
{
    return http.send("POST", "page-api/" + KXTestHttpClient::segment(sPage) + "/attachments", bytes, contentType);
}

// Gives the new attachment's id, or an empty string when the upload was refused.
QString TstKXNoteServerAttachments::attach(const QString& sPage)
{
    return upload(*m_alice, sPage, png()).data().value("id").toString();
}

// The bin numbers its entries itself, so restoring or deleting one needs this lookup by the id the
// document had before. Gives -1 when none of the first 1000 entries matches.
qint64 TstKXNoteServerAttachments::trashIdOf(const QString& sOriginId)
{
    const QJsonArray entries = m_alice->get("trashes?start=0&length=1000").data().value("trashes").toArray();
    for (const QJsonValue& entry : entries) {
        if (entry.toObject().value("origin_id").toString() == sOriginId)
            return qint64(entry.toObject().value("id").toDouble());
    }
    return -1;
}

void TstKXNoteServerAttachments::typeFromContent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("claimed");
    QTest::addColumn<QByteArray>("served");
    QTest::newRow("png") << png() << QByteArray("image/png") << QByteArray("image/png");
    QTest::newRow("jpeg named png") << jpeg() << QByteArray("image/png") << QByteArray("image/jpeg");
    QTest::newRow("gif as octets") << gif() << QByteArray("application/octet-stream") << QByteArray("image/gif");
    QTest::newRow("webp claimed html") << webp() << QByteArray("text/html") << QByteArray("image/webp");
}

// The claimed type must have no influence: the WebP sample sent as text/html comes back as
// image/webp, with its bytes unchanged.
void TstKXNoteServerAttachments::typeFromContent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, claimed);
    QFETCH(QByteArray, served);
    const QString sPage = newPage();
    const KXTestHttpReply added = upload(*m_alice, sPage, bytes, claimed);
    QCOMPARE(added.errCode(), 0);
    const QString sId = added.data().value("id").toString();
    QVERIFY(!sId.isEmpty());
    // The address is relative and has no leading slash; a stored page body refers to the same
    // place with "../" in front.
    QCOMPARE(added.data().value("url").toString(), "attachments/" + sId);

    const KXTestHttpReply got = m_alice->get("attachments/" + sId);
    QCOMPARE(got.status, 200);
    QCOMPARE(got.body, bytes);
    QCOMPARE(got.header("Content-Type"), served);
    // Tells browsers to keep to the declared type instead of guessing one from the content.
    QCOMPARE(got.header("X-Content-Type-Options"), QByteArray("nosniff"));
}

void TstKXNoteServerAttachments::refusedContent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("claimed");
    QTest::newRow("svg named png") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><script>x()</script></svg>")
                                   << QByteArray("image/png");
    QTest::newRow("html") << QByteArray("<html><script>x()</script></html>") << QByteArray("image/gif");
    QTest::newRow("riff but not webp") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << QByteArray("image/webp");
    // Six of the eight signature bytes: the beginning of a signature is not enough.
    QTest::newRow("png signature cut") << QByteArray("\x89PNG\r\n", 6) << QByteArray("image/png");
    QTest::newRow("empty") << QByteArray() << QByteArray("image/png");
}

void TstKXNoteServerAttachments::refusedContent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, claimed);
    const QString sPage = newPage();
    const KXTestHttpReply refused = upload(*m_alice, sPage, bytes, claimed);
    QCOMPARE(refused.errCode(), 40002);
    // The message has to name a format that is accepted, not just say no.
    QVERIFY(refused.json.value("message").toString().contains("PNG"));
}

void TstKXNoteServerAttachments::sizeLimits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("stored");
    QTest::newRow("at the limit") << attachmentLimit << true;
    QTest::newRow("one byte over") << attachmentLimit + 1 << false;
    // 1048586 bytes, which is above the 1 MiB limit for page bodies as well. The answer must still
    // speak of the image limit.
    QTest::newRow("over the page limit too") << 1024 * 1024 + 10 << false;
}

void TstKXNoteServerAttachments::sizeLimits()
{
    QFETCH(int, size);
    QFETCH(bool, stored);
    const QString sPage = newPage();
    // The sample's 48 bytes count towards the size: at the limit, 4048 filler bytes are added to
    // reach 4096. A row with a size below 48 would not get the size it asks for.
    const QByteArray bytes = png() + QByteArray(size - png().size(), 'x');
    const KXTestHttpReply reply = upload(*m_alice, sPage, bytes);
    if (stored) {
        QCOMPARE(reply.errCode(), 0);
        QCOMPARE(m_alice->get("attachments/" + reply.data().value("id").toString()).body.size(), size);
        return;
    }
    QCOMPARE(reply.status, 413);
    QCOMPARE(reply.errCode(), 40002);
    // "4 KiB" is attachmentLimit written out, so changing the constant means changing this text
    // too.
    QVERIFY2(reply.json.value("message").toString().contains("4 KiB"), qPrintable(reply.json.value("message").toString()));
}

void TstKXNoteServerAttachments::pageBodyOverLimitKeepsPage()
{
    const QString sPage = newPage();
    const QString sApi = "page-api/" + sPage;
    // A new page is at version 1, and this save takes it to 2, the version the next save has to
    // name.
    QCOMPARE(m_alice->putJson(sApi, {{"title", "Big image"}, {"body", "<p>typed</p>"}, {"version", 1}}).errCode(), 0);
    const QString sHuge = "<p>typed</p><p>" + QString(1024 * 1024 + 100, QLatin1Char('a')) + "</p>";
    // The version is the right one and the title is new, so the size is the one reason to refuse,
    // and a save applied in part would show in the title or the version.
    const KXTestHttpReply refused = m_alice->putJson(sApi, {{"title", "Big image 2"}, {"body", sHuge}, {"version", 2}});
    QCOMPARE(refused.status, 413);
    QCOMPARE(refused.errCode(), 40002);
    QVERIFY2(refused.json.value("message").toString().contains("1 MiB"), qPrintable(refused.json.value("message").toString()));
    const QJsonObject kept = m_alice->get(sApi).data();
    QCOMPARE(kept.value("title").toString(), QStringLiteral("Big image"));
    QCOMPARE(kept.value("body").toString(), QStringLiteral("<p>typed</p>"));
    QCOMPARE(kept.value("version").toInt(), 2);
}

void TstKXNoteServerAttachments::inlineImagesBecomeAttachments_data()
{
    const auto inlined = [](const char* sType, const QByteArray& bytes) {
        return QStringLiteral("data:%1;base64,%2").arg(QLatin1String(sType), QString::fromLatin1(bytes.toBase64()));
    };
    QTest::addColumn<bool>("keep");             // kept as a new note instead of saved
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArrayList>("kept");   // the bytes of each attachment, in body order
    // A text kept from a page whose share stopped keeps its images as a save does.
    for (const bool bKeep : {false, true}) {
        // Returns the row with its first column already filled, so each use below adds just the
        // body and the expected attachments. The prefix keeps the names of the two rounds apart.
        const auto row = [bKeep](const char* sName) -> QTestData& {
            return QTest::newRow(qPrintable(QString::fromLatin1(bKeep ? "keep: " : "save: ") + QLatin1String(sName)))
                   << bKeep;
        };
        row("png") << "<p>pic <img src=\"" + inlined("image/png", png()) + "\"></p>" << QByteArrayList{png()};
        row("jpeg, single quotes, upper case, more attributes")
            << "<IMG alt=\"x\" SRC='" + inlined("IMAGE/JPEG", jpeg()) + "' width=\"20\">" << QByteArrayList{jpeg()};
        row("gif and webp") << "<img src=\"" + inlined("image/gif", gif()) + "\"><p>t</p><img src=\""
                                   + inlined("image/webp", webp()) + "\">"
                            << QByteArrayList{gif(), webp()};
        // The address says GIF but the bytes are PNG; the bytes decide, as they do for an upload.
        row("type taken from the bytes") << "<img src=\"" + inlined("image/gif", png()) + "\">" << QByteArrayList{png()};
        row("svg is no image to keep")
            << "<img src=\"" + inlined("image/svg+xml", QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><script>x()</script></svg>")) + "\">"
            << QByteArrayList{};
        // 48 + 4096 = 4144 bytes once decoded, over the limit for an image, while the base64 text
        // of about 5.5 KB stays far below the page limit. So the save succeeds and just the image
        // is dropped.
        row("over the attachment limit")
            << "<img src=\"" + inlined("image/png", png() + QByteArray(attachmentLimit, 'p')) + "\">" << QByteArrayList{};
        row("not base64") << "<img src=\"data:image/png,%89PNG\">" << QByteArrayList{};
        // The asterisk is not a base64 character; the image is dropped, not decoded without it.
        row("broken base64") << "<img src=\"data:image/png;base64,iVBO*w0KGgo=\">" << QByteArrayList{};
        row("data address only in the text") << "<p>src=\"" + inlined("image/png", png()) + "\"</p>" << QByteArrayList{};
    }
}

// The earlier page kept pasted images inside the body: a save keeps every real one as
// an attachment of the page and refers to it; anything else is dropped as before.
void TstKXNoteServerAttachments::inlineImagesBecomeAttachments()
{
    QFETCH(bool, keep);
    QFETCH(QString, body);
    QFETCH(QByteArrayList, kept);
    QString sPage = newPage();
    QString sStored;
    if (keep) {
        // A keep sends no version (it is not checked).
        const KXTestHttpReply note = m_alice->send(
            "POST", "page-api/" + sPage + "/keep",
            QJsonDocument(QJsonObject{{"title", "kept"}, {"body", body}}).toJson(QJsonDocument::Compact), "application/json");
        QCOMPARE(note.errCode(), 0);
        // A keep makes a new note, so the body to check is on that note's page, not on the one the
        // request was sent to.
        sPage = note.data().value("page_id").toString();
        sStored = m_alice->get("page-api/" + sPage).data().value("body").toString();
    } else {
        const KXTestHttpReply saved = m_alice->putJson("page-api/" + sPage, {{"title", "old"}, {"body", body}, {"version", 1}});
        QCOMPARE(saved.errCode(), 0);
        sStored = m_alice->get("page-api/" + sPage).data().value("body").toString();
        // The answer to a save already carries the rewritten body, the same one a later read
        // gives.
        QCOMPARE(saved.data().value("body").toString(), sStored);
    }
    // A data address may remain in one case: no attachment is expected and the body has no img at
    // all, as when the address is ordinary text in a paragraph.
    QVERIFY2(!sStored.contains(QLatin1String("data:image")) || (kept.isEmpty() && !sStored.contains(QLatin1String("<img"))),
             qPrintable(sStored));
    // Expects the form the service stores, with a lower case tag and double quotes, so the row
    // with IMG, SRC and single quotes also checks that the markup is normalised.
    static const QRegularExpression reference(QStringLiteral("<img [^>]*src=\"\\.\\./attachments/([0-9a-f]+)\""));
    QRegularExpressionMatchIterator found = reference.globalMatch(sStored);
    QByteArrayList served;
    while (found.hasNext()) {
        const KXTestHttpReply got = m_alice->get("attachments/" + found.next().captured(1));
        QCOMPARE(got.status, 200);
        served << got.body;
    }
    // The matches come in body order, so this checks the order too: for the GIF and WebP row,
    // served must be the GIF first, then the WebP.
    QCOMPARE(served, kept);
    // Catches what the pattern passes over, such as an img left behind without its address after
    // its image was dropped.
    QCOMPARE(sStored.count(QLatin1String("<img")), kept.size());
}

void TstKXNoteServerAttachments::access_data()
{
    QTest::addColumn<QString>("share");   // "", "read" or "edit"
    QTest::addColumn<bool>("bobReads");
    QTest::addColumn<int>("bobAddCode");
    QTest::newRow("not shared") << QString() << false << 40004;
    QTest::newRow("read share") << "read" << true << 40007;
    QTest::newRow("edit share") << "edit" << true << 0;
}

// Reading and adding are checked apart: a read share lets bob fetch the image but refuses his
// upload, and only an edit share allows both.
void TstKXNoteServerAttachments::access()
{
    QFETCH(QString, share);
    QFETCH(bool, bobReads);
    QFETCH(int, bobAddCode);
    const QString sPage = newPage();
    const QString sId = attach(sPage);
    QVERIFY(!sId.isEmpty());
    if (!share.isEmpty()) {
        QCOMPARE(m_alice->post("pages/" + sPage + "/share",
                               KXTestHttpClient::form({{"user", "bob"}, {"permission", share}})).errCode(), 0);
    }
    const KXTestHttpReply read = m_bob->get("attachments/" + sId);
    // Without a share the answer is 404, the same as for an image in the bin or deleted for good,
    // so it does not tell bob that the image exists.
    QCOMPARE(read.status, bobReads ? 200 : 404);
    // Compares both ways: the exact bytes when bob may read, and anything but those bytes when he
    // may not.
    QCOMPARE(read.body == png(), bobReads);
    QCOMPARE(upload(*m_bob, sPage, gif()).errCode(), bobAddCode);

    // A client without a token gets 401 in every row, so sharing a page with a user does not open
    // it to requests without a login.
    KXTestHttpClient anonymous(m_service.baseUrl());
    QCOMPARE(anonymous.get("attachments/" + sId).status, 401);
    QCOMPARE(upload(anonymous, sPage, gif()).status, 401);
}

void TstKXNoteServerAttachments::followsNoteToBinAndBack()
{
    QString sDocument;
    const QString sPage = newPage(&sDocument);
    const QString sId = attach(sPage);
    QCOMPARE(m_alice->del("documents/" + sDocument).errCode(), 0);
    QCOMPARE(m_alice->get("attachments/" + sId).status, 404);
    // While the note is in the bin its own owner cannot add images either, and gets the code a
    // user without a share gets.
    QCOMPARE(upload(*m_alice, sPage, png()).errCode(), 40004);
    QCOMPARE(m_alice->put("trashes/" + QString::number(trashIdOf(sDocument)) + "/restore", QByteArray()).errCode(), 0);
    // The attachment keeps its id through the bin, so references in the page body work again after
    // the restore.
    const KXTestHttpReply back = m_alice->get("attachments/" + sId);
    QCOMPARE(back.status, 200);
    QCOMPARE(back.body, png());
}

void TstKXNoteServerAttachments::deletedForGood_data()
{
    QTest::addColumn<bool>("emptyBin");
    QTest::newRow("entry deleted") << false;
    QTest::newRow("bin emptied") << true;
}

void TstKXNoteServerAttachments::deletedForGood()
{
    QFETCH(bool, emptyBin);
    QString sDocument;
    const QString sPage = newPage(&sDocument);
    const QString sId = attach(sPage);
    // The second note has the same owner and stays out of the bin, so it shows that emptying the
    // bin goes by what is in it and not by the account.
    const QString sOther = attach(newPage());
    QCOMPARE(m_alice->del("documents/" + sDocument).errCode(), 0);
    // Emptying has an address of its own; a single entry is addressed by its bin id, not by the
    // document id.
    const QString sPath = emptyBin ? QStringLiteral("trashes/empty") : "trashes/" + QString::number(trashIdOf(sDocument));
    QCOMPARE(m_alice->del(sPath).errCode(), 0);
    QCOMPARE(m_alice->get("attachments/" + sId).status, 404);
    // A live note's images are not touched.
    QCOMPARE(m_alice->get("attachments/" + sOther).status, 200);
}

void TstKXNoteServerAttachments::keptOverRestart()
{
    const QString sId = attach(newPage());
    QVERIFY2(m_service.restart(), qPrintable(m_service.lastError()));
    // The clients hold the address they were made with, so both are pointed at the one the service
    // reports after its restart. The owner's token is kept and must still be accepted. init()
    // makes a new owner client for the next case, but bob's client lives on.
    m_alice->setBaseUrl(m_service.baseUrl());
    m_bob->setBaseUrl(m_service.baseUrl());
    const KXTestHttpReply got = m_alice->get("attachments/" + sId);
    QCOMPARE(got.status, 200);
    QCOMPARE(got.body, png());
}

void TstKXNoteServerAttachments::badLimitSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("zero") << "0";
    QTest::newRow("not a number") << "20MB";
    // 1024 * 1024 * 1024 + 1, the first value past one gigabyte.
    QTest::newRow("over a gigabyte") << "1073741825";
}

void TstKXNoteServerAttachments::badLimitSetting()
{
    QFETCH(QString, value);
    // A service of its own, so the failed start leaves the shared one running. A bad value must
    // stop the start, not be replaced by a default.
    KXLocalNoteService service;
    QVERIFY(!service.start(QString(), {"--attachment-limit", value}));
}

// The tests need an event loop but no windows, so they also run without a display.
QTEST_GUILESS_MAIN(TstKXNoteServerAttachments)
#include "tst_kxnoteserver_attachments.moc"
