/*
 * Builds the notes workspace on top of the generated form and wires its parts to each other.
 * init() creates the parts one after another, and each build step uses pointers that earlier steps
 * stored in the shared fields, so the order of calls matters. Signals from the panel, lists,
 * toolbar and note page either reach slots of this object, which forward to the part concerned, or
 * go straight from one part to another. Once init() has run, a timer keeps checking the note page,
 * while retranslate() and resizeSplitter() serve later language and size changes.
 */
#include "frame/kxnotecoreframe_p.h"

#include "common/kxcustomaction.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "store/kxnotedatabase.h"
#include "frame/kxnoteframeaccessibility.h"
#include "frame/kxnoteframeactions.h"
#include "frame/kxnoteframecontentviews.h"
#include "frame/kxnoteframenewmenu.h"
#include "frame/kxnoteframenotepane.h"
#include "frame/kxnoteframesession.h"
#include "frame/kxnoteframesharing.h"
#include "frame/kxnoteframestyle.h"
#include "frame/kxnoteframetoolbar.h"
#include "frame/kxnotesearchedit.h"
#include "views/kxnotelistview.h"
#include "tree/kxnotetreewidget.h"
#include "views/kxsharetomeviewwidget.h"
#include "views/kxtrashviewwidget.h"
#include "host/kxwebview.h"

#include <QActionGroup>
#include <QPushButton>
#include <QTimer>

namespace {

// Milliseconds, so the session checks the note page about once a second.
const int kCheckInterval = 1000;

} // namespace

// The frame is the QObject parent and so deletes this object. The timer is only prepared here: its
// slot uses session without a null check, and session does not exist until buildNotePage().
KXNoteCoreFramePrivate::KXNoteCoreFramePrivate(KXNoteCoreFrame* owner)
    : QObject(owner)
    , frame(owner)
{
    checkTimer = new QTimer(this);
    checkTimer->setInterval(kCheckInterval);
    connect(checkTimer, &QTimer::timeout, this, &KXNoteCoreFramePrivate::onCheckTimeOut);
}

KXNoteCoreFramePrivate::~KXNoteCoreFramePrivate()
{
    // The timer is a child object and is deleted only later, by QObject's destructor, so it is
    // stopped before the members go.
    checkTimer->stop();
    folderHistory.clear();
}

// The qualified name reaches the generated setupUi; an unqualified call would come back to this
// override and recurse without end.
void KXNoteCoreFramePrivate::setupUi(QWidget* form)
{
    Ui_KXNoteCoreFrame::setupUi(form);
}

void KXNoteCoreFramePrivate::init()
{
    setupUi(frame);
    KXNoteFrameStyle::apply(frame);
    splitter->setHandleWidth(1);
    // Keeps the user from dragging a pane down to nothing.
    splitter->setChildrenCollapsible(false);
    buildNewArea();
    buildToolbar();
    openNoteStore();
    buildPages();
    buildContentViews();
    buildNotePage();
    buildNavigator();
    // Must follow buildNotePage(), which creates the session that each tick uses.
    checkTimer->start();
    connectToolbar();
    buildShortcuts();
    buildAccessibility();
    // Set last, so isInitialised() answers true only when the parts that retranslate() uses
    // without null checks exist.
    initialised = true;
}

void KXNoteCoreFramePrivate::buildNewArea()
{
    newArea = new KXNoteFrameNewMenu(KXNoteLeftWidget, this);
    newWidget = newArea->strip;
    newButton = newArea->button;
    newMenu = newArea->menu;
    actNewNote = newArea->newNote;
    actNewFolder = newArea->newFolder;
    actFromTemplate = newArea->fromTemplate;

    // The frame is only a first parent: adding the tree to LeftLayout moves it to the widget that
    // layout manages.
    treeWidget = new KXNoteTreeWidget(frame);
    LeftLayout->addWidget(newWidget);
    LeftLayout->addWidget(treeWidget);
    LeftLayout->setSpacing(0);

    connect(newButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onShowNewMenu);
    connect(actNewNote, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionNewNote);
    connect(actNewFolder, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionCreateFolder);
    connect(actFromTemplate, &QAction::triggered, this, &KXNoteCoreFramePrivate::onActionCreateTemp);
    connectPanel();
}

