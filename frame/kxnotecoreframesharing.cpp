// Sharing the user's own notes from the workspace: the share button above the note
// page and Ctrl+Shift+S on the selected note. The dialog itself lives with the views.
#include "frame/kxnotecoreframe_p.h"

#include "views/kxmynotemenus.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotesharedialog.h"
#include "views/kxsharetomeviewwidget.h"
#include "host/kxwebview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The title of the list row that opened the page, when that row is current.
QString rowTitle(KXNoteViewWidget* view, const QString& sPageId)
{
    if (!view || !view->listView() || !view->proxy() || sPageId.isEmpty())
        return QString();
    const QModelIndex current = view->listView()->currentIndex();
    KXNoteProxyModel* proxy = view->proxy();
    // My Notes rows name their page in "page_id" and their title in "name"; My Share
    // rows are the page ("id") with its "title".
    if (proxy->fieldText(current, QStringLiteral("page_id")) == sPageId)
        return proxy->fieldText(current, QStringLiteral("name"));
    if (proxy->fieldText(current, QStringLiteral("id")) == sPageId)
        return proxy->fieldText(current, QStringLiteral("title"));
    return QString();
}

} // namespace

void KXNoteCoreFramePrivate::buildSharing()
{
    notePageBar = new QWidget(pageNote);
    notePageBar->setObjectName(QStringLiteral("KXNotePageBar"));
    notePageBar->setFixedHeight(36);
    auto* barLayout = new QHBoxLayout(notePageBar);
    barLayout->setContentsMargins(10, 4, 10, 4);
    barLayout->addStretch(1);
    shareButton = new QPushButton(notePageBar);
    shareButton->setObjectName(QStringLiteral("KXNoteShareButton"));
    barLayout->addWidget(shareButton);
    notePageBar->hide();
    // The bar sits above whatever the page holds; the page itself is not touched.
    if (auto* pageLayout = qobject_cast<QVBoxLayout*>(pageNote->layout()))
        pageLayout->insertWidget(0, notePageBar);

    keyShare = new QAction(this);
    keyShare->setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S));
    keyShare->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    frame->addAction(keyShare);
    if (QAction* entry = myNoteView->menus()->action(KXMyNoteMenus::Share)) {
        entry->setShortcut(keyShare->shortcut());
        entry->setShortcutContext(Qt::WidgetShortcut);
    }

    for (KXNoteViewWidget* view : {static_cast<KXNoteViewWidget*>(myNoteView),
                                   static_cast<KXNoteViewWidget*>(shareToMeView),
                                   static_cast<KXNoteViewWidget*>(myShareView)})
        connect(view, &KXNoteViewWidget::nodeClicked, this, &KXNoteCoreFramePrivate::onShareTarget);
    connect(webView, &KXWebView::velTitleChanged, this, [this](const QString& sId, const QString& sTitle) {
        if (sId == sharePageId)
            shareTitle = sTitle;
    });
    connect(shareButton, &QPushButton::clicked, this, &KXNoteCoreFramePrivate::onShareClicked);
    connect(keyShare, &QAction::triggered, this, &KXNoteCoreFramePrivate::onKeyShare);
    retranslateSharing();
}

void KXNoteCoreFramePrivate::retranslateSharing()
{
    if (!shareButton)
        return;
    shareButton->setText(KXNoteCoreFrame::tr("Share…"));
    shareButton->setAccessibleName(KXNoteCoreFrame::tr("Share"));
    shareButton->setAccessibleDescription(KXNoteCoreFrame::tr("Share the note shown with other people"));
    shareButton->setToolTip(KXNoteCoreFrame::tr("Share this note (%1)")
                                .arg(keyShare->shortcut().toString(QKeySequence::NativeText)));
}

void KXNoteCoreFramePrivate::onShareTarget(const QString& sUrl, const QString&, bool bShare)
{
    // A note of the user's own (from My Notes or My Share) can be shared; one shared
    // with the user cannot, and folders and empty listings have no page.
    const QString sPageId = bShare ? QString() : sUrl;
    if (sPageId != sharePageId)
        shareTitle = rowTitle(qobject_cast<KXNoteViewWidget*>(sender()), sPageId);
    sharePageId = sPageId;
    notePageBar->setVisible(!sharePageId.isEmpty());
}

void KXNoteCoreFramePrivate::onShareClicked()
{
    if (!sharePageId.isEmpty())
        afterSharing(KXNoteShareDialog::manage(sharePageId, shareTitle, frame));
}

void KXNoteCoreFramePrivate::onKeyShare()
{
    KXNoteViewWidget* view = currentContentView();
    if (view == myNoteView) {
        if (myNoteView->shareCurrentNote())
            afterSharing(false);
        return;
    }
    if (view == myShareView) {
        myShareView->onActionManageSharing();
        return;
    }
    if (view != shareToMeView)
        onShareClicked();
}

void KXNoteCoreFramePrivate::afterSharing(bool bChanged)
{
    // My Share lists again when it is what the user sees; otherwise it lists on its next visit.
    if (bChanged && currentContentView() == myShareView)
        myShareView->loadArea(nullptr, QString());
}
