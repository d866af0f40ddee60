// Sharing through the interface, end to end against the local note service with the
// demo seed: alice shares a note with bob from her list, bob's Shared To Me follows,
// alice changes and stops the share, and her My Share rows tell her where it stands.
#include "tests/support/kxlocalnoteservice.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "views/kxnotemyshareslistviewdelegate.h"
#include "views/kxnoteproxymodel.h"
#include "service/kxnoterecords.h"
#include "views/kxnotesharedialog.h"
#include "service/kxnoteviewwidget_p.h"
#include "host/kxqmessagebox.h"
#include "host/kxqoperationtip.h"
#include "views/kxsharetomeviewwidget.h"
#include "tests/support/kxtesthttpclient.h"
#include "tests/support/kxtestviews.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

using Tester = QAbstractItemModelTester;

// The visible entries of the menu a right click at point (viewport coordinates) opens,
// closed again at once; empty when no menu opened. The menu runs its own loop, so the
// close is queued before the click.
QStringList rightClickMenu(QAbstractItemView* view, const QPoint& point)
{
    QStringList entries;
    bool bOpened = false;
    QTimer::singleShot(0, [&entries, &bOpened] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(widget);
            if (!menu || !menu->isVisible())
                continue;
            bOpened = true;
            for (QAction* action : menu->actions()) {
                if (action->isVisible())
                    entries << action->text();
            }
            menu->close();
        }
    });
    emit view->customContextMenuRequested(point);
    QCoreApplication::processEvents();
    // An empty menu frame is a menu too.
    return bOpened && entries.isEmpty() ? QStringList{"(an empty menu)"} : entries;
}

std::unique_ptr<Tester> watch(QAbstractItemModel* model)
{
    return std::make_unique<Tester>(model, Tester::FailureReportingMode::Fatal);
}

QStringList rowTexts(const QStandardItemModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->item(r)->text();
    return out;
}

} // namespace

class tst_KXSharingEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void aliceSharesWithBob();
    void dialogFindsPeopleAsYouType_data();
    void dialogFindsPeopleAsYouType();
    void dialogExplainsRefusals();
    void dialogStopsOneRecipient();
    void stoppedShareLeavesWhenUsed_data();
    void stoppedShareLeavesWhenUsed();

private:
    // Makes sAccount the module's current user (one user at a time, as in the client).
    QString logIn(KXNoteViewWidget* view, const QString& sAccount);
    // A client of the service with a token of its own (the module's logins end earlier ones).
    KXTestHttpClient http(const QString& sAccount);
    QString newAliceNote(const QString& sTitle);
    // Alice's My Share row of the page, listed afresh; invalid when it is not listed.
    QModelIndex myShareRow(const QString& sPageId);
    QString myShareSummary(const QString& sPageId);
    // One visible poll of bob's Shared To Me, and the listing it may start.
    void pollBob();
    std::unique_ptr<KXNoteShareDialog> openDialog(const QString& sPageId, const QString& sTitle);

    KXLocalNoteService m_service;
    std::unique_ptr<KXMyNoteViewWidget> m_myNotes;
    std::unique_ptr<KXMyShareViewWidget> m_myShare;
    std::unique_ptr<KXShareToMeViewWidget> m_bobShared;
    std::vector<std::unique_ptr<Tester>> m_testers;
    QString m_aliceRoot;
};

void tst_KXSharingEndToEnd::initTestCase()
{
    if (KXLocalNoteService::serverBinary().isEmpty())
        QSKIP("kxnote-server is not built");
    QVERIFY2(m_service.start(QStringLiteral("demo")), qPrintable(m_service.lastError()));
    m_service.setModuleSettings();
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    QVERIFY(!m_service.token("carol").isEmpty());

    m_myNotes = std::make_unique<KXMyNoteViewWidget>();
    m_myShare = std::make_unique<KXMyShareViewWidget>();
    m_bobShared = std::make_unique<KXShareToMeViewWidget>();
    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(m_myNotes.get()),
                                   static_cast<KXNoteViewWidget*>(m_myShare.get()),
                                   static_cast<KXNoteViewWidget*>(m_bobShared.get())}) {
        view->initView();
        m_testers.push_back(watch(view->proxy()));
        view->resize(500, 600);
        view->show();
    }
    logIn(m_myNotes.get(), "alice");
    m_aliceRoot = m_myNotes->appFolderId();
    QVERIFY(!m_aliceRoot.isEmpty());
}

void tst_KXSharingEndToEnd::cleanupTestCase()
{
    m_testers.clear();
    m_myNotes.reset();
    m_myShare.reset();
    m_bobShared.reset();
    m_service.stop();
}

