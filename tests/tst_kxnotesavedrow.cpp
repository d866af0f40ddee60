// The list follows the page: a note saved in its page shows its new time and the start of
// its text in its row at once (a folder's row or a search hit's), without the folder being
// listed again, and the selection, the scroll position and the row's place stay. A note
// that is only a picture says "[Image]". The workspace with the real page editor (Qt
// WebEngine) on the local note service; its lists come from a scripted service that
// answers what the local one answered, with every note's time set back to 2020, so a new
// time shows whatever minute the test runs in.
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxwebview.h"
#include "service/kxnoterecords.h"
#include "tests/support/kxlocalnoteservice.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestpagescript.h"
#include "views/kxmynotelistviewdelegate.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using Srv = KXScriptedHttpServer;

namespace {

const int kNotes = 30;
const char kOldTime[] = "2020-01-02T03:04:05.000Z";

// A PNG of one pixel, as a pasted picture comes into the page.
const char kPixel[] = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

QString noteTitle(int n)
{
    return QStringLiteral("Row note %1").arg(n, 2, 10, QLatin1Char('0'));
}

// Every note of an answer's array as if it last changed in 2020.
QJsonArray agedNotes(QJsonArray notes)
{
    for (int i = 0; i < notes.size(); ++i) {
        QJsonObject note = notes.at(i).toObject();
        note["updated_at"] = QLatin1String(kOldTime);
        notes[i] = note;
    }
    return notes;
}

QString jsArgument(const QString& sText)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{sText}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

class tst_KXNoteSavedRow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void savedPageUpdatesItsRow_data();
    void savedPageUpdatesItsRow();

private:
    // Answers the module's requests from the answers fetched from the local service.
    bool answer(const Srv::Request& request, Srv::Reply& reply) const;
    QVariant js(const QString& script) const { return KXTestPageScript::eval(*m_frame, script); }
    int listingsAsked() const;
    QModelIndex rowOf(const QString& sTitle) const;
    QString field(const QModelIndex& row, const char* sField) const
    {
        return m_notes->proxy()->fieldText(row, QLatin1String(sField));
    }

    KXLocalNoteService m_service;
    Srv m_lists;
    std::unique_ptr<KXTestHttpClient> m_http;
    QString m_root;
    QMap<QString, QByteArray> m_answers; // "METHOD path" -> body
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    KXMyNoteViewWidget* m_notes = nullptr;
};

void tst_KXNoteSavedRow::initTestCase()
{
    if (!KXWebView::engineBuilt())
        QSKIP("built without Qt WebEngine");
    QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
    const QJsonObject alice = m_service.login(QStringLiteral("alice"));
    m_root = alice.value("app_folder_id").toString();
    m_http = std::make_unique<KXTestHttpClient>(m_service.baseUrl(), alice.value("token").toString());
    for (int n = 1; n <= kNotes; ++n) {
        const QJsonObject made =
            m_http->post("documents", KXTestHttpClient::form({{"folder_id", m_root}, {"title", noteTitle(n)}})).data();
        QCOMPARE(m_http->putJson("page-api/" + KXTestHttpClient::segment(made.value("page_id").toString()),
                                 {{"title", noteTitle(n)}, {"body", QStringLiteral("<p>old text %1</p>").arg(n)},
                                  {"version", 1}})
                     .errCode(),
                 0);
    }
    // What the workspace asks for, as the local service answers it.
    QJsonObject listing = m_http->get("documents?folder=" + KXTestHttpClient::segment(m_root)).data();
    QCOMPARE(listing.value("documents").toArray().size(), kNotes);
    listing["documents"] = agedNotes(listing.value("documents").toArray());
    QJsonObject hits = m_http->post("search/document", "search=Row%20note&start=0&length=100").data();
    QCOMPARE(hits.value("pages").toArray().size(), kNotes);
    hits["pages"] = agedNotes(hits.value("pages").toArray());
    const auto envelope = [](const QJsonObject& data) {
        return Srv::envelope(QJsonDocument(data).toJson(QJsonDocument::Compact));
    };
    m_answers["POST velSpace/getAccessTokenV2"] = QJsonDocument(alice).toJson(QJsonDocument::Compact);
    m_answers["GET documents"] = envelope(listing);
    m_answers["POST search/document"] = envelope(hits);
    m_answers["GET folders/" + m_root + "/tree"] = envelope(m_http->get("folders/" + m_root + "/tree").data());
    m_answers["GET pages/shares/status"] = envelope(m_http->get("pages/shares/status?mode=1").data());
    QVERIFY(m_lists.start());
    m_lists.setHandler([this](const Srv::Request& request, Srv::Reply& reply) { return answer(request, reply); });

    kxAppInfo* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_lists.baseUrl());
    info->setAppInfo(kxAppInfo::EditorBase, m_service.baseUrl() + QStringLiteral("page/"));
    info->setAppInfo(kxAppInfo::AppCode, m_service.appCode());
    info->setAppInfo(kxAppInfo::SignKey, m_service.signKey());
    m_frame = std::make_unique<KXNoteCoreFrame>();
    m_frame->resize(1200, 760);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    m_frame->setCurrentUser(QStringLiteral("alice"));
    m_frame->selectMyNote();
    auto* d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    QVERIFY(d);
    m_notes = d->myNoteView;
}

