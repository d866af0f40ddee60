#include "frame/kxnoteframenavigator.h"

namespace {

struct AreaRoot {
    const char* id;
    KXNoteFrameNavigator::Area area;
};

// The top-level rows of the panel besides My Notes; ids compare exactly.
const AreaRoot kAreaRoots[] = {
    {"sharedRoot", KXNoteFrameNavigator::Area::SharedToMe},
    {"trashRoot", KXNoteFrameNavigator::Area::RecycleBin},
    {"myShareRoot", KXNoteFrameNavigator::Area::MyShare},
};

} // namespace

KXNoteFrameNavigator::KXNoteFrameNavigator(QStringList& history, Panel panel, QObject* parent)
    : QObject(parent)
    , m_history(history)
    , m_panel(std::move(panel))
{
}

KXNoteFrameNavigator::Area KXNoteFrameNavigator::areaOf(const QString& sID)
{
    for (const AreaRoot& root : kAreaRoots) {
        if (sID == QLatin1String(root.id))
            return root.area;
    }
    return Area::MyNotes;
}

KXNoteFrameNavigator::Page KXNoteFrameNavigator::pageOf(const QString& sUrl, const QString& sToken)
{
    if (!sUrl.isEmpty())
        return Page::Note;
    return sToken == QLatin1String("FOLDER") ? Page::Folder : Page::Empty;
}

void KXNoteFrameNavigator::onTreeActivated(const QString& sID)
{
    const Area area = areaOf(sID);
    emit areaEntered(area);
    if (area != Area::MyNotes) {
        leave();
        return;
    }
    enterFolder(sID);
    emit listRequested(sID);
}

void KXNoteFrameNavigator::onListOpened(const QString& sFID)
{
    if (!m_panel.show(sFID))
        return;
    emit areaEntered(Area::MyNotes);
    enterFolder(sFID);
}

void KXNoteFrameNavigator::enterFolder(const QString& sID)
{
    if (sID == m_panel.myNotesRootId()) {
        leave();
        return;
    }
    // The search text stays while moving between folders.
    const QString sParentId = m_panel.parentOf(sID);
    if (sParentId.isEmpty())
        return;
    m_history.append(sParentId);
    emit canGoBackChanged(true);
}

void KXNoteFrameNavigator::goBack()
{
    if (m_history.isEmpty())
        return;
    const QString sID = m_history.takeLast();
    if (m_history.isEmpty())
        emit canGoBackChanged(false);
    // The panel reports the selection, which pushes that folder's parent again: each
    // step walks one level up until the My Notes root clears the way back.
    m_panel.select(sID);
}

void KXNoteFrameNavigator::leave()
{
    m_history.clear();
    emit canGoBackChanged(false);
    emit left();
}