void tst_KXSharingEndToEnd::cleanup()
{
    KXNoteShareDialog::setOpener(nullptr);
    KXQMessageBox::setResponder(nullptr);
    logIn(m_myNotes.get(), "alice");
}

QString tst_KXSharingEndToEnd::logIn(KXNoteViewWidget* view, const QString& sAccount)
{
    KXNoteViewWidgetPrivate::setCurrentUser(nullptr);
    view->setUserName(sAccount);
    return view->updateUserToken();
}

KXTestHttpClient tst_KXSharingEndToEnd::http(const QString& sAccount)
{
    return KXTestHttpClient(m_service.baseUrl(), m_service.token(sAccount));
}

QString tst_KXSharingEndToEnd::newAliceNote(const QString& sTitle)
{
    return http("alice").post("documents", KXTestHttpClient::form({{"folder_id", m_aliceRoot}, {"title", sTitle}}))
        .data()
        .value("page_id")
        .toString();
}

QModelIndex tst_KXSharingEndToEnd::myShareRow(const QString& sPageId)
{
    m_myShare->loadArea(nullptr, QString());
    if (!QTest::qWaitFor([this] { return m_myShare->pageStack()->currentWidget() != m_myShare->loadingPage(); }))
        return QModelIndex();
    return m_myShare->proxy()->findRow("id", sPageId);
}

QString tst_KXSharingEndToEnd::myShareSummary(const QString& sPageId)
{
    const QModelIndex row = myShareRow(sPageId);
    if (!row.isValid())
        return QStringLiteral("(not listed)");
    KXNoteProxyModel* proxy = m_myShare->proxy();
    return KXNoteMySharesListViewDelegate::summaryText(proxy->fieldText(row, "reserved1"),
                                                       proxy->fieldText(row, "reserved2").toInt(),
                                                       proxy->fieldText(row, "unreadCount").toInt());
}

void tst_KXSharingEndToEnd::pollBob()
{
    logIn(m_bobShared.get(), "bob");
    QSignalSpy badge(m_bobShared.get(), &KXShareToMeViewWidget::updateUnReadNum);
    QSignalSpy opened(m_bobShared.get(), &KXNoteViewWidget::nodeClicked);
    m_bobShared->onUpdateTimeout();
    QVERIFY(badge.wait());
    // A changed count starts a listing, which ends by opening the first row again.
    QTRY_VERIFY(opened.count() > 0);
}

std::unique_ptr<KXNoteShareDialog> tst_KXSharingEndToEnd::openDialog(const QString& sPageId, const QString& sTitle)
{
    auto dialog = std::make_unique<KXNoteShareDialog>(sPageId, sTitle);
    m_testers.push_back(watch(dialog->peopleModel()));
    m_testers.push_back(watch(dialog->recipientsModel()));
    dialog->show();
    return dialog;
}

