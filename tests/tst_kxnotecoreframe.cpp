/*
 * Checks a frame from the outside: its named widgets, pages, resources, layout, store, navigation,
 * events, translation and tab order. Each test builds its own frame, finds parts by object name,
 * and drives the frame through real key and mouse input, menu actions, or slots of its private
 * object called by name. Results are read back from the two stacked widgets and from the usage
 * events held by the KxMeridian singleton. That recorder and the note database are shared by the
 * whole process, so events are cleared before each test while database rows stay.
 */
#include "host/ikxsingleton.h"
#include "common/kxcustomaction.h"
#include "host/kxmeridian.h"
#include "views/kxmynoteviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "store/kxnotedatabase.h"
#include "views/kxnotelistview.h"
#include "host/kxtable.h"

#include <QFile>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>

namespace {

// Searches all descendants, and both the object name and the type T must match; otherwise the
// result is null. Where a name occurs more than once, callers first find a uniquely named
// container and search inside it, as with the KXNoteContextLabel on each page.
template <typename T>
T* child(QWidget* frame, const char* sName)
{
    return frame->findChild<T*>(QString::fromLatin1(sName));
}

// The My Notes view and the tree have menus of the same object names; the frame's
// own menus sit in the New strip and in the toolbar.
QMenu* newMenuOf(QWidget* frame)
{
    return child<QMenu>(child<QWidget>(frame, "KXNoteNewWidget"), "KXNoteNewMenu");
}

QMenu* sortMenuOf(QWidget* frame)
{
    return child<QMenu>(child<QWidget>(frame, "KXCenterToolwidget"), "KXSortMenu");
}

// Finds the private object among the frame's direct children by comparing its class name as text,
// so this file needs no private header. Its slots are then called by name through
// QMetaObject::invokeMethod. Null means that no direct child has that class.
QObject* privateOf(QWidget* frame)
{
    for (QObject* object : frame->children()) {
        if (qstrcmp(object->metaObject()->className(), "KXNoteCoreFramePrivate") == 0)
            return object;
    }
    return nullptr;
}

// Gives the pane widths as text for failure messages, for example "200,210,588".
QString sizesText(QSplitter* splitter)
{
    QStringList parts;
    for (int nSize : splitter->sizes())
        parts << QString::number(nSize);
    return parts.join(QLatin1Char(','));
}

// Turns each recorded event into "page:name", with ":true" added when its flag is set: page 17,
// name tarshEnter and a set flag give "17:tarshEnter:true". Tests can then compare order, count
// and content as one string list.
QStringList eventNames()
{
    QStringList names;
    for (const KXUsageEvent& event : IKXSingleton<KxMeridian>::getInstance()->recentEvents())
        names << QString::number(event.page) + QLatin1Char(':') + event.name
                     + (event.flag ? QStringLiteral(":true") : QString());
    return names;
}

} // namespace

class TestKXNoteCoreFrame : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void buildsEveryNamedWidget_data();
    void buildsEveryNamedWidget();
    void pagesInOrder();
    void initialState();
    void resourcesLoad_data();
    void resourcesLoad();
    void styleSheetApplies();
    void splitterSizesOnResize();
    void opensNoteStore();

    void nodeClickedSelectsPage_data();
    void nodeClickedSelectsPage();
    void areaRootsSwitchViews_data();
    void areaRootsSwitchViews();
    void myNotesFolderReportsArea();
    void sortChoiceReportsEvent();
    void returnWithEmptyHistory();
    void searchCloseButtonFollowsText();
    void newActionsShowMyNotes();
    void initDataBaseDoesNothing();

    void languageChangeRetranslates();
    void tabGoesTreeToolbarListPage();
};

// Qt Test runs this before each test function and each data row. Without it, events from an
// earlier frame would still be in the shared recorder and break the exact list comparisons.
void TestKXNoteCoreFrame::init()
{
    IKXSingleton<KxMeridian>::getInstance()->clearRecent();
}

