#ifndef KXMYNOTEMENUS_H
#define KXMYNOTEMENUS_H

#include "common/kxnotecore_global.h"

#include <QObject>

class KXCustomAction;
class QAction;
class QMenu;
class QWidget;

// The menus of the My Notes list: the context menu of rows and of the empty area, and
// the add button's menu of new items. Texts are translated as the view's own.
class KXNOTECORE_EXPORT KXMyNoteMenus : public QObject
{
    Q_OBJECT
public:
    // Context menu entries, in menu order.
    enum Entry { NewNote, NewFolder, FromTemplate, Rename, Move, Remove, Share, History, EntryCount };
    // Add menu entries, in menu order.
    enum NewEntry { AddNote, AddFolder, AddFromTemplate, NewEntryCount };

    explicit KXMyNoteMenus(QWidget* owner);

    QMenu* contextMenu() const { return m_contextMenu; }
    QMenu* newMenu() const { return m_newMenu; }
    QAction* action(Entry entry) const { return m_actions[entry]; }
    KXCustomAction* newAction(NewEntry entry) const { return m_newActions[entry]; }

    // Shows the entries that fit where the menu opens: a row (folder rows can be
    // renamed, note rows shared and their history shown) or the empty area, where new items are offered unless
    // searching.
    void prepare(bool bOnRow, bool bFolderRow, bool bSearching);
    void retranslate();

private:
    QMenu* m_contextMenu = nullptr;
    QMenu* m_newMenu = nullptr;
    QAction* m_actions[EntryCount] = {};
    KXCustomAction* m_newActions[NewEntryCount] = {};
};

#endif
