#include "tests/support/kxlocalnoteservice.h"
#include "views/kxmynotelistviewdelegate.h"
#include "views/kxmynoteviewwidget.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "service/kxnotesearchhit.h"
#include "service/kxnoteviewwidget_p.h"
#include "views/kxsearchhitrow.h"

#include <QItemSelectionModel>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

// Searching in the My Notes view against the local note service with 250 generated
// notes ("Note 1" ... "Note 250", all starting with "Note"): hits come a page at a time
// as the list is scrolled, the count says how many there are, hit rows show folder path
// and snippet, the page is cleared when the open note is not among the hits, and every
// key that moves in the hits opens the hit it settles on, also past the last one loaded.
class tst_KXMyNoteSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scrollingLoadsEveryHit();
    void hitRowShowsPathAndSnippet_data();
    void hitRowShowsPathAndSnippet();
    void openNoteClearedUnlessAHit_data();
    void openNoteClearedUnlessAHit();
    void keysOpenTheHitTheySettleOn_data();
    void keysOpenTheHitTheySettleOn();

private:
    void searchAndWait(const QString& sText);
    QStringList shownTitles() const;
    QModelIndex rowTitled(const QString& sTitle) const;
    QString pageOf(const QModelIndex& row) const { return m_view->proxy()->fieldText(row, "page_id"); }
    void scrollToEnd();

    KXLocalNoteService m_service;
    std::unique_ptr<KXMyNoteViewWidget> m_view;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_KXMyNoteSearch::initTestCase()
{
    if (KXLocalNoteService::serverBinary().isEmpty())
        QSKIP("kxnote-server is not built");
    QVERIFY2(m_service.start(QStringLiteral("large 250")), qPrintable(m_service.lastError()));
    m_service.setModuleSettings();
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
}