void TestKXNoteCoreFrame::buildsEveryNamedWidget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");

    // Each pair holds an object name and the exact class expected for it; the object name also
    // serves as the row name.
    const char* const widgets[][2] = {
        {"splitter", "QSplitter"},
        {"KXNoteLeftWidget", "QWidget"},
        {"KXNoteCentralWidget", "QWidget"},
        {"KXCenterToolwidget", "QWidget"},
        {"KXReturnPushButton", "QPushButton"},
        {"KXSearchFrame", "QFrame"},
        {"KXOrderPushButton", "QPushButton"},
        {"KXCenterStackedWidget", "QStackedWidget"},
        {"KXNoteStackedWidget", "QStackedWidget"},
        {"KXNoteNewWidget", "QWidget"},
        {"KXNoteNewButton", "QPushButton"},
        {"KXNoteNewMenu", "QMenu"},
        {"KXSortMenu", "QMenu"},
        {"KXNoteSearchButton", "QPushButton"},
        {"SearchLineEdit", "KXNoteSearchEdit"},
        {"KXNoteSearchCloseButton", "QPushButton"},
        {"KXEmptyTextLabel", "QLabel"},
    };
    for (const auto& widget : widgets)
        QTest::newRow(widget[0]) << QString::fromLatin1(widget[0]) << QString::fromLatin1(widget[1]);
}

void TestKXNoteCoreFrame::buildsEveryNamedWidget()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    KXNoteCoreFrame frame;
    QCOMPARE(frame.objectName(), QStringLiteral("KXNoteCoreFrame"));
    // Menus are found this way too, since QMenu is a QWidget.
    QWidget* widget = frame.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // The meta-object belongs to the real class of the object, so a subclass with its own
    // meta-object fails here even though it could be cast to the expected class.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
}

