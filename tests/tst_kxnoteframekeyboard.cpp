/*
 * Sends key events to focused widgets and compares the commands KXNoteFrameKeyboard reports. For
 * each case init() shows a new window, files its four focus targets under names in m_targets, and
 * has each reported command appended to m_commands. The key tests set the focus, wait for it,
 * press a key and compare the whole list, so a command given twice fails just like a missing one.
 * The frame owns the widgets, and cleanup() therefore deletes the frame alone.
 */
#include "frame/kxnoteframekeyboard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaEnum>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The workspace's keys on a small stand-in of its layout: the tree's pane, the list's
// pane with the search box above the list, and the note page beside them. Which key
// gives which command where, the keys shown in menus and tool tips, the Tab order.
class tst_KXNoteFrameKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keyGivesCommand_data();
    void keyGivesCommand();
    void menuEntryShowsTheKeyWithoutTakingIt();
    void toolTipNamesEveryKey_data();
    void toolTipNamesEveryKey();
    void tabFollowsTheChain();

private:
    std::unique_ptr<QWidget> m_frame;
    QWidget* m_leftPane = nullptr;
    QWidget* m_centralPane = nullptr;
    QMap<QString, QWidget*> m_targets;
    KXNoteFrameKeyboard* m_keyboard = nullptr;
    QStringList m_commands;
};

void tst_KXNoteFrameKeyboard::init()
{
    m_frame = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(m_frame.get());
    // The panes start without a parent; adding them to the frame's layout makes the frame their
    // owner.
    m_leftPane = new QWidget;
    auto* tree = new QTreeWidget(m_leftPane);
    (new QVBoxLayout(m_leftPane))->addWidget(tree);
    m_centralPane = new QWidget;
    auto* search = new QLineEdit(m_centralPane);
    auto* list = new QListWidget(m_centralPane);
    auto* central = new QVBoxLayout(m_centralPane);
    central->addWidget(search);
    central->addWidget(list);
    auto* page = new QWidget;
    // A plain QWidget has no focus policy by default. StrongFocus lets Tab stop at the page, which
    // tabFollowsTheChain() needs.
    page->setFocusPolicy(Qt::StrongFocus);
    page->setMinimumSize(100, 100);
    layout->addWidget(m_leftPane);
    layout->addWidget(m_centralPane);
    layout->addWidget(page);
    m_targets = {{"tree", tree}, {"search", search}, {"list", list}, {"page", page}};

    // The two panes are passed in but the page is not: F2 and Delete are expected to work in the
    // tree and the list and to do nothing in the page.
    m_keyboard = new KXNoteFrameKeyboard({m_leftPane, m_centralPane}, m_frame.get(), search, m_frame.get());
    m_commands.clear();
    connect(m_keyboard, &KXNoteFrameKeyboard::triggered, this, [this](KXNoteFrameKeyboard::Command command) {
        // The enum's meta-object turns the value into its name, so data rows can state commands as
        // text and a failed compare is readable.
        m_commands << QString::fromLatin1(QMetaEnum::fromType<KXNoteFrameKeyboard::Command>().valueToKey(command));
    });
    m_frame->show();
    // Focus and shortcuts need an active window. Without this wait a key could go unheard, and a
    // case that expects no command would pass wrongly.
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
}

void tst_KXNoteFrameKeyboard::cleanup()
{
    m_frame.reset();
    // The map holds plain pointers, which dangle once the frame is gone.
    m_targets.clear();
}

void tst_KXNoteFrameKeyboard::keyGivesCommand_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("command");   // empty: the key does nothing of the workspace's
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("F2 in the tree") << "tree" << int(Qt::Key_F2) << none << "Rename";
    QTest::newRow("F2 in the list") << "list" << int(Qt::Key_F2) << none << "Rename";
    QTest::newRow("F2 in the page") << "page" << int(Qt::Key_F2) << none << "";
    QTest::newRow("Delete in the tree") << "tree" << int(Qt::Key_Delete) << none << "Delete";
    QTest::newRow("Delete in the list") << "list" << int(Qt::Key_Delete) << none << "Delete";
    // The search box lies inside the central pane, yet Delete and Backspace belong to its text
    // editing. Being in a pane is therefore not enough to give a command.
    QTest::newRow("Delete while typing a search") << "search" << int(Qt::Key_Delete) << none << "";
    QTest::newRow("Delete in the page") << "page" << int(Qt::Key_Delete) << none << "";
    QTest::newRow("Backspace in the tree") << "tree" << int(Qt::Key_Backspace) << none << "Back";
    QTest::newRow("Alt+Left in the list") << "list" << int(Qt::Key_Left) << int(Qt::AltModifier) << "Back";
    QTest::newRow("Backspace while typing a search") << "search" << int(Qt::Key_Backspace) << none << "";
    QTest::newRow("Backspace in the page") << "page" << int(Qt::Key_Backspace) << none << "";
    QTest::newRow("Ctrl+N in the page") << "page" << int(Qt::Key_N) << ctrl << "NewNote";
    QTest::newRow("Ctrl+Shift+N in the search box") << "search" << int(Qt::Key_N) << ctrlShift << "NewFolder";
    QTest::newRow("Ctrl+F in the tree") << "tree" << int(Qt::Key_F) << ctrl << "Search";
    // Escape is the reverse case: it works in the search box, while the list in the same pane gets
    // no command from it.
    QTest::newRow("Escape in the search box") << "search" << int(Qt::Key_Escape) << none << "LeaveSearch";
    QTest::newRow("Escape in the list") << "list" << int(Qt::Key_Escape) << none << "";
    QTest::newRow("Ctrl+Shift+S in the list") << "list" << int(Qt::Key_S) << ctrlShift << "Share";
    QTest::newRow("Ctrl+Shift+S in the page") << "page" << int(Qt::Key_S) << ctrlShift << "Share";
}