void tst_KXMyNoteSearch::init()
{
    KXNoteDataBase::instance()->getTable("notes")->clear();
    m_view.reset(new KXMyNoteViewWidget);
    m_view->initView();
    m_tester.reset(new QAbstractItemModelTester(m_view->proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    m_view->resize(400, 600);
    m_view->show();
    KXNoteViewWidgetPrivate::setCurrentUser(nullptr);
    m_view->setUserName("alice");
    QVERIFY(!m_view->updateUserToken().isEmpty());
    // Searches start from the user's root folder, as in the workspace.
    m_view->openFolder(m_view->appFolderId());
    QTRY_COMPARE(m_view->pageStack()->currentWidget(), static_cast<QWidget*>(m_view->listView()));
}

void tst_KXMyNoteSearch::cleanup()
{
    m_tester.reset();
    m_view.reset();
}

void tst_KXMyNoteSearch::searchAndWait(const QString& sText)
{
    m_view->search(sText);
    QTRY_VERIFY(m_view->isSearching() && m_view->pageStack()->currentWidget() == m_view->listView());
}

QStringList tst_KXMyNoteSearch::shownTitles() const
{
    QStringList out;
    for (int r = 0; r < m_view->proxy()->rowCount(); ++r)
        out << m_view->proxy()->index(r, 0).data(Qt::DisplayRole).toString();
    return out;
}

QModelIndex tst_KXMyNoteSearch::rowTitled(const QString& sTitle) const
{
    return m_view->proxy()->findRow("name", sTitle);
}

void tst_KXMyNoteSearch::scrollToEnd()
{
    QScrollBar* bar = m_view->listView()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
}

void tst_KXMyNoteSearch::scrollingLoadsEveryHit()
{
    searchAndWait("Note");
    QCOMPARE(m_view->proxy()->rowCount(), 100);
    QVERIFY(m_view->hitCountLabel()->isVisible());
    QCOMPARE(m_view->hitCountLabel()->text(), QStringLiteral("100 of 250"));
    // The service's order, not the list's sort: titles that start with the text,
    // shortest first.
    const QStringList first = shownTitles();
    QCOMPARE(first.mid(0, 3), (QStringList{"Note 1", "Note 2", "Note 3"}));
    QCOMPARE(first.at(9), QStringLiteral("Note 10"));

    // The next page joins the rows below; those shown stay, and so does the current row.
    const QModelIndex picked = rowTitled("Note 42");
    m_view->listView()->setCurrentIndex(picked);
    scrollToEnd();
    QTRY_COMPARE(m_view->proxy()->rowCount(), 200);
    QCOMPARE(shownTitles().mid(0, 100), first);
    QCOMPARE(m_view->listView()->currentIndex().data().toString(), QStringLiteral("Note 42"));
    QVERIFY(m_view->listView()->verticalScrollBar()->value() > 0);
    QCOMPARE(m_view->hitCountLabel()->text(), QStringLiteral("200 of 250"));

    scrollToEnd();
    QTRY_COMPARE(m_view->proxy()->rowCount(), 250);
    QCOMPARE(m_view->hitCountLabel()->text(), QStringLiteral("250 of 250"));
    QStringList all = shownTitles();
    all.removeDuplicates();
    QCOMPARE(all.size(), 250);

    // A new search starts again at its first page ("Note 2", "Note 20" to "Note 29",
    // "Note 200" to "Note 250"); leaving the search hides the count.
    searchAndWait("Note 2");
    QTRY_COMPARE(m_view->hitCountLabel()->text(), QStringLiteral("62 of 62"));
    QCOMPARE(shownTitles().first(), QStringLiteral("Note 2"));
    m_view->search(QString());
    QTRY_VERIFY(!m_view->isSearching());
    QVERIFY(!m_view->hitCountLabel()->isVisible());
}

void tst_KXMyNoteSearch::hitRowShowsPathAndSnippet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QStringList>("marked");
    // Note 1 sits in the seed's top folder, note 7 (the one holding "quartz") deeper.
    // Every term is marked: "note" in the body's "Generated note body" too.
    QTest::newRow("body match") << "quartz" << "Note 7" << "Large 250 / Level folder 1 / Level folder 3" << "quartz"
                                << QStringList{"quartz"};
    QTest::newRow("title match") << "Note 1" << "Note 1" << "Large 250" << ""
                                 << QStringList{"note", "Note 1"};
}

void tst_KXMyNoteSearch::hitRowShowsPathAndSnippet()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(QString, match);
    QFETCH(QStringList, marked);
    searchAndWait(text);
    QTRY_VERIFY(rowTitled(title).isValid());
    const QModelIndex row = rowTitled(title);
    const KXNoteSearchHit hit = KXNoteSearchHit::fromExtras(
        m_view->proxy()->fieldText(row, QLatin1String(KXNoteSearchHit::ExtrasField)));
    QCOMPARE(hit.path, path);
    const QString sSnippet = KXNoteSearchHit::plainText(hit.snippet);
    QVERIFY2(match.isEmpty() ? sSnippet.startsWith("Generated note body") : sSnippet.contains(match),
             qPrintable(hit.snippet));
    QStringList matches;
    for (const auto& segment : KXNoteSearchHit::segments(hit.snippet + hit.title))
        if (segment.match)
            matches << segment.text;
    QCOMPARE(matches, marked);

    // The row is tall enough for its three lines, and they are painted: grey path and
    // date, the snippet with its match in the match colour.
    auto* delegate = static_cast<KXMyNoteListViewDelegate*>(m_view->listView()->itemDelegate());
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 380, KXSearchHitRow::RowHeight);
    option.widget = m_view->listView();
    QCOMPARE(delegate->sizeHint(option, row).height(), int(KXSearchHitRow::RowHeight));
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        delegate->paint(&painter, option, row);
    }
    const auto hasInk = [&image](const QRect& area, const std::function<bool(QColor)>& ink) {
        const QRect rect = area.intersected(image.rect());
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (ink(image.pixelColor(x, y)))
                    return true;
        return false;
    };
    const QRect band = delegate->bandRect(option);
    const auto isMatchInk = [](QColor c) {
        const QColor m = KXSearchHitRow::matchColor();
        return qAbs(c.red() - m.red()) + qAbs(c.green() - m.green()) + qAbs(c.blue() - m.blue()) < 60;
    };
    const auto isGrey = [](QColor c) { return c.red() < 0xc0 && qAbs(c.red() - c.blue()) < 8; };
    QVERIFY(hasInk(KXSearchHitRow::pathRect(band), isGrey));
    QVERIFY(hasInk(KXSearchHitRow::snippetRect(band), isGrey));
    const QRect matchedLine = match.isEmpty() ? KXNoteListViewDelegate::titleRect(band) : KXSearchHitRow::snippetRect(band);
    QVERIFY(hasInk(matchedLine, isMatchInk));

    // Rows of a folder listing keep their own height.
    m_view->search(QString());
    QTRY_VERIFY(!m_view->isSearching() && m_view->proxy()->rowCount() > 0);
    QVERIFY(delegate->sizeHint(option, m_view->proxy()->index(0, 0)).height() < int(KXSearchHitRow::RowHeight));
}