void TestKXNoteCoreFrame::pagesInOrder()
{
    KXNoteCoreFrame frame;
    auto* notePages = child<QStackedWidget>(&frame, "KXNoteStackedWidget");
    const QStringList expected = {"pageEmpty", "pageFolder", "pageLoading", "pageNote", "pageRecycleBin"};
    // The count comes first: it catches an extra page and keeps the index in the loop below within
    // range.
    QCOMPARE(notePages->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(notePages->widget(i)->objectName(), expected.at(i));

    // One view per area. The navigation tests below rely on the order: 0 for My Notes folders, 1
    // for Shared To Me, 2 for My Share and 3 for the Recycle Bin.
    QCOMPARE(child<QStackedWidget>(&frame, "KXCenterStackedWidget")->count(), 4);

    // The three picture pages and their texts.
    auto* emptyLabel = child<QLabel>(child<QWidget>(&frame, "pageEmpty"), "KXNoteContextLabel");
    QVERIFY(emptyLabel);
    QCOMPARE(emptyLabel->text(), QStringLiteral("No notes~"));
    // The frame is never shown in this test, so isVisible() would be false for any child.
    // isHidden() is true only for a widget that was itself hidden.
    QVERIFY(emptyLabel->isHidden());
    auto* folderLabel = child<QLabel>(child<QWidget>(&frame, "pageFolder"), "KXNoteContextLabel");
    QVERIFY(folderLabel);
    QCOMPARE(folderLabel->text(), QStringLiteral("Folders are not Previewable"));
    auto* loadingLabel = child<QLabel>(child<QWidget>(&frame, "pageLoading"), "KXEmptyTextLabel");
    QVERIFY(loadingLabel);
    QCOMPARE(loadingLabel->text(), QStringLiteral("Loading..."));
    for (const char* page : {"pageEmpty", "pageFolder", "pageRecycleBin"}) {
        // A page may hold several labels; one with the right size and a picture is enough. Asking
        // for the pixmap by value gives a null pixmap for a text label, so no pointer has to be
        // checked.
        bool hasPicture = false;
        for (QLabel* label : child<QWidget>(&frame, page)->findChildren<QLabel*>())
            hasPicture |= label->size() == QSize(456, 305) && !label->pixmap(Qt::ReturnByValue).isNull();
        QVERIFY2(hasPicture, page);
    }
    bool hasMovie = false;
    for (QLabel* label : child<QWidget>(&frame, "pageLoading")->findChildren<QLabel*>())
        hasMovie |= label->movie() && label->movie()->isValid() && label->size() == QSize(38, 38);
    QVERIFY(hasMovie);
}

void TestKXNoteCoreFrame::initialState()
{
    KXNoteCoreFrame frame;
    QCOMPARE(child<QStackedWidget>(&frame, "KXCenterStackedWidget")->currentIndex(), 0);
    QCOMPARE(child<QStackedWidget>(&frame, "KXNoteStackedWidget")->currentWidget()->objectName(),
             QStringLiteral("pageEmpty"));
    QVERIFY(!child<QPushButton>(&frame, "KXReturnPushButton")->isEnabled());
    QVERIFY(child<QPushButton>(&frame, "KXNoteSearchCloseButton")->isHidden());
    QCOMPARE(child<QLineEdit>(&frame, "SearchLineEdit")->maxLength(), 100);
    QCOMPARE(child<QPushButton>(&frame, "KXNoteNewButton")->text(), QStringLiteral(" New "));

    const QList<QAction*> newActions = newMenuOf(&frame)->actions();
    QCOMPARE(newActions.size(), 3);
    // The cast matters beyond this test: the translation test reads the visible text from a label
    // inside the custom action's default widget.
    for (QAction* action : newActions)
        QVERIFY(qobject_cast<KXCustomAction*>(action));
    QVERIFY(newActions.at(0)->isVisible());
    QVERIFY(newActions.at(1)->isVisible());
    QVERIFY2(!newActions.at(2)->isVisible(), "From Template stays hidden");

    const QList<QAction*> sortActions = sortMenuOf(&frame)->actions();
    // Time and Name, then the direction: newest first to begin with.
    QCOMPARE(sortActions.size(), 5);
    QCOMPARE(sortActions.at(0)->text(), QStringLiteral("Sort by Time"));
    QVERIFY(sortActions.at(0)->isChecked());
    QVERIFY(!sortActions.at(1)->isChecked());
    QVERIFY(sortActions.at(2)->isSeparator());
    QCOMPARE(sortActions.at(3)->text(), QStringLiteral("Ascending"));
    QCOMPARE(sortActions.at(4)->text(), QStringLiteral("Descending"));
    QVERIFY(sortActions.at(4)->isChecked());

    auto* splitter = child<QSplitter>(&frame, "splitter");
    QCOMPARE(splitter->handleWidth(), 1);
    QVERIFY(!splitter->childrenCollapsible());

    // The timer is looked up by type alone, so this takes the first QTimer found below the private
    // object.
    auto* timer = privateOf(&frame)->findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
}

void TestKXNoteCoreFrame::resourcesLoad_data()
{
    QTest::addColumn<QString>("path");
    const char* const paths[] = {
        "core.qss", "loading.gif", "add.png", "add_hover.png", "arrow.png", "btn_order.png",
        "btn_return.png", "btn_return_dis.png", "close.png", "folder.png", "menu_check.png",
        "new.png", "new_folder.png", "new_note.png", "new_temp.png", "no_note.png", "search.png",
        "tree_doc.png", "tree_doc_hover.png", "tree_mshare.png", "tree_mshare_hover.png",
        "tree_share.png", "tree_share_hover.png", "tree_trash.png", "tree_trash_hover.png",
        "treebranch.png", "treebranchh.png", "treebranchopen.png", "treebranchopenh.png",
        "unread.png", "ico/folder.png", "ico/note_e.png", "ico/notes.svg",
    };
    for (const char* path : paths)
        QTest::newRow(path) << QStringLiteral(":/ui/") + QString::fromLatin1(path);
}

void TestKXNoteCoreFrame::resourcesLoad()
{
    QFETCH(QString, path);
    KXNoteCoreFrame frame;   // registers the library's resources
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // The style sheet is no image, so its existence is all that is checked here.
    if (path.endsWith(QLatin1String(".qss")))
        return;
    // canRead() only tells whether the format is supported and the data looks valid. The full read
    // below decodes the picture, which also needs the image plugin for its format, such as the one
    // for SVG.
    QImageReader reader(path);
    QVERIFY2(reader.canRead(), qPrintable(path + QLatin1Char(' ') + reader.errorString()));
    QVERIFY(!reader.read().isNull());
}

void TestKXNoteCoreFrame::styleSheetApplies()
{
    KXNoteCoreFrame frame;
    QFile sheet(QStringLiteral(":/ui/core.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // The comparison is exact, character by character, so the frame must take over the sheet
    // unchanged and with the same decoding as here.
    QCOMPARE(frame.styleSheet(), QString::fromLocal8Bit(sheet.readAll()));

    frame.resize(1000, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The left pane and the empty page carry their colours from the sheet.
    auto* left = child<QWidget>(&frame, "KXNoteLeftWidget");
    const QImage leftImage = left->grab().toImage();
    // The sample point lies in the middle of the pane, 5 pixels above its bottom edge. It shows
    // the background only as long as nothing is drawn there.
    QCOMPARE(leftImage.pixelColor(left->width() / 2, left->height() - 5), QColor(QStringLiteral("#FBFBFB")));
    auto* empty = child<QWidget>(&frame, "pageEmpty");
    QCOMPARE(empty->grab().toImage().pixelColor(3, 3), QColor(Qt::white));
}

void TestKXNoteCoreFrame::splitterSizesOnResize()
{
    KXNoteCoreFrame frame;
    frame.resize(1000, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto* splitter = child<QSplitter>(&frame, "splitter");
    // The frame asks for [200, 210, w - 410]; the splitter fits that list into the
    // width left by its two 1-pixel handles, so a pane may lose up to two pixels.
    const auto closeTo = [splitter](int nWidth) {
        const QList<int> sizes = splitter->sizes();
        // For a width of 1000 this is {200, 210, 590}, which adds up to the full 1000. The two
        // handles take 2 of those pixels, so the panes share 998 and each may be off by at most 2.
        const QList<int> wanted = {200, 210, nWidth - 410};
        // Checked before the loop, which indexes three entries.
        if (sizes.size() != 3)
            return false;
        for (int i = 0; i < 3; ++i) {
            if (qAbs(sizes.at(i) - wanted.at(i)) > 2)
                return false;
        }
        return true;
    };
    // The new sizes come with resize events, so the check is repeated until it holds or times out.
    QTRY_VERIFY2(closeTo(1000), qPrintable(sizesText(splitter)));
    frame.resize(1200, 600);
    QTRY_VERIFY2(closeTo(1200), qPrintable(sizesText(splitter)));
    // A user's drag is undone by the next resize.
    splitter->setSizes({300, 300, 600});
    // The width has to differ from the current 1200, because setting the same size again sends no
    // resize event. The wanted sizes are now {200, 210, 690}.
    frame.resize(1100, 600);
    QTRY_VERIFY2(closeTo(1100), qPrintable(sizesText(splitter)));
}

void TestKXNoteCoreFrame::opensNoteStore()
{
    // Building a frame is what opens the store here; the tables are asked for only afterwards.
    KXNoteCoreFrame first;
    for (const char* name : {"user", "notes", "page", "noteshared", "myshare", "notetrash"})
        QVERIFY2(KXNoteDataBase::instance()->getTable(QString::fromLatin1(name)), name);

    std::shared_ptr<KXTable> notes = KXNoteDataBase::instance()->getTable(QStringLiteral("notes"));
    std::shared_ptr<IKXRecord> record = notes->newRecord();
    record->setValue(QStringLiteral("id"), QStringLiteral("kept-by-second-frame"));
    // The quote and the percent sign have a meaning of their own in SQL text. The name must come
    // back unchanged at the end of the test.
    record->setValue(QStringLiteral("name"), QStringLiteral("it's 100% kept"));
    QVERIFY(notes->appendRecord(record));
    // Counted after the append and compared relatively, since the shared table may already hold
    // rows from elsewhere.
    const int nRows = notes->recordsCount();

    // A second frame opens the same store: the first frame's rows stay.
    KXNoteCoreFrame second;
    // Comparing shared pointers compares addresses, so this demands the very same table object and
    // not just one with equal rows.
    QCOMPARE(KXNoteDataBase::instance()->getTable(QStringLiteral("notes")), notes);
    QCOMPARE(notes->recordsCount(), nRows);
    std::shared_ptr<IKXRecord> found = notes->getFirstRecord(QStringLiteral("id"), QStringLiteral("kept-by-second-frame"));
    QVERIFY(found);
    QCOMPARE(found->stringValue(QStringLiteral("name")), QStringLiteral("it's 100% kept"));
}

// The rows fix the order of the decision. A non-empty url leads to pageNote whatever the token is,
// so "p-1" with "FOLDER" gives pageNote. With an empty url, exactly "FOLDER" gives pageFolder, and
// anything else, "folder" included, gives pageEmpty.
void TestKXNoteCoreFrame::nodeClickedSelectsPage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("page");

    QTest::newRow("folder marker") << "" << "FOLDER" << "pageFolder";
    QTest::newRow("nothing") << "" << "" << "pageEmpty";
    QTest::newRow("empty listing") << "" << "DOC" << "pageEmpty";
    QTest::newRow("marker is case-sensitive") << "" << "folder" << "pageEmpty";
    QTest::newRow("page address") << "p-1" << "tok" << "pageNote";
    QTest::newRow("address wins over marker") << "p-1" << "FOLDER" << "pageNote";
}

void TestKXNoteCoreFrame::nodeClickedSelectsPage()
{
    QFETCH(QString, url);
    QFETCH(QString, token);
    QFETCH(QString, page);
    KXNoteCoreFrame frame;
    auto* notePages = child<QStackedWidget>(&frame, "KXNoteStackedWidget");
    // No row expects pageLoading, so each row has to cause a real switch. From the initial
    // pageEmpty, the rows that expect pageEmpty would pass even if the slot did nothing.
    notePages->setCurrentWidget(child<QWidget>(&frame, "pageLoading"));
    // invokeMethod returns false when the slot's name or argument types do not match. Within one
    // thread the call is direct, so the result can be read on the next line.
    QVERIFY(QMetaObject::invokeMethod(privateOf(&frame), "onNodeClicked", Q_ARG(QString, url),
                                      Q_ARG(QString, token), Q_ARG(bool, false)));
    QCOMPARE(notePages->currentWidget()->objectName(), page);
    QVERIFY(eventNames().isEmpty());
}

void TestKXNoteCoreFrame::areaRootsSwitchViews_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("centre");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("event");

    // The event strings are compared exactly, spelling and case included, so they must equal what
    // the frame reports. The first two areas leave the right-hand page as it was, while the
    // Recycle Bin brings its own page.
    QTest::newRow("Shared To Me") << "sharedRoot" << 1 << "pageFolder" << "15:ShareMeEnter:true";
    QTest::newRow("My Share") << "myShareRoot" << 2 << "pageFolder" << "16:myShareEnter:true";
    QTest::newRow("Recycle Bin") << "trashRoot" << 3 << "pageRecycleBin" << "17:tarshEnter:true";
}

void TestKXNoteCoreFrame::areaRootsSwitchViews()
{
    QFETCH(QString, id);
    QFETCH(int, centre);
    QFETCH(QString, page);
    QFETCH(QString, event);
    KXNoteCoreFrame frame;
    auto* search = child<QLineEdit>(&frame, "SearchLineEdit");
    // The text is there so that clearing the search can be seen; an empty field would prove
    // nothing.
    search->setText(QStringLiteral("old key"));
    // Start from a folder page so that "left unchanged" is visible.
    QMetaObject::invokeMethod(privateOf(&frame), "onNodeClicked", Q_ARG(QString, QString()),
                              Q_ARG(QString, QStringLiteral("FOLDER")), Q_ARG(bool, false));

    QVERIFY(QMetaObject::invokeMethod(privateOf(&frame), "onTreeNodeClicked", Q_ARG(QString, id)));
    QCOMPARE(child<QStackedWidget>(&frame, "KXCenterStackedWidget")->currentIndex(), centre);
    QCOMPARE(child<QStackedWidget>(&frame, "KXNoteStackedWidget")->currentWidget()->objectName(), page);
    QVERIFY(search->text().isEmpty());
    QVERIFY(!child<QPushButton>(&frame, "KXReturnPushButton")->isEnabled());
    // Exactly one event is expected although two slots were called: onNodeClicked reports none, as
    // its own test checks.
    QCOMPARE(eventNames(), QStringList{event});
}

void TestKXNoteCoreFrame::myNotesFolderReportsArea()
{
    KXNoteCoreFrame frame;
    QObject* d = privateOf(&frame);
    // Starting in the Recycle Bin makes the first folder switch the centre back from 3 to 0. The
    // second folder stays in the same area and still reports mainEnter again, so the event belongs
    // to the selection and not to a change of area.
    QMetaObject::invokeMethod(d, "onTreeNodeClicked", Q_ARG(QString, QStringLiteral("trashRoot")));
    QMetaObject::invokeMethod(d, "onTreeNodeClicked", Q_ARG(QString, QStringLiteral("folder-a")));
    QMetaObject::invokeMethod(d, "onTreeNodeClicked", Q_ARG(QString, QStringLiteral("folder-b")));
    QCOMPARE(child<QStackedWidget>(&frame, "KXCenterStackedWidget")->currentIndex(), 0);
    QCOMPARE(eventNames(), (QStringList{"17:tarshEnter:true", "14:mainEnter:true", "14:mainEnter:true"}));
    // Ids are compared exactly: a differently cased area id is a folder.
    QMetaObject::invokeMethod(d, "onTreeNodeClicked", Q_ARG(QString, QStringLiteral("TrashRoot")));
    QCOMPARE(child<QStackedWidget>(&frame, "KXCenterStackedWidget")->currentIndex(), 0);
}

void TestKXNoteCoreFrame::sortChoiceReportsEvent()
{
    KXNoteCoreFrame frame;
    // Entering the Recycle Bin first gives the sort events a known page number, 17.
    QMetaObject::invokeMethod(privateOf(&frame), "onTreeNodeClicked", Q_ARG(QString, QStringLiteral("trashRoot")));
    const QList<QAction*> sortActions = sortMenuOf(&frame)->actions();
    // Name goes first because Time is checked from the start; this way both triggers change the
    // choice, and the checks show that only one of the two is on at a time.
    sortActions.at(1)->trigger();
    QVERIFY(sortActions.at(1)->isChecked());
    QVERIFY(!sortActions.at(0)->isChecked());
    sortActions.at(0)->trigger();
    QVERIFY(sortActions.at(0)->isChecked());
    QCOMPARE(eventNames(), (QStringList{"17:tarshEnter:true", "17:actionNameSort", "17:actionTimeSort"}));
}

void TestKXNoteCoreFrame::returnWithEmptyHistory()
{
    KXNoteCoreFrame frame;
    auto* back = child<QPushButton>(&frame, "KXReturnPushButton");
    QVERIFY(QMetaObject::invokeMethod(privateOf(&frame), "onReturnClicked"));
    QVERIFY(!back->isEnabled());
    QCOMPARE(eventNames().size(), 1);
    // Only the event's name is compared, because no area has been entered in this test and so no
    // page number is fixed.
    QVERIFY(eventNames().at(0).endsWith(QLatin1String(":buttonReturn")));
}

void TestKXNoteCoreFrame::searchCloseButtonFollowsText()
{
    KXNoteCoreFrame frame;
    // isVisible() is true only when the whole chain of parents is shown, so the frame has to be on
    // screen.
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto* search = child<QLineEdit>(&frame, "SearchLineEdit");
    auto* close = child<QPushButton>(&frame, "KXNoteSearchCloseButton");
    QTest::keyClicks(search, QStringLiteral("abc"));
    QVERIFY(close->isVisible());
    QTest::keyClick(search, Qt::Key_Return);
    // Three Backspaces for the three letters of "abc"; the button must be gone once the field is
    // empty.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(search, Qt::Key_Backspace);
    QVERIFY(!close->isVisible());

    // Setting text from code is not an edit: the button stays as it is.
    search->setText(QStringLiteral("xyz"));
    QVERIFY(!close->isVisible());
    // One typed key makes the text "xyzz" and counts as an edit, so the button appears. It has to
    // be visible before it can be clicked below.
    QTest::keyClick(search, Qt::Key_Z);
    QVERIFY(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(search->text().isEmpty());
    QVERIFY(!close->isVisible());

    // Only the magnifier reports an event; Enter and the clear button do not.
    QCOMPARE(eventNames(), QStringList{});
    QTest::mouseClick(child<QPushButton>(&frame, "KXNoteSearchButton"), Qt::LeftButton);
    QCOMPARE(eventNames().size(), 1);
    QVERIFY(eventNames().at(0).endsWith(QLatin1String(":buttonSearch")));
}

void TestKXNoteCoreFrame::newActionsShowMyNotes()
{
    KXNoteCoreFrame frame;
    auto* centre = child<QStackedWidget>(&frame, "KXCenterStackedWidget");
    const QList<QAction*> newActions = newMenuOf(&frame)->actions();
    // The entries match the menu's order. The third action is hidden in the menu but is triggered
    // from code here: it must still show My Notes, and the null entry stands for no event.
    const char* const events[] = {"newDoc", "newFolder", nullptr};
    for (int i = 0; i < 3; ++i) {
        IKXSingleton<KxMeridian>::getInstance()->clearRecent();
        // Index 3 is the Recycle Bin, so the 0 expected after the trigger shows a real switch in
        // each round.
        centre->setCurrentIndex(3);
        newActions.at(i)->trigger();
        QCOMPARE(centre->currentIndex(), 0);
        const QStringList names = eventNames();
        if (!events[i]) {
            QVERIFY2(names.isEmpty(), "From Template reports nothing");
            continue;
        }
        QCOMPARE(names.size(), 1);
        QVERIFY(names.at(0).endsWith(QLatin1Char(':') + QLatin1String(events[i])));
    }
}

void TestKXNoteCoreFrame::initDataBaseDoesNothing()
{
    KXNoteCoreFrame frame;
    auto* centre = child<QStackedWidget>(&frame, "KXCenterStackedWidget");
    auto* notePages = child<QStackedWidget>(&frame, "KXNoteStackedWidget");
    // Both indexes differ from the starting value of 0, so a call that reset the frame to its
    // initial state would be noticed. The call is made twice to show that repeating it changes
    // nothing either.
    centre->setCurrentIndex(2);
    notePages->setCurrentIndex(1);
    frame.initDataBase();
    frame.initDataBase();
    QCOMPARE(centre->currentIndex(), 2);
    QCOMPARE(notePages->currentIndex(), 1);
    QVERIFY(eventNames().isEmpty());
}

void TestKXNoteCoreFrame::languageChangeRetranslates()
{
    KXNoteCoreFrame frame;
    auto* newButton = child<QPushButton>(&frame, "KXNoteNewButton");
    auto* search = child<QLineEdit>(&frame, "SearchLineEdit");
    auto* folderLabel = child<QLabel>(child<QWidget>(&frame, "pageFolder"), "KXNoteContextLabel");
    // The text the user sees is in a label inside the action's default widget, so that label is
    // checked and not the action's own text.
    QLabel* newNoteLabel = qobject_cast<KXCustomAction*>(newMenuOf(&frame)->actions().at(0))
                               ->defaultWidget()->findChild<QLabel*>(QStringLiteral("KXActionLabel"));
    QAction* sortByName = sortMenuOf(&frame)->actions().at(1);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/kxnotecore_zh_CN.qm")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Installing a translator tells the widgets through LanguageChange events, so the first check
    // waits. The following ones do not wait, so those texts must have changed by the time the
    // button has.
    QTRY_COMPARE(newButton->text(), QString::fromUtf8(" 新建 "));
    QCOMPARE(newButton->toolTip(), QString::fromUtf8("新建 (Ctrl+N)"));
    QCOMPARE(search->placeholderText(), QString::fromUtf8("搜索"));
    QCOMPARE(folderLabel->text(), QString::fromUtf8("文件夹不支持预览"));
    QCOMPARE(newNoteLabel->text(), QString::fromUtf8("新建笔记"));
    QCOMPARE(sortByName->text(), QString::fromUtf8("按名称排序"));
    QCOMPARE(child<QPushButton>(&frame, "KXReturnPushButton")->toolTip(), QString::fromUtf8("返回上一页 (Backspace, Alt+Left)"));
    // The buttons drawn by pictures keep their empty texts.
    QVERIFY(child<QPushButton>(&frame, "KXReturnPushButton")->text().isEmpty());

    // Removing the translator also sends a language change, and the source texts must return.
    // Other tests in this process compare English texts and depend on it being gone.
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    QTRY_COMPARE(newButton->text(), QStringLiteral(" New "));
    QCOMPARE(search->placeholderText(), QStringLiteral("Search"));
    QCOMPARE(newNoteLabel->text(), QStringLiteral("New Note"));
    QCOMPARE(sortByName->text(), QStringLiteral("Sort by Name"));
}

// Tab walks the workspace left to right: the tree, the toolbar's controls, the list
// shown, the note page (hidden and disabled controls are passed over).
void TestKXNoteCoreFrame::tabGoesTreeToolbarListPage()
{
    KXNoteCoreFrame frame;
    frame.resize(1000, 600);
    frame.show();
    // Keyboard focus and Tab need an active window; being exposed is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    auto* myNotes = frame.findChild<KXMyNoteViewWidget*>();
    QVERIFY(myNotes);
    // The list and, below, the note page are brought to the front because Tab passes over widgets
    // on hidden pages.
    myNotes->pageStack()->setCurrentWidget(myNotes->listView());
    child<QStackedWidget>(&frame, "KXNoteStackedWidget")->setCurrentWidget(child<QWidget>(&frame, "pageNote"));
    child<QWidget>(&frame, "KXNoteTreeView")->setFocus(Qt::TabFocusReason);
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // A web view may hand the focus to an inner child widget, so any descendant counts as
        // KXWebView.
        const bool inPage = focus == frame.findChild<QWidget*>("KXWebView")
                            || frame.findChild<QWidget*>("KXWebView")->isAncestorOf(focus);
        order << (inPage ? QString("KXWebView") : focus->objectName());
    }
    // Five names result from the starting widget and four Tabs. The return button is disabled with
    // an empty history and the clear button is hidden without text, so neither appears. The fifth
    // Tab below must then land in the note page.
    QCOMPARE(order, (QStringList{"KXNoteTreeView", "KXNoteSearchButton", "SearchLineEdit", "KXOrderPushButton",
                                 "KXNoteListView"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus == frame.findChild<QWidget*>("KXWebView") || frame.findChild<QWidget*>("KXWebView")->isAncestorOf(focus));
}

QTEST_MAIN(TestKXNoteCoreFrame)
#include "tst_kxnotecoreframe.moc"
