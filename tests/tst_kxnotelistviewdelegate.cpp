/*
 * Paints real rows into images and compares regions of them, where the regions come from the
 * delegates' own rectangle functions. Each painting test puts rows into an in-memory SQLite table,
 * and build() sets the chain from the table model through the proxy to the list and its delegate;
 * a later UPDATE reaches the picture only through the proxy's selectAll(), which grabList() calls
 * by default. init() and cleanup() give each test and data row a database of its own. The summary
 * and preview tests call static functions and need no list.
 */
#include "views/kxmynotelistviewdelegate.h"
#include "views/kxmynoteproxymodel.h"
#include "views/kxnotelistview.h"
#include "views/kxnotemyshareslistviewdelegate.h"
#include "service/kxnoterecords.h"
#include "views/kxnotesharedlistviewdelegate.h"
#include "host/kxqtablelineedit.h"
#include "views/kxsharetomeproxymodel.h"

#include <QFile>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTranslator>
#include <QtTest>
#include <memory>

// Row painting of the content lists: with the list style sheet the date line (and the
// sharer line of shares) gets a height and shows its text; band colours; the editor.
class tst_KXNoteListViewDelegate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondLineIsPainted_data();
    void secondLineIsPainted();
    void selectedRowBand();
    void editorOfAnUntitledFolder();
    void mySharesRowSummary_data();
    void mySharesRowSummary();
    void previewNamesImages_data();
    void previewNamesImages();

private:
    void exec(const QString& sql);
    void build(bool bShared, const QString& sheet);
    QImage grabList(bool bReload = true);
    QStyleOptionViewItem rowOption(int row) const;
    static bool sameRegion(const QImage& a, const QImage& b, const QRect& r);

    QString m_sheet;
    QSqlDatabase m_db;
    std::unique_ptr<KXNoteListView> m_list;
    std::unique_ptr<QSqlTableModel> m_table;
    std::unique_ptr<KXNoteProxyModel> m_proxy;
    KXNoteListViewDelegate* m_delegate = nullptr;
};