void tst_KXSharingEndToEnd::aliceSharesWithBob()
{
    const QString sPage = newAliceNote("Meeting agenda");

    // Bob's Shared To Me before: the seed's three shares, two of them unread.
    logIn(m_bobShared.get(), "bob");
    m_bobShared->loadArea(nullptr, QString());
    QTRY_COMPARE(m_bobShared->proxy()->rowCount(), 3);
    pollBob();

    // Alice picks "Share…" on the note's row in My Notes.
    logIn(m_myNotes.get(), "alice");
    m_myNotes->openFolder(m_aliceRoot);
    QTRY_VERIFY(m_myNotes->proxy()->findRow("page_id", sPage).isValid());
    QString openedPage, openedTitle;
    KXNoteShareDialog::setOpener([&](const QString& sPageId, const QString& sTitle, QWidget*) {
        openedPage = sPageId;
        openedTitle = sTitle;
        return false;
    });
    m_myNotes->listView()->setCurrentIndex(m_myNotes->proxy()->findRow("page_id", sPage));
    m_myNotes->prepareContextMenu(m_myNotes->listView()->currentIndex());
    QAction* share = m_myNotes->menus()->action(KXMyNoteMenus::Share);
    QVERIFY(share->isVisible());
    share->trigger();
    QCOMPARE(openedPage, sPage);
    QCOMPARE(openedTitle, QStringLiteral("Meeting agenda"));

    // In the dialog: find bob, keep "Can view", share.
    auto dialog = openDialog(openedPage, openedTitle);
    QSignalSpy idle(dialog.get(), &KXNoteShareDialog::idle);
    QVERIFY(idle.wait());
    QCOMPARE(dialog->recipientsModel()->rowCount(), 0);
    QTest::keyClicks(dialog->searchEdit(), "bob");
    QTRY_COMPARE(rowTexts(dialog->peopleModel()), QStringList{"Bob (bob)"});
    QCOMPARE(dialog->permissionBox()->currentText(), QStringLiteral("Can view"));
    QTRY_VERIFY(dialog->shareButton()->isEnabled());
    QTest::mouseClick(dialog->shareButton(), Qt::LeftButton);
    QTRY_COMPARE(rowTexts(dialog->recipientsModel()), QStringList{"Bob (bob) \u2014 Can view \u00b7 Not read yet"});
    QCOMPARE(dialog->messageLabel()->text(), QStringLiteral("Shared with Bob, who can view it."));
    QVERIFY(dialog->hasChanged());
    QCOMPARE(myShareSummary(sPage), QStringLiteral("Bob \u00b7 unread"));

    // Bob: one poll brings the badge and the new row, unread, from Alice.
    pollBob();
    QVERIFY(m_bobShared->proxy()->findRow("page_id", sPage).isValid());
    KXNoteProxyModel* bobRows = m_bobShared->proxy();
    const QModelIndex row = bobRows->findRow("page_id", sPage);
    QCOMPARE(bobRows->fieldText(row, "title"), QStringLiteral("Meeting agenda"));
    QCOMPARE(bobRows->fieldText(row, "permission_type"), QStringLiteral("0"));
    const auto sharer = KXNoteRecords::findUser(bobRows->fieldText(row, "share_by"));
    QVERIFY(sharer);
    QCOMPARE(sharer->stringValue("name"), QStringLiteral("Alice"));
    QCOMPARE(http("bob").get("pages/shares/status?mode=1").data().value("unread").toInt(), 3);

    // Bob opens it (the page fetch marks it read); read-only, so his save is refused.
    KXTestHttpClient bobHttp = http("bob");
    const KXTestHttpReply page = bobHttp.get("page-api/" + sPage);
    QCOMPARE(page.data().value("editable").toBool(), false);
    QJsonObject save{{"title", "Meeting agenda"}, {"body", "<p>bob's point</p>"},
                     {"version", page.data().value("version").toInt()}};
    QCOMPARE(bobHttp.putJson("page-api/" + sPage, save).errCode(), 40007);
    logIn(m_myNotes.get(), "alice");
    QCOMPARE(myShareSummary(sPage), QStringLiteral("Bob \u00b7 read"));

    // Alice makes bob an editor; now his save goes through.
    QVERIFY(!dialog->isBusy());
    dialog->recipientsView()->setCurrentIndex(dialog->recipientsModel()->index(0, 0));
    QTRY_VERIFY(dialog->recipientPermissionBox()->isEnabled());
    QCOMPARE(dialog->recipientPermissionBox()->currentText(), QStringLiteral("Can view"));
    dialog->recipientPermissionBox()->setFocus();
    QTest::keyClick(dialog->recipientPermissionBox(), Qt::Key_Down);
    QTRY_COMPARE(dialog->messageLabel()->text(), QStringLiteral("Bob can now edit this note."));
    QTRY_COMPARE(rowTexts(dialog->recipientsModel()), QStringList{"Bob (bob) \u2014 Can edit \u00b7 Read"});
    QCOMPARE(http("bob").putJson("page-api/" + sPage, save).errCode(), 0);
    QCOMPARE(myShareSummary(sPage), QStringLiteral("Bob \u00b7 read"));
    dialog.reset();

    // Alice stops sharing from her My Share row, after saying yes.
    QStringList questions;
    KXQMessageBox::setResponder([&](const QString& sText, const QString&) {
        questions << sText;
        return KXOk;
    });
    KXQOperationTip::clearLastText();
    const QModelIndex shared = myShareRow(sPage);
    KXNoteListView* list = m_myShare->listView();
    // A right click on the row offers its entries; beside the rows nothing shows.
    QCOMPARE(rightClickMenu(list, list->visualRect(shared).center()),
             (QStringList{"Manage sharing\u2026", "Stop sharing", "History\u2026"}));
    QCOMPARE(rightClickMenu(list, QPoint(5, list->viewport()->height() - 5)), QStringList());
    QCOMPARE(list->currentIndex(), shared);
    m_myShare->stopAction()->trigger();
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions.first().contains("Meeting agenda"));
    QTRY_COMPARE(KXQOperationTip::lastText(), QStringLiteral("Sharing stopped"));
    QTRY_COMPARE(m_myShare->pageStack()->currentWidget() == m_myShare->loadingPage(), false);
    QVERIFY(!m_myShare->proxy()->findRow("id", sPage).isValid());

    // ...and it leaves bob's list on the next listing.
    logIn(m_bobShared.get(), "bob");
    m_bobShared->loadArea(nullptr, QString());
    QTRY_COMPARE(m_bobShared->proxy()->rowCount(), 3);
    QVERIFY(!m_bobShared->proxy()->findRow("page_id", sPage).isValid());
    QCOMPARE(http("bob").get("page-api/" + sPage).errCode(), 40004);
}

