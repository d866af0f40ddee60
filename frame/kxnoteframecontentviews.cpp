/*
 * Holds the four lists of the centre stack and routes area changes, page results and the user's
 * name to them. The constructor builds the lists and fills the stack, and connectTree then joins
 * two of them to the panel. What is shown is not stored apart: the stack's current widget is the
 * one record, which current and isShown read and showArea and showMyNotes set.
 */
#include "frame/kxnoteframecontentviews.h"

#include "common/kxnoteeventcatalogue.h"
#include "frame/kxnoteframeevents.h"
#include "service/kxnoteviewwidget_p.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "views/kxsharetomeviewwidget.h"
#include "views/kxtrashviewwidget.h"

#include <QStackedWidget>

namespace {

using Area = KXNoteFrameNavigator::Area;

// What entering an area reports: page and event go together to enterArea, which sets the page
// before it sends the event.
struct AreaEntry {
    Area area;
    int page;
    const char* event;
};

const AreaEntry kAreas[] = {
    {Area::MyNotes, KXNoteEvent::PageNoteMain, KXNoteEvent::mainEnter},
    {Area::SharedToMe, KXNoteEvent::PageNoteShareMe, KXNoteEvent::ShareMeEnter},
    {Area::MyShare, KXNoteEvent::PageNoteMyShare, KXNoteEvent::myShareEnter},
    {Area::RecycleBin, KXNoteEvent::PageNoteTrash, KXNoteEvent::tarshEnter},
};

} // namespace

KXNoteFrameContentViews::KXNoteFrameContentViews(QWidget* owner, QStackedWidget* stack, QObject* parent)
    : QObject(parent)
    , m_stack(stack)
{
    // Created in this order, shown in the order of all().
    myNotes = new KXMyNoteViewWidget(owner);
    myNotes->initView();
    sharedToMe = new KXShareToMeViewWidget(owner);
    sharedToMe->initView();
    trash = new KXTrashViewWidget(owner);
    trash->initView();
    myShare = new KXMyShareViewWidget(owner);
    myShare->initView();
    // all() reads the four members, so each list must exist by now. My Notes gets index 0 in an
    // empty stack, the Recycle Bin 3.
    for (KXNoteViewWidget* view : all())
        m_stack->addWidget(view);
    m_stack->setCurrentWidget(myNotes);
}

void KXNoteFrameContentViews::connectTree(KXNoteTreeWidget* tree)
{
    // Call this once per tree: a second call would connect everything again and each signal would
    // arrive twice.
    connect(myNotes, &KXMyNoteViewWidget::notifyTree, tree, &KXNoteTreeWidget::onNotifyTree);
    connect(myNotes, &KXMyNoteViewWidget::notifyTreeFolder, tree, &KXNoteTreeWidget::onNotifyTreeFolder);
    connect(myNotes, &KXMyNoteViewWidget::notifyTreeRemove, tree, &KXNoteTreeWidget::onNotifyTreeRemove);
    connect(myNotes, &KXMyNoteViewWidget::notifyTreeMove, tree, &KXNoteTreeWidget::onNotifyTreeMove);
    // The tree looks for folders it misses (made by a request whose answer was lost).
    connect(myNotes, &KXMyNoteViewWidget::treeMayDiffer, tree, [tree]() {
        // The token and root id are read when the signal fires, not when it is connected. With
        // tree as the context object, the connection ends with the tree, so the captured pointer
        // is not used after it.
        tree->reloadFolder(KXNoteViewWidgetPrivate::currentToken(), tree->getMyNotesRootId());
    });
    connect(sharedToMe, &KXShareToMeViewWidget::updateUnReadNum, tree, &KXNoteTreeWidget::onUpdateUnRead);
}

QList<KXNoteViewWidget*> KXNoteFrameContentViews::all() const
{
    return {myNotes, sharedToMe, myShare, trash};
}

QList<KXNoteViewWidget*> KXNoteFrameContentViews::withPages() const
{
    return {myNotes, sharedToMe, myShare};
}

KXNoteViewWidget* KXNoteFrameContentViews::current() const
{
    // Null when the stack is empty or its current widget is another type; callers must check.
    return qobject_cast<KXNoteViewWidget*>(m_stack->currentWidget());
}

bool KXNoteFrameContentViews::isShown(const QWidget* view) const
{
    // The null test matters: an empty stack has a null current widget, which would otherwise equal
    // a null view.
    return view && m_stack->currentWidget() == view;
}

void KXNoteFrameContentViews::showMyNotes()
{
    m_stack->setCurrentWidget(myNotes);
}

KXNoteViewWidget* KXNoteFrameContentViews::viewOf(Area area) const
{
    switch (area) {
    case Area::MyNotes:
        return myNotes;
    case Area::SharedToMe:
        return sharedToMe;
    case Area::MyShare:
        return myShare;
    case Area::RecycleBin:
        return trash;
    }
    return nullptr;
}

void KXNoteFrameContentViews::showArea(Area area)
{
    for (const AreaEntry& entry : kAreas) {
        // Entries are matched by area, so their order in the table is free.
        if (entry.area != area)
            continue;
        KXNoteFrameEvents::enterArea(entry.page, entry.event);
        KXNoteViewWidget* view = viewOf(area);
        // The Recycle Bin is loaded before it is shown, the other two after.
        if (area == Area::RecycleBin)
            view->loadArea(nullptr, QString());
        m_stack->setCurrentWidget(view);
        // Entering My Share, for example, reports the event, switches the stack, then loads. My
        // Notes is switched to without a load here.
        if (area == Area::SharedToMe || area == Area::MyShare)
            view->loadArea(nullptr, QString());
        return;
    }
}

void KXNoteFrameContentViews::retryShownNow()
{
    if (KXNoteViewWidget* view = current())
        view->retryNowIfWaiting();
}

void KXNoteFrameContentViews::onPageFailed(const QString& sReason, const QString& sPageId, bool bUnsaved)
{
    // A page shared with the user that the service refuses may be one whose share stopped.
    if (sReason == QLatin1String("service") && isShown(sharedToMe))
        sharedToMe->checkShare(sPageId, bUnsaved);
}

void KXNoteFrameContentViews::updateTitle(const QString& sPageId, const QString& sTitle)
{
    // With My Share or the Recycle Bin shown, the new title is dropped here.
    if (isShown(myNotes))
        myNotes->updateTitle(sPageId, sTitle);
    else if (isShown(sharedToMe))
        sharedToMe->updateTitle(sPageId, sTitle);
}

void KXNoteFrameContentViews::onNoteSaved(const QString& sPageId, const QString& sUpdatedAt, const QString& sPreview)
{
    // Unlike a title, this goes to My Notes even while another list is shown.
    myNotes->updateSavedNote(sPageId, sUpdatedAt, sPreview);
}

void KXNoteFrameContentViews::setUserName(const QString& sUser)
{
    // Hidden lists get the name too, so switching areas later needs no further call.
    for (KXNoteViewWidget* view : all())
        view->setUserName(sUser);
}
