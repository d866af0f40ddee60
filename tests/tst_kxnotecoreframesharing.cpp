#include "tests/support/kxfakenoteservice.h"
#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "frame/kxnoteframesharing.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotesharedialog.h"
#include "views/kxsharetomeviewwidget.h"
#include "host/kxwebview.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>
#include <memory>

// Where the workspace offers sharing: the bar above the page of one's own note (never
// above a note shared with one, a folder or an empty listing), its button, the key
// on the selected note, and the key shown in the My Notes menu.
class tst_KXNoteCoreFrameSharing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shareBarOnlyForOwnNotes_data();
    void shareBarOnlyForOwnNotes();
    void shareButtonAndKeyOpenTheDialog();

private:
    KXFakeNoteService m_service;
    std::unique_ptr<KXNoteCoreFrame> m_frame;
    KXNoteCoreFramePrivate* d = nullptr;
    QStringList m_opened;
};

void tst_KXNoteCoreFrameSharing::initTestCase()
{
    QVERIFY(m_service.start());
    m_service.useSettings();
}

void tst_KXNoteCoreFrameSharing::init()
{
    m_opened.clear();
    KXNoteShareDialog::setOpener([this](const QString& sPageId, const QString& sTitle, QWidget*) {
        m_opened << sPageId + QLatin1Char('|') + sTitle;
        return false;
    });
    m_frame.reset(new KXNoteCoreFrame);
    d = m_frame->findChild<KXNoteCoreFramePrivate*>();
    QVERIFY(d);
    m_frame->resize(1000, 600);
    m_frame->show();
    m_frame->setCurrentUser(QStringLiteral("alice"));
    m_frame->selectMyNote();
    // The first listing opens the root's note, which is alice's own.
    QTRY_VERIFY(d->myNoteView->proxy() && d->myNoteView->proxy()->findRow("page_id", "P1").isValid());
    QTRY_COMPARE(d->sharing->pageId(), QStringLiteral("P1"));
}

void tst_KXNoteCoreFrameSharing::cleanup()
{
    m_frame.reset();
    d = nullptr;
    KXNoteShareDialog::setOpener(nullptr);
}

void tst_KXNoteCoreFrameSharing::shareBarOnlyForOwnNotes_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("shown");
    QTest::newRow("own note from My Notes") << 0 << "P1" << "tok" << false << true << true;
    QTest::newRow("own note from My Share") << 2 << "P7" << "tok" << false << true << true;
    QTest::newRow("note shared with the user") << 1 << "P9" << "tok" << true << false << true;
    QTest::newRow("folder row") << 0 << "" << "FOLDER" << false << false << true;
    QTest::newRow("empty listing") << 0 << "" << "DOC" << false << false << true;
    // The page shown stays, and so does the note the bar shares.
    QTest::newRow("list in the background") << 2 << "P7" << "tok" << false << true << false;
}

void tst_KXNoteCoreFrameSharing::shareBarOnlyForOwnNotes()
{
    QFETCH(int, view);
    QFETCH(QString, page);
    QFETCH(QString, marker);
    QFETCH(bool, shared);
    QFETCH(bool, offered);
    QFETCH(bool, shown);
    QVERIFY(d->sharing->bar()->isVisibleTo(d->pageNote));
    KXNoteViewWidget* views[] = {d->myNoteView, d->shareToMeView, d->myShareView};
    if (shown)
        d->KXCenterStackedWidget->setCurrentWidget(views[view]);
    emit views[view]->nodeClicked(page, marker, shared);
    const QString sShared = shown ? page : QStringLiteral("P1");
    QCOMPARE(d->sharing->bar()->isVisibleTo(d->pageNote), offered);
    QCOMPARE(d->sharing->pageId(), offered ? sShared : QString());
    d->sharing->button()->click();
    QCOMPARE(m_opened.size(), offered ? 1 : 0);
    if (offered)
        QCOMPARE(m_opened.first().section(QLatin1Char('|'), 0, 0), sShared);
}

void tst_KXNoteCoreFrameSharing::shareButtonAndKeyOpenTheDialog()
{
    // The row that opened the page names the note in the dialog...
    d->sharing->button()->click();
    QCOMPARE(m_opened, QStringList{"P1|First note"});
    // ...and so does the page's title, once it reports a new one.
    m_opened.clear();
    emit d->webView->velTitleChanged(QStringLiteral("P1"), QStringLiteral("First note, renamed"));
    d->sharing->button()->click();
    QCOMPARE(m_opened, QStringList{"P1|First note, renamed"});

    // The key shares the note selected in My Notes, under the title its row shows (the
    // page's new title reached the row too).
    m_opened.clear();
    KXNoteListView* list = d->myNoteView->listView();
    list->setCurrentIndex(d->myNoteView->proxy()->findRow("page_id", "P1"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_opened, QStringList{"P1|First note, renamed"});
    QCOMPARE(d->myNoteView->menus()->action(KXMyNoteMenus::Share)->shortcut(), d->keyboard->action(KXNoteFrameKeyboard::Share)->shortcut());

    // A folder row is not shared.
    m_opened.clear();
    list->setCurrentIndex(d->myNoteView->proxy()->findRow("id", "A"));
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_opened, QStringList());
}

QTEST_MAIN(tst_KXNoteCoreFrameSharing)
#include "tst_kxnotecoreframesharing.moc"