void tst_KXSharingEndToEnd::dialogFindsPeopleAsYouType_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing typed: everyone else") << QString() << QStringList{"Bob (bob)", "carol"} << QString();
    QTest::newRow("case folded") << "BO" << QStringList{"Bob (bob)"} << QString();
    QTest::newRow("part of an account") << "aro" << QStringList{"carol"} << QString();
    QTest::newRow("never oneself") << "alice" << QStringList() << "Nobody matches \"alice\".";
    QTest::newRow("characters of addresses") << "/?&#%" << QStringList() << "Nobody matches \"/?&#%\".";
}

void tst_KXSharingEndToEnd::dialogFindsPeopleAsYouType()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, people);
    QFETCH(QString, message);
    auto dialog = openDialog(newAliceNote("find people"), "find people");
    QTRY_VERIFY(!dialog->isBusy());
    const QStringList everyone = rowTexts(dialog->peopleModel());
    QTest::keyClicks(dialog->searchEdit(), typed);
    // Typing only starts the pause; one request goes once it is over.
    QCOMPARE(dialog->isBusy(), false);
    QCOMPARE(rowTexts(dialog->peopleModel()), everyone);
    QTRY_COMPARE(rowTexts(dialog->peopleModel()), people);
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(dialog->messageLabel()->text(), message);
    QCOMPARE(dialog->shareButton()->isEnabled(), people.size() == 1 && !typed.isEmpty());
}

void tst_KXSharingEndToEnd::dialogExplainsRefusals()
{
    // A note bob shares with alice: she may read it, but not see or change who has it.
    KXTestHttpClient alice = http("alice");
    QString sPage;
    for (const QJsonValue& v : alice.get("pages/shares?length=100").data().value("shares").toArray()) {
        if (v.toObject().value("title").toString() == "Quarterly report")
            sPage = v.toObject().value("page_id").toString();
    }
    QVERIFY(!sPage.isEmpty());
    auto dialog = openDialog(sPage, QString());
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(dialog->messageLabel()->text(), KXNoteShareDialog::refusalMessage(40004));
    QCOMPARE(dialog->messageLabel()->property("error").toBool(), true);
    // Nor may she share it.
    QTest::keyClicks(dialog->searchEdit(), "carol");
    QTRY_COMPARE(rowTexts(dialog->peopleModel()), QStringList{"carol"});
    QTRY_VERIFY(dialog->shareButton()->isEnabled());
    dialog->shareButton()->click();
    QTRY_VERIFY(!dialog->isBusy());
    QCOMPARE(dialog->messageLabel()->text(), KXNoteShareDialog::refusalMessage(40004));
    QCOMPARE(dialog->hasChanged(), false);
}

void tst_KXSharingEndToEnd::dialogStopsOneRecipient()
{
    const QString sPage = newAliceNote("two readers");
    KXTestHttpClient alice = http("alice");
    for (const char* account : {"bob", "carol"})
        QCOMPARE(alice.post("pages/" + sPage + "/share", QByteArray("user=") + account).errCode(), 0);
    QCOMPARE(myShareSummary(sPage), QStringLiteral("Bob, carol \u00b7 unread"));

    auto dialog = openDialog(sPage, "two readers");
    QSignalSpy changed(dialog.get(), &KXNoteShareDialog::sharesChanged);
    QTRY_COMPARE(dialog->recipientsModel()->rowCount(), 2);
    // The people search the dialog starts with may still be out after the recipients
    // came back; only from idle does "nothing sent" show.
    QTRY_VERIFY(!dialog->isBusy());
    int nAsked = 0;
    KXStandardButton answer = KXCancel;
    KXQMessageBox::setResponder([&](const QString&, const QString&) {
        ++nAsked;
        return answer;
    });
    dialog->recipientsView()->setCurrentIndex(dialog->recipientsModel()->index(1, 0));
    QTRY_VERIFY(dialog->removeButton()->isEnabled());
    dialog->removeButton()->click();
    QCOMPARE(nAsked, 1);
    QCOMPARE(dialog->isBusy(), false);   // a "no" sends nothing
    answer = KXOk;
    dialog->removeButton()->click();
    QTRY_COMPARE(dialog->messageLabel()->text(), QStringLiteral("Stopped sharing with carol."));
    QTRY_COMPARE(dialog->recipientsModel()->rowCount(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), sPage);
    QCOMPARE(myShareSummary(sPage), QStringLiteral("Bob \u00b7 unread"));
}