void tst_KXNoteListViewDelegate::initTestCase()
{
    QFile file(QStringLiteral(KX_VIEWS_QSS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_sheet = QString::fromUtf8(file.readAll());
    // The shares table holds only the sharer's id. These two names, unlike in length and letters,
    // make a change from u1 to u2 visible in the sharer line.
    KXNoteRecords::addUser(QJsonObject{{"id", "u1"}, {"name", "Alice"}});
    KXNoteRecords::addUser(QJsonObject{{"id", "u2"}, {"name", "Bartholomew"}});
}

void tst_KXNoteListViewDelegate::init()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_delegate"));
    // An in-memory database lives as long as its connection, so each test starts with empty
    // tables.
    m_db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(m_db.open());
    exec(QStringLiteral("CREATE TABLE notes(id varchar PRIMARY KEY NOT NULL, name varchar, type integer,"
                        " parent varchar, updated_at varchar)"));
    exec(QStringLiteral("CREATE TABLE noteshared(id varchar PRIMARY KEY, share_by varchar, title varchar,"
                        " permission_type integer, created_at varchar, read_amount integer)"));
}

void tst_KXNoteListViewDelegate::cleanup()
{
    // From the view down to the table, so that nothing is left pointing at a model already gone.
    m_list.reset();
    m_proxy.reset();
    m_table.reset();
    m_db.close();
    // The member is a handle on the connection; it must let go before removeDatabase(), or Qt
    // warns that the connection is still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tst_delegate"));
}

void tst_KXNoteListViewDelegate::exec(const QString& sql)
{
    QSqlQuery q(m_db);
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
}

void tst_KXNoteListViewDelegate::build(bool bShared, const QString& sheet)
{
    m_table.reset(new QSqlTableModel(nullptr, m_db));
    m_table->setTable(bShared ? QStringLiteral("noteshared") : QStringLiteral("notes"));
    if (bShared)
        m_proxy.reset(new KXShareToMeProxyModel);
    else
        m_proxy.reset(new KXMyNoteProxyModel);
    m_proxy->setSourceModel(m_table.get());
    m_proxy->selectAll();
    m_list.reset(new KXNoteListView);
    m_list->setObjectName(QStringLiteral("KXNoteListView"));
    // The generic 40px list rule of the module sheet, placed after the list rule: the
    // list rule must still win.
    m_list->setStyleSheet(sheet + QStringLiteral("\nQListView::item { height: 40px; border: none; }"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setModel(m_proxy.get());
    if (bShared)
        m_delegate = new KXNoteSharedListViewDelegate(m_list.get());
    else
        m_delegate = new KXMyNoteListViewDelegate(m_list.get());
    m_list->setItemDelegate(m_delegate);
    m_list->resize(300, 400);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

// With bReload the rows are read from the database again, which an UPDATE needs to show.
// selectedRowBand() passes false, since a reload could drop the current row it has just set.
QImage tst_KXNoteListViewDelegate::grabList(bool bReload)
{
    if (bReload)
        m_proxy->selectAll();
    m_list->viewport()->repaint();
    return m_list->viewport()->grab().toImage();
}

QStyleOptionViewItem tst_KXNoteListViewDelegate::rowOption(int row) const
{
    QStyleOptionViewItem option;
    option.rect = m_list->visualRect(m_proxy->index(row, 0));
    return option;
}

// An area that is null or has no height has no pixels to compare and counts as the same, which the
// rows with a hidden line rely on. Both images must have the same size, as only a's bounds are
// applied. Rectangles in widget coordinates fit the image's pixels at a device pixel ratio of 1.
bool tst_KXNoteListViewDelegate::sameRegion(const QImage& a, const QImage& b, const QRect& r)
{
    const QRect area = r.intersected(a.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

void tst_KXNoteListViewDelegate::secondLineIsPainted_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("sheetRows"); // with the list style sheet, or the generic 40px rows only
    QTest::addColumn<bool>("visible");
    QTest::newRow("my notes, list sheet") << false << true << true;
    QTest::newRow("shared, list sheet") << true << true << true;
    // At 40 pixels a row has no room for a second line, so its rectangle must come out empty.
    QTest::newRow("my notes, 40px rows hide the date") << false << false << false;
    QTest::newRow("shared, 40px rows hide date and sharer") << true << false << false;
}

void tst_KXNoteListViewDelegate::secondLineIsPainted()
{
    QFETCH(bool, shared);
    QFETCH(bool, sheetRows);
    QFETCH(bool, visible);
    if (shared)
        exec(QStringLiteral("INSERT INTO noteshared VALUES('s', 'u1', 'Title', 2, '2024-01-02 10:00', 1)"));
    else
        exec(QStringLiteral("INSERT INTO notes VALUES('n', 'Title', 2, 'root', '2024-01-02 10:00')"));
    const QString sheet = sheetRows ? m_sheet : QString();
    build(shared, sheet);

    const QRect band = m_delegate->bandRect(rowOption(0));
    const QRect date = KXNoteListViewDelegate::dateRect(band);
    QCOMPARE(!date.isEmpty(), visible);
    if (visible) {
        QFont small;
        small.setPixelSize(11);
        QVERIFY2(date.height() >= QFontMetrics(small).height(), "the date line is shorter than its font");
    }

    const QImage before = grabList();
    const QString table = shared ? QStringLiteral("noteshared") : QStringLiteral("notes");
    const QString field = shared ? QStringLiteral("created_at") : QStringLiteral("updated_at");
    // One row is in the table, so no WHERE is needed. The new date differs from the first in every
    // digit after the leading 20, so a painted date line cannot look the same.
    exec(QStringLiteral("UPDATE %1 SET %2 = '2031-12-28 23:58'").arg(table, field));
    const QImage after = grabList();
    // Read both ways: a visible line must have changed, and a hidden one has an empty area, which
    // sameRegion() calls the same.
    QCOMPARE(!sameRegion(before, after, date), visible);
    // Nothing but the date line changed.
    QVERIFY(sameRegion(before, after, KXNoteListViewDelegate::titleRect(band)));

    if (shared) {
        const QRect sharer = KXNoteSharedListViewDelegate::sharerRect(rowOption(0).rect);
        QCOMPARE(!sharer.isEmpty(), visible);
        exec(QStringLiteral("UPDATE noteshared SET share_by = 'u2'"));
        // The picture after the date change is the reference here, so the sharer's name, Alice to
        // Bartholomew, is the only difference between the two.
        QCOMPARE(!sameRegion(after, grabList(), sharer), visible);
    }
}

void tst_KXNoteListViewDelegate::selectedRowBand()
{
    exec(QStringLiteral("INSERT INTO notes VALUES('a', 'A', 2, 'root', '1'), ('b', 'B', 2, 'root', '2')"));
    build(false, m_sheet);
    // Rows are addressed by position, so the order in which the proxy sorts a and b does not
    // matter: row 0 is current, row 1 is not.
    m_list->setCurrentIndex(m_proxy->index(0, 0));
    const QImage image = grabList(false);
    // A point of the band away from icon and texts: right part of the date line's row.
    auto bandPixel = [&](int row) {
        const QRect r = m_list->visualRect(m_proxy->index(row, 0));
        return QColor(image.pixel(r.right() - 20, r.top() + 30));
    };
    QCOMPARE(bandPixel(0), QColor(0xf0, 0xf5, 0xff));
    QCOMPARE(bandPixel(1), QColor(0xff, 0xff, 0xff));
    const QRect second = m_list->visualRect(m_proxy->index(1, 0));
    // bottom() is the row's last pixel line, so this is the one above it, where the grey line at
    // the row's foot lies.
    QCOMPARE(QColor(image.pixel(second.left() + 100, second.bottom() - 1)), QColor(0xee, 0xee, 0xee));
}

void tst_KXNoteListViewDelegate::editorOfAnUntitledFolder()
{
    exec(QStringLiteral("INSERT INTO notes VALUES('f', '', 1, 'root', '1')"));
    build(false, m_sheet);
    const QModelIndex index = m_proxy->index(0, 0);
    m_list->edit(index);
    auto* editor = m_list->viewport()->findChild<KXQTableLineEdit*>();
    QVERIFY(editor);
    // The stored name is empty; the editor opens with the placeholder title instead of a blank
    // field.
    QCOMPARE(editor->text(), QStringLiteral("No Title"));
    const QRect row = m_list->visualRect(index);
    QCOMPARE(editor->geometry().left(), row.left() + 40);
    QVERIFY(editor->width() <= 295);
    QVERIFY(editor->height() <= 25);
}

// The unread column counts those who have not read, so two people with 1 unread give 1/2 read. One
// or two names are written out; three give way to "3 people", as does a count that comes without
// names, here 2. A count of 0 gives an empty text, with no separator.
void tst_KXNoteListViewDelegate::mySharesRowSummary_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nobody (an older service)") << QString() << 0 << 0 << QString();
    QTest::newRow("one, unread") << "Bob" << 1 << 1 << QString::fromUtf8("Bob \u00b7 unread");
    QTest::newRow("one, read") << "Bob" << 1 << 0 << QString::fromUtf8("Bob \u00b7 read");
    QTest::newRow("two, one read") << "Bob, Carol" << 2 << 1 << QString::fromUtf8("Bob, Carol \u00b7 1/2 read");
    QTest::newRow("three, all read") << "A, B, C" << 3 << 0 << QString::fromUtf8("3 people \u00b7 all read");
    QTest::newRow("three, none read") << "A, B, C" << 3 << 3 << QString::fromUtf8("3 people \u00b7 unread");
    QTest::newRow("a count without names") << QString() << 2 << 0 << QString::fromUtf8("2 people \u00b7 all read");
}

void tst_KXNoteListViewDelegate::mySharesRowSummary()
{
    QFETCH(QString, names);
    QFETCH(int, count);
    QFETCH(int, unread);
    QFETCH(QString, summary);
    QCOMPARE(KXNoteMySharesListViewDelegate::summaryText(names, count, unread), summary);
}

void tst_KXNoteListViewDelegate::previewNamesImages_data()
{
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    const QString image(QChar(0xfffc));
    QTest::newRow("words") << "some words" << "some words" << "some words";
    QTest::newRow("nothing") << "" << "" << "";
    QTest::newRow("only a picture") << image << "[Image]" << QString::fromUtf8("[图片]");
    QTest::newRow("a picture first") << image + " words" << "[Image] words" << QString::fromUtf8("[图片] words");
    QTest::newRow("two pictures") << "a " + image + " b " + image << "a [Image] b [Image]"
                                  << QString::fromUtf8("a [图片] b [图片]");
}

// The service marks an image of the note with U+FFFC; the row says so in its language.
void tst_KXNoteListViewDelegate::previewNamesImages()
{
    QFETCH(QString, preview);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // With no translator installed the text in the source is used, which is the English one.
    QCOMPARE(KXMyNoteListViewDelegate::previewLine(preview), english);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/kxnotecore_zh_CN.qm")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Taken while the translator is installed and compared after its removal, so a failed
    // comparison, which leaves the function at once, does not end it with the translator still
    // installed.
    const QString sChinese = KXMyNoteListViewDelegate::previewLine(preview);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(sChinese, chinese);
}

QTEST_MAIN(tst_KXNoteListViewDelegate)
#include "tst_kxnotelistviewdelegate.moc"