bool tst_KXNoteSavedRow::answer(const Srv::Request& request, Srv::Reply& reply) const
{
    const QString sKey = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path().mid(1);
    if (!m_answers.contains(sKey))
        return false;
    reply.body = m_answers.value(sKey);
    return true;
}

void tst_KXNoteSavedRow::init()
{
    // Each case starts from the folder as listed.
    m_notes->search(QString());
    QTRY_VERIFY_WITH_TIMEOUT(!m_notes->isSearching() && m_notes->proxy()->rowCount() == kNotes
                                 && m_notes->pageStack()->currentWidget() == m_notes->listView(),
                             15000);
}

void tst_KXNoteSavedRow::cleanupTestCase()
{
    m_frame.reset();
}

int tst_KXNoteSavedRow::listingsAsked() const
{
    int n = 0;
    for (const Srv::Request& request : m_lists.requests())
        n += request.path() == QLatin1String("/documents") ? 1 : 0;
    return n;
}

QModelIndex tst_KXNoteSavedRow::rowOf(const QString& sTitle) const
{
    return m_notes->proxy()->findRow(QStringLiteral("name"), sTitle);
}

void tst_KXNoteSavedRow::savedPageUpdatesItsRow_data()
{
    QTest::addColumn<bool>("searching");
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("preview"); // the row's line; empty: a hit, which shows none
    QTest::newRow("folder listing") << false << 13 << "<p>Fresh   words\nfor the list</p>"
                                    << "Fresh words for the list";
    QTest::newRow("folder listing, a picture only")
        << false << 15 << QStringLiteral("<p><img src=\"data:image/png;base64,%1\"></p>").arg(QLatin1String(kPixel))
        << "[Image]";
    QTest::newRow("folder listing, a picture first")
        << false << 17
        << QStringLiteral("<p><img src=\"data:image/png;base64,%1\"></p><p>and words</p>").arg(QLatin1String(kPixel))
        << "[Image] and words";
    QTest::newRow("search results") << true << 19 << "<p>Fresh words of a hit</p>" << "";
}

void tst_KXNoteSavedRow::savedPageUpdatesItsRow()
{
    QFETCH(bool, searching);
    QFETCH(int, note);
    QFETCH(QString, body);
    QFETCH(QString, preview);
    if (searching) {
        m_notes->search(QStringLiteral("Row note"));
        QTRY_VERIFY(m_notes->isSearching() && m_notes->proxy()->rowCount() == kNotes);
    }
    KXNoteListView* list = m_notes->listView();
    const QString sTitle = noteTitle(note);
    QModelIndex row = rowOf(sTitle);
    QVERIFY(row.isValid());
    // The note in the middle of a scrolled list, opened by a click.
    list->scrollTo(row, QAbstractItemView::PositionAtCenter);
    QTRY_VERIFY(list->verticalScrollBar()->value() > 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row).center());
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('title').value")).toString(), sTitle, 20000);
    QTRY_VERIFY(!js(QStringLiteral("document.getElementById('title').disabled")).toBool());
    const QString sPageId = field(row, "page_id");
    const QString sOldTime = field(row, "updated_at");
    QCOMPARE(sOldTime, KXNoteRecords::convertTime(QLatin1String(kOldTime), false));
    const int nScroll = list->verticalScrollBar()->value();
    const int nPlace = row.row();
    const int nListings = listingsAsked();

    js(QStringLiteral("(function(b){ var ed = document.querySelector('#body .ProseMirror').editor;"
                      " ed.commands.setContent(b, true); })(%1)")
           .arg(jsArgument(body)));
    QTRY_VERIFY(m_frame->hasUnsavedChanges());
    QVERIFY(m_frame->saveAll(15000));

    // The row says what the service now holds.
    const QJsonObject stored = m_http->get("page-api/" + KXTestHttpClient::segment(sPageId)).data();
    const QString sNewTime = KXNoteRecords::convertTime(stored.value("updated_at").toString(), false);
    QVERIFY(sNewTime != sOldTime);
    QTRY_COMPARE(field(rowOf(sTitle), "updated_at"), sNewTime);
    row = rowOf(sTitle);
    if (!preview.isEmpty()) {
        QCOMPARE(KXMyNoteListViewDelegate::previewLine(field(row, "reserved5")), preview);
        QCOMPARE(field(row, "reserved5"), stored.value("preview").toString());
    }
    // Nothing was listed again; the row, the selection and the scroll position stay.
    QCOMPARE(listingsAsked(), nListings);
    QCOMPARE(m_notes->isSearching(), searching);
    QCOMPARE(m_notes->proxy()->rowCount(), kNotes);
    QCOMPARE(row.row(), nPlace);
    QCOMPARE(list->currentIndex().row(), nPlace);
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    QCOMPARE(list->verticalScrollBar()->value(), nScroll);
    // The store holds it too: the rows read again show the same.
    if (!searching) {
        m_notes->reloadList();
        QCOMPARE(field(rowOf(sTitle), "updated_at"), sNewTime);
        if (!preview.isEmpty())
            QCOMPARE(KXMyNoteListViewDelegate::previewLine(field(rowOf(sTitle), "reserved5")), preview);
    }
}

int main(int argc, char** argv)
{
    KXWebView::prepareEnvironment();
    QApplication app(argc, argv);
    tst_KXNoteSavedRow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kxnotesavedrow.moc"