// The slots behind these signals use actions, navigator and myNoteView, which init() creates
// later, so the panel must not emit any of them before init() has finished.
void KXNoteCoreFramePrivate::connectPanel()
{
    using P = KXNoteCoreFramePrivate;
    connect(treeWidget, &KXNoteTreeWidget::treeNodeClicked, this, &P::onTreeNodeClicked);
    connect(treeWidget, &KXNoteTreeWidget::beginSetName, this, &P::onTreeSetName);
    connect(treeWidget, &KXNoteTreeWidget::createNewDoc, this, &P::onCreateNewDoc);
    connect(treeWidget, &KXNoteTreeWidget::createNewFolder, this, &P::onCreateNewFolder);
    connect(treeWidget, &KXNoteTreeWidget::removeFolder, this, &P::onRemoveFolder);
    connect(treeWidget, &KXNoteTreeWidget::moveFolder, this, &P::onMoveFolder);
    connect(treeWidget, &KXNoteTreeWidget::dropFromTree, this, &P::onDropFromTree);
    connect(treeWidget, &KXNoteTreeWidget::dropFromFile, this, &P::onDropFromFile);
    connect(treeWidget, &KXNoteTreeWidget::dropFromShare, this, &P::onDropFromShare);
}

void KXNoteCoreFramePrivate::buildToolbar()
{
    toolbar = new KXNoteFrameToolbar(frame, horizontalLayout_2, KXCenterToolwidget, this);
    searchButton = toolbar->searchButton;
    searchEdit = toolbar->searchEdit;
    searchCloseButton = toolbar->closeButton;
    sortMenu = toolbar->sortMenu;
    actSortByTime = toolbar->byTime;
    actSortByName = toolbar->byName;
    connect(toolbar->sortGroup, &QActionGroup::triggered, this, &KXNoteCoreFramePrivate::onSortChanged);

    // The Return button's tool tip names its keys (kxnotecoreframekeys.cpp).
    KXReturnPushButton->setEnabled(false);
    KXOrderPushButton->setToolTip(KXNoteCoreFrame::tr("Sorting criteria for notes"));
    KXOrderPushButton->setContextMenuPolicy(Qt::CustomContextMenu);
}

void KXNoteCoreFramePrivate::openNoteStore()
{
    // Not checked here: a store that failed to open shows as empty lists.
    KXNoteDataBase::instance()->initMemoryDB();
}

// The note pane receives this whole object, so the form must be set up by now. The labels and the
// movie belong to the pane's work; the fields here are shortcuts to them.
void KXNoteCoreFramePrivate::buildPages()
{
    notePane = new KXNoteFrameNotePane(*this, this);
    emptyLabel = notePane->emptyLabel;
    folderLabel = notePane->folderLabel;
    loadingLabel = notePane->loadingLabel;
    loadingMovie = notePane->loadingMovie;
}

void KXNoteCoreFramePrivate::buildContentViews()
{
    views = new KXNoteFrameContentViews(frame, KXCenterStackedWidget, this);
    myNoteView = views->myNotes;
    shareToMeView = views->sharedToMe;
    myShareView = views->myShare;
    trashView = views->trash;
    // The toolbar gets a function rather than a pointer because the current view changes as the
    // user moves between areas.
    toolbar->setViews(views->all(), [this]() { return views->current(); });
    actions = new KXNoteFrameActions(treeWidget, views, frame, this);
    connectContentViews();
}

void KXNoteCoreFramePrivate::connectContentViews()
{
    connect(myNoteView, &KXNoteViewWidget::folderClicked, this, &KXNoteCoreFramePrivate::onFolderClicked);
    // Goes to actions because a restore can touch both sides: a restored folder reloads its parent
    // in the tree, and My Notes lists again if it shows that parent or the root.
    connect(trashView, &KXTrashViewWidget::restored, actions, &KXNoteFrameActions::onRestored);
    connect(myNoteView, &KXMyNoteViewWidget::pageRemoved, notePane, &KXNoteFrameNotePane::onPageRemoved);
    if (treeWidget)
        views->connectTree(treeWidget);
}

