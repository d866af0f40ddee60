#include "frame/kxnoteframekeycommands.h"

#include <QtTest>

using Commands = KXNoteFrameKeyCommands;
using Place = Commands::Place;
using Row = Commands::Row;
using Shown = Commands::Shown;
using Target = Commands::Target;

Q_DECLARE_METATYPE(Place)

namespace {

Place placeOf(bool bInPanel, bool bPanelHasFolder, Shown shown, Row row, bool bPageShown)
{
    Place place;
    place.bInPanel = bInPanel;
    place.bPanelHasFolder = bPanelHasFolder;
    place.shown = shown;
    place.row = row;
    place.bPageShown = bPageShown;
    return place;
}

} // namespace

// What F2 and Delete act on, decided from where the keys are, without the workspace.
// (That each target then does its work is shown through the whole frame in
// tst_kxnotecoreframeactions and tst_kxnotecoreframeendtoend.)
class tst_KXNoteFrameKeyCommands : public QObject
{
    Q_OBJECT
private slots:
    void renameActsOn_data();
    void renameActsOn();
    void deleteActsOn_data();
    void deleteActsOn();
};

void tst_KXNoteFrameKeyCommands::renameActsOn_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<Target>("target");
    // The panel keeps the keys whatever the list shows behind it.
    QTest::newRow("panel") << placeOf(true, false, Shown::RecycleBin, Row::Note, true) << Target::PanelFolder;
    QTest::newRow("list folder") << placeOf(false, true, Shown::MyNotes, Row::Folder, false) << Target::ListFolder;
    QTest::newRow("list folder, page shown") << placeOf(false, false, Shown::MyNotes, Row::Folder, true)
                                             << Target::ListFolder;
    QTest::newRow("note with its page") << placeOf(false, false, Shown::MyNotes, Row::Note, true) << Target::NotePage;
    // A note's title lives in its page: without the page there is nothing to edit.
    QTest::newRow("note, page not shown") << placeOf(false, false, Shown::MyNotes, Row::Note, false)
                                          << Target::Nothing;
    QTest::newRow("no current row") << placeOf(false, true, Shown::MyNotes, Row::None, true) << Target::Nothing;
    // Only My Notes has names of the user's own to change.
    QTest::newRow("Recycle Bin") << placeOf(false, false, Shown::RecycleBin, Row::Folder, true) << Target::Nothing;
    QTest::newRow("Shared To Me") << placeOf(false, false, Shown::Other, Row::Note, true) << Target::Nothing;
}

void tst_KXNoteFrameKeyCommands::renameActsOn()
{
    QFETCH(Place, place);
    QFETCH(Target, target);
    QCOMPARE(Commands::renameTarget(place), target);
}

void tst_KXNoteFrameKeyCommands::deleteActsOn_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<Target>("target");
    QTest::newRow("panel folder") << placeOf(true, true, Shown::MyNotes, Row::Note, true) << Target::PanelFolder;
    // An area's root in the panel is no folder: nothing goes, not even the list's row.
    QTest::newRow("panel root") << placeOf(true, false, Shown::MyNotes, Row::Note, true) << Target::Nothing;
    // The list asks about its selection itself, also when no row is current.
    QTest::newRow("My Notes") << placeOf(false, true, Shown::MyNotes, Row::None, false) << Target::MyNotesRows;
    QTest::newRow("My Notes note") << placeOf(false, false, Shown::MyNotes, Row::Note, true) << Target::MyNotesRows;
    QTest::newRow("Recycle Bin") << placeOf(false, false, Shown::RecycleBin, Row::None, false)
                                 << Target::RecycleBinRows;
    QTest::newRow("Shared To Me or My Share") << placeOf(false, true, Shown::Other, Row::Note, true)
                                              << Target::Nothing;
}

void tst_KXNoteFrameKeyCommands::deleteActsOn()
{
    QFETCH(Place, place);
    QFETCH(Target, target);
    QCOMPARE(Commands::deleteTarget(place), target);
}

QTEST_MAIN(tst_KXNoteFrameKeyCommands)
#include "tst_kxnoteframekeycommands.moc"
