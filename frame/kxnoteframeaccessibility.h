#ifndef KXNOTEFRAMEACCESSIBILITY_H
#define KXNOTEFRAMEACCESSIBILITY_H

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// What a keyboard or screen-reader user meets in the workspace: the controls in the
// order Tab visits them, and what a screen reader says for each.
class KXNoteFrameAccessibility : public QObject
{
    Q_OBJECT
public:
    // In Tab order; the last two are reached inside their panes, not by Tab.
    enum Control {
        NewButton, Folders, Back, Search, SearchText, ClearSearch, Sort,
        NotesList, SharedToMeList, MyShareList, RecycleBinList, NotePage,
        NewNoteButton, UnreadShares,
        ControlCount
    };
    Q_ENUM(Control)

    // controls holds each control at the place of its Control; missing ones are null
    // and skipped. Tab goes through the chained ones at once.
    explicit KXNoteFrameAccessibility(const QList<QWidget*>& controls, QObject* parent = nullptr);

    // Gives every control its name and description in the language now installed.
    void retranslate() const;

private:
    QList<QPointer<QWidget>> m_controls;
};

#endif
