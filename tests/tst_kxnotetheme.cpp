/*
 * Checks how the theme setting and the application palette decide between light and dark, then
 * builds the whole note frame in each theme and measures contrast in its picture. initTestCase()
 * scripts the folder tree and one listing once, and both contrast rows use them. A row sets the
 * theme before it creates the frame, loads the tree, waits until tree and list are filled, and
 * takes a single screenshot. Regions given in a widget's own coordinates are mapped into the frame
 * before they are measured. The theme setting is shared by the process, so cleanup() removes it
 * after each row.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "views/kxmynoteviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "views/kxnotelistview.h"
#include "views/kxnotelistviewdelegate.h"
#include "host/kxnotetheme.h"
#include "tree/kxnotetreewidget.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestcontrast.h"
#include "tests/support/kxtestfolders.h"
#include "tests/support/kxtestviews.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeView>
#include <QtTest>

using Srv = KXScriptedHttpServer;

// The workspace in the light and the dark theme, grabbed offscreen: the main texts
// (tree rows, the selected row, list titles and dates, the toolbar's icons, the empty
// page's text) reach WCAG AA, 4.5:1, measured on the pixels, and the dark theme is
// dark where the light one is light.
class tst_KXNoteTheme : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void themeFollowsSettingAndPalette_data();
    void themeFollowsSettingAndPalette();
    void mainTextsReachContrast_data();
    void mainTextsReachContrast();

private:
    Srv m_server;
};

void tst_KXNoteTheme::initTestCase()
{
    QVERIFY(KXTestViews::setUp(m_server, "tok", "root"));
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::LoaderPause, "0");
    // Gives "root" the two children A and B; the contrast test waits for exactly these two rows in
    // the tree.
    KXTestFolders::serveFolderTree(m_server, {{"root", {"A", "B"}}}, {}, true);
    // The note lies in "root", the folder the test opens. Together with Folder A from the listing
    // it makes the two list rows that the test waits for.
    const QJsonObject note{{"id", "N1"}, {"title", "Shopping list"}, {"folder_id", "root"}, {"page_id", "P1"},
                           {"preview", "Milk, eggs, flour"}, {"updated_at", "2024-01-02T10:00:00.000Z"}};
    const QJsonObject listing{{"folders", QJsonArray{QJsonObject{{"id", "A"}, {"name", "Folder A"}, {"parent", "root"}}}},
                              {"documents", QJsonArray{note}}, {"parent", QJsonObject{{"id", "root"}}}};
    m_server.addJson("GET", "documents", Srv::envelope(QJsonDocument(listing).toJson(QJsonDocument::Compact)));
}

void tst_KXNoteTheme::cleanup()
{
    // Runs after a failed row too, so a forced theme does not reach the next one.
    IKXSingleton<kxAppInfo>::getInstance()->clearAppInfo(kxAppInfo::Theme);
}

void tst_KXNoteTheme::themeFollowsSettingAndPalette_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("darkSystem");
    QTest::addColumn<bool>("dark");
    // With "auto" the palette decides; a fixed setting overrides it. "DARK" in capitals shows that
    // letter case does not matter.
    QTest::newRow("auto, light system") << "auto" << false << false;
    QTest::newRow("auto, dark system") << "auto" << true << true;
    QTest::newRow("light wins") << "light" << true << false;
    QTest::newRow("dark wins") << "DARK" << false << true;
}

void tst_KXNoteTheme::themeFollowsSettingAndPalette()
{
    QFETCH(QString, setting);
    QFETCH(bool, darkSystem);
    QFETCH(bool, dark);
    // The palette belongs to the whole application. It is put back before the comparison, because
    // a failing QCOMPARE returns at once and would leave the dark palette to later tests.
    const QPalette before = QGuiApplication::palette();
    // In the other rows the palette is left as it is, so they rely on the application having
    // started with a light one.
    if (darkSystem)
        QGuiApplication::setPalette(KXNoteTheme::darkPalette());
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::Theme, setting);
    const bool isDark = KXNoteTheme::isDark();
    QGuiApplication::setPalette(before);
    QCOMPARE(isDark, dark);
}

void tst_KXNoteTheme::mainTextsReachContrast_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

void tst_KXNoteTheme::mainTextsReachContrast()
{
    QFETCH(QString, theme);
    IKXSingleton<kxAppInfo>::getInstance()->setAppInfo(kxAppInfo::Theme, theme);
    // The table belongs to a shared instance. Notes left by the light row could otherwise satisfy
    // the row count below before the dark row's own answer is in.
    KXNoteDataBase::instance()->getTable("notes")->clear();
    KXNoteCoreFrame frame;
    frame.resize(1000, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto* panel = frame.findChild<KXNoteTreeWidget*>();
    auto* tree = frame.findChild<QTreeView*>("KXNoteTreeView");
    auto* view = frame.findChild<KXMyNoteViewWidget*>();
    QVERIFY(panel && tree && view);
    panel->initTreeData("tok", "root");
    // The first frame of the run starts the page engine too; under the sanitizers on a
    // small machine that alone takes seconds.
    QTRY_VERIFY_WITH_TIMEOUT(view->listView()->isVisible() && view->proxy()->rowCount() == 2, 20000);
    // The tree and the list fill independently, so a filled list does not mean that the folder
    // rows are there to be measured.
    QTRY_COMPARE_WITH_TIMEOUT(tree->model()->rowCount(tree->model()->index(0, 0)), 2, 20000);

    const QImage shot = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shot.isNull());
    // Leaves one picture for each theme in the temporary directory, to look at when a ratio fails.
    // A picture that cannot be written fails the test.
    QVERIFY(shot.save(QDir(QDir::tempPath()).filePath(QStringLiteral("kxnote-theme-%1.png").arg(theme))));
    // The screenshot starts at the frame's top left corner, while visualRect() counts from the
    // viewport's. If the viewport begins at y = 100 in the frame, a row at y = 40 is found at y =
    // 140.
    const auto inFrame = [&frame](QWidget* widget, const QRect& rect) {
        return QRect(widget->mapTo(&frame, rect.topLeft()), rect.size());
    };
    const QModelIndex myNotes = tree->model()->index(0, 0);
    const QModelIndex folderA = tree->model()->index(0, 0, myNotes);
    const QModelIndex sharedRoot = tree->model()->index(1, 0);
    const QModelIndex noteRow = view->proxy()->findRow("id", "N1");
    const QRect band = view->listView()->visualRect(noteRow);
    // The tree rectangles lose 34 or 30 pixels on the left and 8 at top and bottom, so a row 40
    // pixels high is measured over 24. The list rectangles come from the delegate's own functions,
    // so they follow a change of its layout.
    struct Text {
        const char* what;
        QRect region;
    } const texts[] = {
        {"selected tree row", inFrame(tree->viewport(), tree->visualRect(myNotes).adjusted(34, 8, 0, -8))},
        {"tree folder row", inFrame(tree->viewport(), tree->visualRect(folderA).adjusted(30, 8, 0, -8))},
        {"tree area row", inFrame(tree->viewport(), tree->visualRect(sharedRoot).adjusted(34, 8, 0, -8))},
        {"list title", inFrame(view->listView()->viewport(), KXNoteListViewDelegate::titleRect(band))},
        {"list preview", inFrame(view->listView()->viewport(), KXNoteListViewDelegate::previewRect(band))},
        {"list date", inFrame(view->listView()->viewport(), KXNoteListViewDelegate::dateRectBelowPreview(band))},
    };
    for (const Text& text : texts) {
        QColor background;
        // The background found in the region comes back through the pointer and goes into the
        // failure message.
        const double ratio = kxTextContrast(shot, text.region, &background);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1 on %3").arg(text.what).arg(ratio).arg(background.name())));
    }
    // The toolbar's icons, and the empty page's texts drawn on their page as they
    // would be when it shows.
    for (const char* name : {"KXOrderPushButton", "KXNoteSearchButton"}) {
        auto* button = frame.findChild<QWidget*>(name);
        QVERIFY2(button && button->isVisible(), name);
        QColor background;
        // geometry() is relative to the button's parent, so the parent has to do the mapping, not
        // the button.
        const double ratio = kxTextContrast(shot, inFrame(button->parentWidget(), button->geometry()), &background);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1 on %3").arg(name).arg(ratio).arg(background.name())));
    }
    // Those pages take the list's place: their texts are drawn on the list's background
    // (below its rows).
    QWidget* const listArea = view->listView()->viewport();
    QColor pageBackground;
    // Takes a strip 10 pixels high that ends 10 above the bottom: for a viewport of 500, y runs
    // from 480 to 489. The two rows do not reach that far down. The ratio is dropped, since just
    // the background is wanted.
    kxTextContrast(shot, inFrame(listArea, QRect(0, listArea->height() - 20, listArea->width(), 10)), &pageBackground);
    int nEmptyTexts = 0;
    for (QLabel* label : view->findChildren<QLabel*>(QStringLiteral("KXEmptyTextLabel"))) {
        // isHidden() is false for a label whose page is not showing, as long as the label itself
        // was not hidden. isVisible() would skip just the labels this loop is after.
        if (label->isHidden() || label->text().isEmpty())
            continue;
        // A label on a page that was never laid out may be too small for its text, which would
        // then be cut off in the picture.
        label->resize(label->sizeHint().expandedTo(label->size()));
        QImage page(label->size(), QImage::Format_RGB32);
        page.fill(pageBackground);
        // DrawChildren without DrawWindowBackground keeps the label from painting its own
        // background over the colour filled in above.
        label->render(&page, QPoint(), QRegion(), QWidget::DrawChildren);
        const double ratio = kxTextContrast(page, page.rect());
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("empty page \"%1\": %2:1 on %3")
                                              .arg(label->text()).arg(ratio).arg(pageBackground.name())));
        ++nEmptyTexts;
    }
    // Without this, a renamed label would make the loop pass with nothing measured.
    QVERIFY(nEmptyTexts > 0);
    // Lightness runs from 0 to 255. The limits 80 and 200 leave a wide gap, so a medium grey fails
    // in both themes.
    QColor listBackground;
    kxTextContrast(shot, inFrame(view->listView()->viewport(), band), &listBackground);
    if (theme == QLatin1String("dark"))
        QVERIFY2(listBackground.lightness() < 80, qPrintable(listBackground.name()));
    else
        QVERIFY2(listBackground.lightness() > 200, qPrintable(listBackground.name()));
}

QTEST_MAIN(tst_KXNoteTheme)
#include "tst_kxnotetheme.moc"