void tst_KXNoteFrameKeyboard::keyGivesCommand()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, command);
    QWidget* target = m_targets.value(focus);
    target->setFocus();
    // The focus change may need the event loop, so this retries for a while instead of checking
    // once.
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Shortcuts run while the key is delivered; nothing comes later.
    QCOMPARE(m_commands, command.isEmpty() ? QStringList() : QStringList{command});
}

void tst_KXNoteFrameKeyboard::menuEntryShowsTheKeyWithoutTakingIt()
{
    // The tree's menu shows F2 beside Rename; the key still reaches the command once
    // (two live actions on one key would be ambiguous and do nothing).
    auto* menu = new QMenu(m_leftPane);
    QAction* entry = menu->addAction(QStringLiteral("Rename"));
    QSignalSpy entryTriggered(entry, &QAction::triggered);
    m_keyboard->showKey(entry, KXNoteFrameKeyboard::Rename);
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::Key_F2));
    // With this context the entry's shortcut needs the focus on a widget the action belongs to,
    // here the menu. F2 pressed in the tree does not match it, which leaves one live shortcut for
    // the key.
    QCOMPARE(entry->shortcutContext(), Qt::WidgetShortcut);
    QWidget* tree = m_targets.value("tree");
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QTest::keyClick(tree, Qt::Key_F2);
    QCOMPARE(m_commands, QStringList{"Rename"});
    // The command came from the keyboard object; the entry displays the key and must not fire
    // itself.
    QCOMPARE(entryTriggered.count(), 0);
    m_keyboard->showKey(static_cast<QAction*>(nullptr), KXNoteFrameKeyboard::Rename);   // a menu without it
}

void tst_KXNoteFrameKeyboard::toolTipNamesEveryKey_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("tip");
    // The expected text is built from QKeySequence because native key names differ by platform and
    // language. With English names on Windows or Linux it reads "Return (Backspace, Alt+Left)".
    QTest::newRow("both keys of Back") << int(KXNoteFrameKeyboard::Back)
                                       << QStringLiteral("Return (%1, %2)")
                                              .arg(QKeySequence(Qt::Key_Backspace).toString(QKeySequence::NativeText),
                                                   QKeySequence(Qt::ALT + Qt::Key_Left)
                                                       .toString(QKeySequence::NativeText));
    QTest::newRow("one key") << int(KXNoteFrameKeyboard::Search)
                             << QStringLiteral("Return (%1)")
                                    .arg(QKeySequence(Qt::CTRL + Qt::Key_F).toString(QKeySequence::NativeText));
}

void tst_KXNoteFrameKeyboard::toolTipNamesEveryKey()
{
    QFETCH(int, command);
    QFETCH(QString, tip);
    QCOMPARE(m_keyboard->withKeys(QStringLiteral("Return"), KXNoteFrameKeyboard::Command(command)), tip);
}

void tst_KXNoteFrameKeyboard::tabFollowsTheChain()
{
    // Tree, search box, list, page; a part the workspace lacks is left out.
    QWidget* tree = m_targets.value("tree");
    QWidget* search = m_targets.value("search");
    QWidget* list = m_targets.value("list");
    QWidget* page = m_targets.value("page");
    // The null entry has to be skipped, so that Tab leads from the tree straight to the search
    // box.
    KXNoteFrameKeyboard::setTabChain({tree, nullptr, search, list, page});
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QStringList visited;
    for (int i = 0; i < 3; ++i) {
        // The key goes to the widget that has the focus at that moment, so each step starts where
        // the last one ended. A stop outside m_targets is recorded as an empty string and fails
        // the compare below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << m_targets.key(QApplication::focusWidget());
    }
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(visited, (QStringList{"search", "list", "page"}));
    // The focus is on the page by now. focusInside() accepts the focused widget itself or one that
    // contains it, so the frame and the page match; the left pane and null do not.
    QVERIFY(KXNoteFrameKeyboard::focusInside(m_frame.get()));
    QVERIFY(KXNoteFrameKeyboard::focusInside(page));
    QVERIFY(!KXNoteFrameKeyboard::focusInside(m_leftPane));
    QVERIFY(!KXNoteFrameKeyboard::focusInside(nullptr));
}

QTEST_MAIN(tst_KXNoteFrameKeyboard)
#include "tst_kxnoteframekeyboard.moc"
