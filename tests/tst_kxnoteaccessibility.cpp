/*
 * Runs one check twice, first with the untranslated texts and then with the Chinese translator in
 * place. Each run shows a real frame and walks it recursively from its accessible interface,
 * adding a line to one shared list for each control that falls short. The run passes when that
 * list is empty, so a failure prints the offenders together instead of stopping at the first. The
 * in-memory database and active accessibility are set up once, before both runs.
 */
#include "frame/kxnotecoreframe.h"
#include "store/kxnotedatabase.h"

#include <QAccessible>
#include <QTranslator>
#include <QtTest>

// Every interactive part of the workspace can be found and told apart by a screen
// reader: walking the frame's accessibility tree finds no button, field, list or tree
// without a name and a description, in either language.
class tst_KXNoteAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyControlIsNamed_data();
    void everyControlIsNamed();

private:
    static void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0);
};

void tst_KXNoteAccessibility::initTestCase()
{
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    QAccessible::setActive(true);
}

void tst_KXNoteAccessibility::collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth)
{
    // The frame is depth 0, so interfaces down to depth 40 are looked at; the limit keeps the
    // recursion finite whatever the tree returns.
    if (!iface || depth > 40)
        return;
    static const QAccessible::Role kInteractive[] = {
        QAccessible::PushButton, QAccessible::EditableText, QAccessible::List, QAccessible::Tree,
        QAccessible::ComboBox, QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ButtonMenu,
        QAccessible::Table, QAccessible::Slider, QAccessible::SpinBox};
    const QAccessible::State state = iface->state();
    const bool interactive = std::find(std::begin(kInteractive), std::end(kInteractive), iface->role())
                             != std::end(kInteractive);
    // An invisible control is not reported, but its children are still walked below.
    if (interactive && !state.invisible) {
        const QString name = iface->text(QAccessible::Name);
        const QString description = iface->text(QAccessible::Description);
        if (name.trimmed().isEmpty() || description.trimmed().isEmpty()) {
            // An accessible interface need not have a QObject behind it; "?" and an empty name
            // then stand in for its class and object name.
            QObject* object = iface->object();
            unnamed << QStringLiteral("%1 \"%2\" (role %3, name \"%4\", description \"%5\")")
                           .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QString("?"),
                                object ? object->objectName() : QString(), QString::number(iface->role()), name,
                                description);
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, depth + 1);
}

void tst_KXNoteAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::newRow("English") << false;
    QTest::newRow("Chinese") << true;
}

void tst_KXNoteAccessibility::everyControlIsNamed()
{
    QFETCH(bool, chinese);
    QTranslator texts;
    if (chinese) {
        QVERIFY(texts.load(QStringLiteral(":/translations/kxnotecore_zh_CN.qm")));
        // The translator goes in before the frame is built, so texts set during construction are
        // already Chinese. It is declared before the frame and therefore outlives it.
        QCoreApplication::installTranslator(&texts);
    }
    KXNoteCoreFrame frame;
    frame.resize(1000, 600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The badge and the empty folder's button show only at times: shown here.
    frame.findChild<QWidget*>(QStringLiteral("KXUnreadButton"))->show();
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(&frame), unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String("\n"))));
    // The names follow the language.
    auto* search = frame.findChild<QWidget*>(QStringLiteral("SearchLineEdit"));
    QVERIFY(search);
    QCOMPARE(search->accessibleName(), chinese ? QString::fromUtf8("\u641c\u7d22\u6587\u5b57") : QString("Search text"));
    QCoreApplication::removeTranslator(&texts);
}

QTEST_MAIN(tst_KXNoteAccessibility)
#include "tst_kxnoteaccessibility.moc"
