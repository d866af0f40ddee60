/*
 * Gives the workspace's controls their screen-reader texts and their Tab order from one table. The
 * constructor stores the caller's widgets by Control value, links those marked as Tab stops
 * through KXNoteFrameKeyboard::setTabChain() and then sets the texts. retranslate() walks the same
 * table again, so a change of language touches the texts and leaves the Tab order alone.
 */
#include "frame/kxnoteframeaccessibility.h"

#include "frame/kxnoteframekeyboard.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

using A = KXNoteFrameAccessibility;

// One table row. The texts are kept in their source language: QT_TRANSLATE_NOOP just marks them
// for the translation tools, and translated() looks them up at the time of use, so a constant
// table can follow a change of language.
struct Line {
    A::Control control;
    const char* name;
    const char* description;
    // False leaves the control out of the Tab chain; it still gets its name and description.
    bool bTabStop;
};

// A short name and what the control does, in Control order.
const Line kLines[] = {
    {A::NewButton, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "New"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Make a new note or folder"), true},
    {A::Folders, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Folders"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "My Notes with your folders, Shared To Me, My Share and Recycle Bin"), true},
    {A::Back, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Back"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Return to the previous page"), true},
    {A::Search, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Search"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Search the list shown"), true},
    {A::SearchText, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Search text"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Type words and press Enter to search the list shown"), true},
    {A::ClearSearch, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Clear search"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Clear the search text and show the whole list"), true},
    {A::Sort, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Sort"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Sorting criteria for notes"), true},
    {A::NotesList, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Notes and folders"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "The folders and notes of the folder shown"), true},
    {A::SharedToMeList, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Shared To Me"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Notes that others share with you"), true},
    {A::MyShareList, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "My Share"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Notes that you share"), true},
    {A::RecycleBinList, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Recycle Bin"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Deleted notes and folders"), true},
    {A::NotePage, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Note page"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "The selected note, to read and edit"), true},
    {A::NewNoteButton, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "New Note"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Make a new note in this folder"), false},
    {A::UnreadShares, QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Unread shares"),
     QT_TRANSLATE_NOOP("KXNoteCoreFrame", "Notes shared with you that you have not read"), false},
};

// Catches a missing or extra row, but not a misplaced one. Texts would still reach the right
// widget, as each row names its control, yet the Tab order would change with the row order.
static_assert(sizeof(kLines) / sizeof(kLines[0]) == A::ControlCount, "one line per control");

QString translated(const char* sText)
{
    // The context has to match the one in the table's QT_TRANSLATE_NOOP marks; with another one
    // the lookup fails and the source text comes back.
    return QCoreApplication::translate("KXNoteCoreFrame", sText);
}

} // namespace

KXNoteFrameAccessibility::KXNoteFrameAccessibility(const QList<QWidget*>& controls, QObject* parent)
    : QObject(parent)
{
    // value() gives null past the end of a short list, so m_controls has ControlCount entries and
    // at() below stays in range.
    for (int i = 0; i < ControlCount; ++i)
        m_controls << controls.value(i);
    QList<QWidget*> chain;
    for (const Line& line : kLines) {
        if (line.bTabStop)
            chain << m_controls.at(line.control);
    }
    // Nulls are dropped there and their neighbours joined: without ClearSearch, Tab goes from
    // SearchText straight to Sort.
    KXNoteFrameKeyboard::setTabChain(chain);
    retranslate();
}

void KXNoteFrameAccessibility::retranslate() const
{
    for (const Line& line : kLines) {
        QWidget* widget = m_controls.at(line.control);
        // The pointers are QPointers, so a widget destroyed since construction reads as null here,
        // just like one that was not supplied.
        if (!widget)
            continue;
        widget->setAccessibleName(translated(line.name));
        widget->setAccessibleDescription(translated(line.description));
    }
}
