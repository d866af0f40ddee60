#ifndef KXNOTEFRAMETOOLBAR_H
#define KXNOTEFRAMETOOLBAR_H

#include <QList>
#include <QObject>

#include <functional>

class KXNoteSearchEdit;
class KXNoteViewWidget;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QMenu;
class QPoint;
class QPushButton;
class QWidget;

// The lists' toolbar: the search box with its magnifier and clear button, and the sort
// menu. The list shown is searched; every list takes the order chosen.
class KXNoteFrameToolbar : public QObject
{
    Q_OBJECT
public:
    // The search controls start as children of owner and go into searchLayout; the sort
    // menu is a child of menuParent, its action groups belong to parent.
    KXNoteFrameToolbar(QWidget* owner, QHBoxLayout* searchLayout, QWidget* menuParent, QObject* parent);

    void setViews(const QList<KXNoteViewWidget*>& views, std::function<KXNoteViewWidget*()> currentView);

    // The list shown searches the text of the box.
    void search() const;
    // Empties the box; the list shown lists everything again.
    void clearSearch();
    // The search key: the box takes the keys with its text selected.
    void focusSearch();
    // Escape in the box: a search is cleared and the list shown takes the keys.
    void leaveSearch();
    // Typing filters nothing until Enter; emptying the box shows everything at once.
    void onTextEdited(const QString& sKey);
    // Opens the sort menu at globalPoint, the direction marked as the list shown has it.
    void showSortMenu(const QPoint& globalPoint);
    // By Time (1) or by Name (2), each from its own direction; 0 for another action.
    int sortTypeOf(const QAction* action) const;
    // Reports the order chosen, then every list takes it.
    void sortBy(QAction* action);
    void retranslate();

    KXNoteSearchEdit* searchEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QPushButton* closeButton = nullptr;
    QMenu* sortMenu = nullptr;
    QActionGroup* sortGroup = nullptr;
    QAction* byTime = nullptr;
    QAction* byName = nullptr;

private:
    void buildSortMenu(QWidget* menuParent);
    void onDirectionChosen(QAction* action);

    QAction* m_ascending = nullptr;
    QAction* m_descending = nullptr;
    QList<KXNoteViewWidget*> m_views;
    std::function<KXNoteViewWidget*()> m_currentView;
};

#endif
