/*
 * Checks three small widgets: a line edit that turns Return and Enter into a search signal, a tool
 * button whose icon follows its checked state, and an action that carries a widget with an icon
 * label and a text label. The first two are mostly driven by data tables, the last by looking into
 * the child widgets and layout it builds. Icons are compared by identity through colouredIcon()
 * and sameIcon(), not by their pixels.
 */
#include "common/kxcustomaction.h"
#include "frame/kxcustomicontoolbutton.h"
#include "frame/kxnotesearchedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Each call makes a new icon with a cache key of its own, so even two icons of one colour can be
// told apart by sameIcon().
QIcon colouredIcon(const QColor& colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Icons match when one is a copy of the other, as copies share the cache key until one is changed.
// Two null icons match as well.
bool sameIcon(const QIcon& a, const QIcon& b)
{
    return a.cacheKey() == b.cacheKey();
}

} // namespace

class TestKXSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void searchKeys_data();
    void searchKeys();
    void otherKeysEditText();

    void iconButtonIcons_data();
    void iconButtonIcons();

    void customActionWidget();
    void customTextChangesLabelOnly();
};

void TestKXSmallWidgets::searchKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("searches");

    QTest::newRow("Return") << "abc" << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("Enter") << "abc" << int(Qt::Key_Enter) << int(Qt::NoModifier) << 1;
    QTest::newRow("keypad Enter") << "abc" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Shift+Return") << "abc" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 1;
    QTest::newRow("Ctrl+Enter") << "abc" << int(Qt::Key_Enter) << int(Qt::ControlModifier) << 1;
    QTest::newRow("empty box") << "" << int(Qt::Key_Return) << int(Qt::NoModifier) << 0;
    QTest::newRow("empty box, Enter") << "" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0;
    // Only a text without any characters blocks the search: a blank is not trimmed away, so it
    // still counts as one search.
    QTest::newRow("one blank is searched") << " " << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
}

void TestKXSmallWidgets::searchKeys()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, searches);

    KXNoteSearchEdit edit;
    edit.setText(text);
    // The spies are attached after setText(), so they record just what the key click sets off.
    QSignalSpy searchSpy(&edit, &KXNoteSearchEdit::searchKey);
    QSignalSpy returnSpy(&edit, &QLineEdit::returnPressed);
    QSignalSpy finishedSpy(&edit, &QLineEdit::editingFinished);

    QTest::keyClick(&edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(searchSpy.count(), searches);
    // The line edit never sees these keys, whatever the text.
    QCOMPARE(returnSpy.count(), 0);
    QCOMPARE(finishedSpy.count(), 0);
    QCOMPARE(edit.text(), text);
}

void TestKXSmallWidgets::otherKeysEditText()
{
    KXNoteSearchEdit edit;
    QSignalSpy searchSpy(&edit, &KXNoteSearchEdit::searchKey);
    // Typing "ab" and then Backspace leaves "a", which shows that ordinary keys still reach the
    // line edit.
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("a"));
    QCOMPARE(searchSpy.count(), 0);
}

void TestKXSmallWidgets::iconButtonIcons_data()
{
    QTest::addColumn<bool>("checkedFirst");   // setCheckedIcon before setNormalIcon
    QTest::addColumn<bool>("withChecked");    // a non-null checked icon is set
    QTest::addColumn<bool>("showsChecked");   // the checked state shows the checked icon

    QTest::newRow("normal, then checked") << false << true << true;
    // The later setNormalIcon() takes over the checked state too, so callers must set the normal
    // icon first and the checked icon after it.
    QTest::newRow("checked before normal is lost") << true << true << false;
    // A null checked icon leaves the normal icon in place for the checked state instead of showing
    // a blank button.
    QTest::newRow("null checked icon") << false << false << false;
}

void TestKXSmallWidgets::iconButtonIcons()
{
    QFETCH(bool, checkedFirst);
    QFETCH(bool, withChecked);
    QFETCH(bool, showsChecked);

    const QIcon normal = colouredIcon(Qt::gray);
    const QIcon checked = withChecked ? colouredIcon(Qt::blue) : QIcon();
    KXCustomIconToolButton button;
    // Qt ignores setChecked() on a button that is not checkable, so the checks below depend on
    // this.
    button.setCheckable(true);
    if (checkedFirst)
        button.setCheckedIcon(checked);
    button.setNormalIcon(normal);
    if (!checkedFirst) {
        // Gives the Enter event below a different icon that it could switch to; the red icon must
        // never show up.
        button.setHoverIcon(colouredIcon(Qt::red));
        button.setCheckedIcon(checked);
    }
    QVERIFY(sameIcon(button.icon(), normal));

    button.setChecked(true);
    QVERIFY(sameIcon(button.icon(), showsChecked ? checked : normal));

    // Hovering does not switch icons.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    QVERIFY(sameIcon(button.icon(), showsChecked ? checked : normal));

    button.setChecked(false);
    QVERIFY(sameIcon(button.icon(), normal));
}

void TestKXSmallWidgets::customActionWidget()
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::green);
    KXCustomAction action(pixmap, QStringLiteral("New Note"), nullptr);

    QWidget* widget = action.defaultWidget();
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), QStringLiteral("KXActionQWidget"));
    QCOMPARE(widget->minimumHeight(), 40);

    const QList<QLabel*> labels = widget->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 2);
    // Children are listed in the order they joined the widget, so the icon label has to be added
    // before the text label.
    QLabel* icon = labels.at(0);
    QLabel* text = labels.at(1);
    QCOMPARE(icon->size(), QSize(20, 20));
    QCOMPARE(icon->minimumSize(), QSize(20, 20));
    QVERIFY(icon->hasScaledContents());
    // The label keeps the full 40 by 40 pixmap and is itself held at 20 by 20, so the scaling
    // happens when it is painted.
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(40, 40));
    QCOMPARE(text->objectName(), QStringLiteral("KXActionLabel"));
    QCOMPARE(text->text(), QStringLiteral("New Note"));
    QCOMPARE(text->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    auto* layout = qobject_cast<QHBoxLayout*>(widget->layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 10);
    QCOMPARE(layout->contentsMargins(), QMargins(18, 2, 18, 2));
    QCOMPARE(layout->indexOf(icon), 0);
    QCOMPARE(layout->indexOf(text), 1);
}

void TestKXSmallWidgets::customTextChangesLabelOnly()
{
    KXCustomAction action(QPixmap(), QStringLiteral("New Folder"), nullptr);
    // The label is looked up before the text changes, so setCustomText() has to update this same
    // label and not put a new one in its place. The null pixmap shows that an action can be built
    // without an icon.
    auto* label = action.defaultWidget()->findChild<QLabel*>(QStringLiteral("KXActionLabel"));
    QVERIFY(label);
    action.setCustomText(QStringLiteral("Dossier"));
    QCOMPARE(label->text(), QStringLiteral("Dossier"));
}

QTEST_MAIN(TestKXSmallWidgets)
#include "tst_kxsmallwidgets.moc"
