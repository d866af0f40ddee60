#include "frame/kxnoteframenavigator.h"

#include <QMap>
#include <QMetaEnum>
#include <QtTest>

#include <memory>

namespace {

template <class Enum>
QString nameOf(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

} // namespace

// The workspace's way around without the workspace: which area an id of the panel
// opens, the way back up the folders, and that the panel is told where the list went
// without sending the frame there again. (The page a list row asks for is shown
// through the whole frame in tst_kxnotecoreframe.)
class tst_KXNoteFrameNavigator : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void areaOfId_data();
    void areaOfId();
    void stepsThroughTheFolders_data();
    void stepsThroughTheFolders();
    void usageComesBeforeTheListing();

private:
    // A panel holding My Notes R with A below it and B below A. Like the real panel it
    // reports a selection back, and reports nothing when told where the list is.
    QMap<QString, QString> m_parents{{QStringLiteral("A"), QStringLiteral("R")},
                                     {QStringLiteral("B"), QStringLiteral("A")}};
    QString m_current;
    QStringList m_history;
    std::unique_ptr<KXNoteFrameNavigator> m_navigator;
    QStringList m_seen;   // what the navigator asked for, in order
    bool m_canGoBack = false;
};

void tst_KXNoteFrameNavigator::init()
{
    m_current.clear();
    m_history.clear();
    m_seen.clear();
    m_canGoBack = false;
    KXNoteFrameNavigator::Panel panel;
    panel.myNotesRootId = [] { return QStringLiteral("R"); };
    panel.parentOf = [this](const QString& sID) { return m_parents.value(sID); };
    panel.show = [this](const QString& sID) {
        if (sID == m_current || (sID != QLatin1String("R") && !m_parents.contains(sID)))
            return false;
        m_current = sID;
        m_seen << QStringLiteral("told ") + sID;
        return true;
    };
    panel.select = [this](const QString& sID) {
        m_current = sID;
        m_navigator->onTreeActivated(sID);
    };
    m_navigator = std::make_unique<KXNoteFrameNavigator>(m_history, std::move(panel));
    connect(m_navigator.get(), &KXNoteFrameNavigator::areaEntered, this,
            [this](KXNoteFrameNavigator::Area area) { m_seen << nameOf(area); });
    connect(m_navigator.get(), &KXNoteFrameNavigator::listRequested, this,
            [this](const QString& sID) { m_seen << QStringLiteral("list ") + sID; });
    connect(m_navigator.get(), &KXNoteFrameNavigator::left, this, [this] { m_seen << QStringLiteral("left"); });
    connect(m_navigator.get(), &KXNoteFrameNavigator::canGoBackChanged, this, [this](bool bCan) { m_canGoBack = bCan; });
}

void tst_KXNoteFrameNavigator::areaOfId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("area");
    QTest::newRow("Shared To Me") << "sharedRoot" << "SharedToMe";
    QTest::newRow("My Share") << "myShareRoot" << "MyShare";
    QTest::newRow("Recycle Bin") << "trashRoot" << "RecycleBin";
    QTest::newRow("a folder") << "A" << "MyNotes";
    QTest::newRow("ids compare exactly") << "SharedRoot" << "MyNotes";
    QTest::newRow("no id") << "" << "MyNotes";
}

void tst_KXNoteFrameNavigator::areaOfId()
{
    QFETCH(QString, id);
    QFETCH(QString, area);
    QCOMPARE(nameOf(KXNoteFrameNavigator::areaOf(id)), area);
}

void tst_KXNoteFrameNavigator::stepsThroughTheFolders_data()
{
    // Steps: "tree X" the user activates X in the panel, "list X" the list opens
    // folder X, "back" the Return button.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("folder below the root") << QStringList{"tree A"} << QStringList{"R"} << QStringList{"A"};
    QTest::newRow("two levels down") << QStringList{"tree A", "tree B"} << QStringList{"R", "A"}
                                     << QStringList{"A", "B"};
    QTest::newRow("the root forgets the way back") << QStringList{"tree A", "tree B", "tree R"} << QStringList{}
                                                   << QStringList{"A", "B", "R"};
    // Back selects A in the panel, whose activation pushes A's parent again.
    QTest::newRow("back one level") << QStringList{"tree A", "tree B", "back"} << QStringList{"R", "R"}
                                    << QStringList{"A", "B", "A"};
    QTest::newRow("back up to the root") << QStringList{"tree A", "tree B", "back", "back"} << QStringList{}
                                         << QStringList{"A", "B", "A", "R"};
    QTest::newRow("back without a way back") << QStringList{"back"} << QStringList{} << QStringList{};
    QTest::newRow("an area root forgets the way back") << QStringList{"tree A", "tree B", "tree trashRoot"}
                                                       << QStringList{} << QStringList{"A", "B"};
    QTest::newRow("a folder of unknown parent") << QStringList{"tree X"} << QStringList{} << QStringList{"X"};
    // The list has listed the folder itself: one listing per click.
    QTest::newRow("the list opens a folder") << QStringList{"tree A", "list B"} << QStringList{"R", "A"}
                                             << QStringList{"A"};
    QTest::newRow("the list opens the folder shown") << QStringList{"tree A", "list A"} << QStringList{"R"}
                                                     << QStringList{"A"};
    QTest::newRow("the list opens a folder the panel lacks") << QStringList{"list X"} << QStringList{}
                                                             << QStringList{};
    QTest::newRow("back after the list went down") << QStringList{"tree A", "list B", "back"}
                                                   << QStringList{"R", "R"} << QStringList{"A", "A"};
}

void tst_KXNoteFrameNavigator::stepsThroughTheFolders()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, history);
    QFETCH(QStringList, listed);
    for (const QString& step : steps) {
        const QString sID = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("tree "))) {
            m_current = sID;
            m_navigator->onTreeActivated(sID);
        } else if (step.startsWith(QLatin1String("list "))) {
            m_navigator->onListOpened(sID);
        } else {
            m_navigator->goBack();
        }
    }
    QCOMPARE(m_history, history);
    QCOMPARE(m_navigator->canGoBack(), !history.isEmpty());
    // The Return button follows the way back.
    QCOMPARE(m_canGoBack, !history.isEmpty());
    QStringList actual;
    for (const QString& seen : qAsConst(m_seen)) {
        if (seen.startsWith(QLatin1String("list ")))
            actual << seen.mid(5);
    }
    QCOMPARE(actual, listed);
}

void tst_KXNoteFrameNavigator::usageComesBeforeTheListing()
{
    // The area is entered (its usage event, its view) before the folder is listed;
    // a root clears the search after that, a folder keeps it.
    m_current = QStringLiteral("A");
    m_navigator->onTreeActivated(QStringLiteral("A"));
    QCOMPARE(m_seen, (QStringList{"MyNotes", "list A"}));
    m_seen.clear();
    m_navigator->onTreeActivated(QStringLiteral("sharedRoot"));
    QCOMPARE(m_seen, (QStringList{"SharedToMe", "left"}));
    m_seen.clear();
    m_navigator->onTreeActivated(QStringLiteral("R"));
    QCOMPARE(m_seen, (QStringList{"MyNotes", "left", "list R"}));
    // Told, not asked: the panel moves first, then the area is entered; nothing is listed.
    m_seen.clear();
    m_navigator->onListOpened(QStringLiteral("B"));
    QCOMPARE(m_seen, (QStringList{"told B", "MyNotes"}));
}

QTEST_GUILESS_MAIN(tst_KXNoteFrameNavigator)
#include "tst_kxnoteframenavigator.moc"
