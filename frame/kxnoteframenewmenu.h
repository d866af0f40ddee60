#ifndef KXNOTEFRAMENEWMENU_H
#define KXNOTEFRAMENEWMENU_H

#include <QObject>

class KXCustomAction;
class QMenu;
class QPushButton;
class QWidget;

// The New strip above the tree: the New button and the menu it opens (New Note, New
// Folder, and From Template, which stays hidden).
class KXNoteFrameNewMenu : public QObject
{
    Q_OBJECT
public:
    // The strip is a child of pane; the menu's entries belong to parent.
    KXNoteFrameNewMenu(QWidget* pane, QObject* parent);

    // Opens the menu below the button, modally.
    void showMenu();
    void retranslate();

    QWidget* strip = nullptr;
    QPushButton* button = nullptr;
    QMenu* menu = nullptr;
    KXCustomAction* newNote = nullptr;
    KXCustomAction* newFolder = nullptr;
    KXCustomAction* fromTemplate = nullptr;
};

#endif