void KXNoteCoreFramePrivate::buildNotePage()
{
    webView = notePane->buildNotePage();
    session = new KXNoteFrameSession(myNoteSelected, views, treeWidget, webView, this);
    // Both slots use sender() to find the view and ignore one that is not shown, so the view
    // itself has to be the emitter.
    for (KXNoteViewWidget* view : views->withPages()) {
        connect(view, &KXNoteViewWidget::nodeClicked, this, &KXNoteCoreFramePrivate::onNodeClicked);
        connect(view, &KXNoteViewWidget::historyRequested, this, &KXNoteCoreFramePrivate::onHistoryRequested);
    }
    connect(webView, &KXWebView::velTitleChanged, this, &KXNoteCoreFramePrivate::onTitleChanged);
    connect(webView, &KXWebView::tokenInvalid, this, &KXNoteCoreFramePrivate::onTokenInvalid);
    sharing = new KXNoteFrameSharing(pageNote, myNoteView, myShareView, shareToMeView,
                                     [this]() { return views->current(); }, frame, this);
    // Second receiver of the same signal: the slot above updates the title in the lists, this one
    // informs the sharing part.
    connect(webView, &KXWebView::velTitleChanged, sharing, &KXNoteFrameSharing::onTitleChanged);
    connect(webView, &KXWebView::noteRowSaved, views, &KXNoteFrameContentViews::onNoteSaved);
    connect(webView, &KXWebView::pageSaved, views, &KXNoteFrameContentViews::retryShownNow);
    // The signal carries only the reason, so the lambda adds which page is open and whether it
    // still holds unsaved text, both read when the failure arrives.
    connect(webView, &KXWebView::pageFailed, views,
            [this](const QString& sReason) {
                views->onPageFailed(sReason, webView->currentPageId(), webView->hasUnsavedChanges());
            });
    connect(views->sharedToMe, &KXShareToMeViewWidget::shareEndedWithUnsavedText, webView, &KXWebView::shareEnded);
}

void KXNoteCoreFramePrivate::connectToolbar()
{
    connect(searchEdit, &KXNoteSearchEdit::searchKey, this, &KXNoteCoreFramePrivate::onSearchFile);
    // textEdited fires for typing but not for clear() or setText(), so emptying the box when the
    // navigator leaves an area does not count as a search edit.
    connect(searchEdit, &QLineEdit::textEdited, this, &KXNoteCoreFramePrivate::onTextChanged);
    connect(searchButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onSearchClicked);
    connect(searchCloseButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onSearchCloseClicked);
    connect(KXOrderPushButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onShowSortMenu);
    connect(KXReturnPushButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onReturnClicked);
}

void KXNoteCoreFramePrivate::retranslate()
{
    newArea->retranslate();
    toolbar->retranslate();
    KXOrderPushButton->setToolTip(KXNoteCoreFrame::tr("Sorting criteria for notes"));
    notePane->retranslate();
    applyShortcutTexts();
    accessibility->retranslate();
    session->retranslatePage();
}

// Position decides meaning: webView at index 11 is NotePage, and the unread button at 13 is
// UnreadShares. A findChild that matches no object name yields null, which keeps the later entries
// in place; renaming such an object therefore drops it without an error.
void KXNoteCoreFramePrivate::buildAccessibility()
{
    // In the order of KXNoteFrameAccessibility::Control.
    accessibility = new KXNoteFrameAccessibility(
        {newButton, treeWidget ? treeWidget->findChild<QWidget*>(QStringLiteral("KXNoteTreeView")) : nullptr,
         KXReturnPushButton, searchButton, searchEdit, searchCloseButton, KXOrderPushButton, myNoteView->listView(),
         shareToMeView->listView(), myShareView->listView(), trashView->listView(), webView,
         myNoteView->findChild<QWidget*>(QStringLiteral("NoteDefaultPushButton")),
         treeWidget ? treeWidget->findChild<QWidget*>(QStringLiteral("KXUnreadButton")) : nullptr},
        this);
}

void KXNoteCoreFramePrivate::resizeSplitter(int nWidth)
{
    if (!splitter || nWidth <= 0)
        return;
    // The first two panes get fixed widths and the third takes the rest: a width of 1200 gives
    // 200, 210 and 790.
    splitter->setSizes({200, 210, nWidth - 410});
    splitter->update();
}
