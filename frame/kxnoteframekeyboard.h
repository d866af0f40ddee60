#ifndef KXNOTEFRAMEKEYBOARD_H
#define KXNOTEFRAMEKEYBOARD_H

#include <QList>
#include <QObject>

class KXCustomAction;
class QAction;
class QLabel;
class QWidget;

// The workspace's keys: which key stands for which command and where it works, the
// Tab order, and the keys shown beside the menu entries and in the tool tips.
class KXNoteFrameKeyboard : public QObject
{
    Q_OBJECT
public:
    enum Command { Rename, Delete, Back, NewNote, NewFolder, Search, LeaveSearch, Share };
    Q_ENUM(Command)

    // panes: the tree's and the lists' sides, where keys that act on a row work (never
    // in the note page); frame: the whole workspace; searchBox: what Escape leaves.
    KXNoteFrameKeyboard(const QList<QWidget*>& panes, QWidget* frame, QWidget* searchBox, QObject* parent = nullptr);

    QAction* action(Command command) const { return m_actions.value(command); }

    // The menu entry shows the command's key; the command itself does the work.
    void showKey(QAction* entry, Command command) const;
    // The same for the New menu's drawn entries: the key goes right of the text.
    QLabel* showKey(KXCustomAction* entry, Command command) const;
    // Gives key labels one width, so the keys of a menu stand in a column.
    static void alignKeys(const QList<QLabel*>& labels);
    // sText followed by the command's keys, for a tool tip.
    QString withKeys(const QString& sText, Command command) const;

    // Tab goes through the widgets in this order; missing ones are skipped.
    static void setTabChain(QList<QWidget*> chain);
    // Whether the keyboard focus is on widget or inside it.
    static bool focusInside(const QWidget* widget);

signals:
    void triggered(KXNoteFrameKeyboard::Command command);

private:
    QList<QAction*> m_actions;   // by Command
};

#endif