void tst_KXSharingEndToEnd::stoppedShareLeavesWhenUsed_data()
{
    QTest::addColumn<bool>("save");     // else its page failed at the service
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("unsaved");  // the failed page still holds text the user typed
    QTest::addColumn<QString>("tip");
    const QString gone = QStringLiteral("This note is no longer shared with you, so it has left Shared To Me.");
    const QString goneUnsaved = QStringLiteral(
        "This note is no longer shared with you, so your last changes could not be saved. They are still on the page: "
        "choose \"Save as my note\" there to keep them in My Notes.");
    QTest::newRow("saved after the share stopped") << true << true << false << gone;
    QTest::newRow("saved into a folder that is gone") << true << false << false << KXNoteViewWidget::failureReason(40004);
    QTest::newRow("page failed after the share stopped") << false << true << false << gone;
    QTest::newRow("page with unsaved text failed after the share stopped") << false << true << true << goneUnsaved;
    QTest::newRow("page failed while still shared") << false << false << false << QString();
    QTest::newRow("page with unsaved text failed while still shared") << false << false << true << QString();
}

// Alice stops a share while bob has it listed: when his save of it is answered "not
// found", or its page fails, the row leaves his Shared To Me and he is told why; while
// it is still shared, the row stays.
void tst_KXSharingEndToEnd::stoppedShareLeavesWhenUsed()
{
    QFETCH(bool, save);
    QFETCH(bool, stopped);
    QFETCH(bool, unsaved);
    QFETCH(QString, tip);
    const QString sPage = newAliceNote("soon unshared");
    KXTestHttpClient alice = http("alice");
    QCOMPARE(alice.post("pages/" + sPage + "/share", QByteArray("user=bob")).errCode(), 0);
    logIn(m_bobShared.get(), "bob");
    m_bobShared->loadArea(nullptr, QString());
    QTRY_VERIFY(m_bobShared->proxy()->findRow("page_id", sPage).isValid());
    QVERIFY(KXTestViews::settle(*m_bobShared));
    if (stopped)
        QCOMPARE(alice.del("pages/" + sPage + "/shares/bob").errCode(), 0);
    const QString sFolder = stopped ? m_service.login("bob").value("app_folder_id").toString() : "no-such-folder";
    KXShareToMeViewWidget::setFolderChooser([&](QWidget*, const QString&) { return sFolder; });
    KXQOperationTip::clearLastText();
    if (save) {
        m_bobShared->listView()->setCurrentIndex(m_bobShared->proxy()->findRow("page_id", sPage));
        m_bobShared->saveAction()->trigger();
    }
    QSignalSpy opened(m_bobShared.get(), &KXNoteViewWidget::nodeClicked);
    QSignalSpy ended(m_bobShared.get(), &KXShareToMeViewWidget::shareEndedWithUnsavedText);
    if (!save)
        m_bobShared->checkShare(sPage, unsaved);
    QVERIFY(KXTestViews::settle(*m_bobShared));
    QTRY_COMPARE(KXQOperationTip::lastText(), tip);
    // Text the service did not take stays on the page: no other note opens over it, and
    // the page is told its share has ended (it then offers to keep the text).
    if (unsaved && stopped)
        QCOMPARE(opened.count(), 0);
    QCOMPARE(ended.count(), unsaved && stopped ? 1 : 0);
    if (!ended.isEmpty())
        QCOMPARE(ended.first().first().toString(), sPage);
    if (!save) {
        // Checked once: a page that keeps failing does not list again and again.
        m_bobShared->checkShare(sPage);
        QVERIFY(m_bobShared->isWorkerIdle());
    }
    QCOMPARE(m_bobShared->proxy()->findRow("page_id", sPage).isValid(), !stopped);
    QCOMPARE(m_bobShared->pageStack()->currentWidget(), static_cast<QWidget*>(m_bobShared->listView()));
    KXShareToMeViewWidget::setFolderChooser(nullptr);
    if (!stopped)
        QCOMPARE(alice.del("pages/" + sPage + "/shares/bob").errCode(), 0);
}

QTEST_MAIN(tst_KXSharingEndToEnd)
#include "tst_kxsharingendtoend.moc"