void tst_KXMyNoteSearch::openNoteClearedUnlessAHit_data()
{
    QTest::addColumn<QString>("nextSearch");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("open note not a hit") << "Note 8" << true;
    QTest::newRow("open note among the hits") << "Note 7" << false;
    QTest::newRow("no hits at all") << "zebra" << true;
}

void tst_KXMyNoteSearch::openNoteClearedUnlessAHit()
{
    QFETCH(QString, nextSearch);
    QFETCH(bool, cleared);
    searchAndWait("Note 7");
    QSignalSpy shown(m_view.get(), &KXNoteViewWidget::nodeClicked);
    const QModelIndex note7 = rowTitled("Note 7");
    const QString sPage = m_view->proxy()->fieldText(note7, "page_id");
    m_view->onNodeClicked(note7);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.takeFirst().first().toString(), sPage);

    m_view->search(nextSearch);
    QTRY_VERIFY(rowTitled(nextSearch).isValid() || m_view->pageStack()->currentWidget() == m_view->emptyPage());
    if (cleared) {
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().at(0).toString(), QString());
        QCOMPARE(shown.first().at(1).toString(), QStringLiteral("DOC"));
    } else {
        // The open note stays and is the list's current row.
        QTRY_COMPARE(m_view->listView()->currentIndex().data().toString(), QStringLiteral("Note 7"));
        QCOMPARE(shown.count(), 0);
    }
}

void tst_KXMyNoteSearch::keysOpenTheHitTheySettleOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("fromRow");   // -1: the last hit loaded
    QTest::addColumn<int>("toRow");     // -1: a row past the last hit loaded before the key
    QTest::addColumn<int>("loaded");    // hits in the list afterwards, at least
    QTest::newRow("Down") << int(Qt::Key_Down) << 10 << 11 << 100;
    QTest::newRow("Up") << int(Qt::Key_Up) << 10 << 9 << 100;
    QTest::newRow("Home") << int(Qt::Key_Home) << 10 << 0 << 100;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 60 << -2 << 100;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 10 << -3 << 100;
    // End reaches the last hit loaded, which loads the next page while the row settles.
    QTest::newRow("End") << int(Qt::Key_End) << 10 << 99 << 200;
    // At the last hit loaded the key waits for the next page, then moves on in it.
    QTest::newRow("End at the last hit loaded") << int(Qt::Key_End) << -1 << -1 << 200;
    QTest::newRow("Page Down at the last hit loaded") << int(Qt::Key_PageDown) << -1 << -1 << 200;
    QTest::newRow("Down at the last hit loaded") << int(Qt::Key_Down) << -1 << 100 << 200;
}

void tst_KXMyNoteSearch::keysOpenTheHitTheySettleOn()
{
    QFETCH(int, key);
    QFETCH(int, fromRow);
    QFETCH(int, toRow);
    QFETCH(int, loaded);
    searchAndWait("Note");
    QCOMPARE(m_view->proxy()->rowCount(), 100);
    KXNoteListView* list = m_view->listView();
    list->setFocus();
    const int nFrom = fromRow < 0 ? m_view->proxy()->rowCount() - 1 : fromRow;
    list->setCurrentIndex(m_view->proxy()->index(nFrom, 0));
    QSignalSpy opened(m_view.get(), &KXNoteViewWidget::nodeClicked);

    QTest::keyClick(list, Qt::Key(key));
    // The hit the row settles on opens, the one current when the list comes to rest.
    QTRY_VERIFY(!opened.isEmpty() && opened.last().at(0).toString() == pageOf(list->currentIndex()));
    QVERIFY(m_view->proxy()->rowCount() >= loaded);
    const int nAt = list->currentIndex().row();
    if (toRow >= 0)
        QCOMPARE(nAt, toRow);
    else if (toRow == -1)
        QVERIFY2(nAt > 99, qPrintable(QString::number(nAt)));
    else if (toRow == -2)
        QVERIFY2(nAt < nFrom, qPrintable(QString::number(nAt)));
    else
        QVERIFY2(nAt > nFrom, qPrintable(QString::number(nAt)));
    // The current row is the selected one, and only the row it settled on was opened.
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
    for (const QList<QVariant>& shown : opened)
        QCOMPARE(shown.at(0).toString(), pageOf(list->currentIndex()));
}

QTEST_MAIN(tst_KXMyNoteSearch)
#include "tst_kxmynotesearch.moc"
