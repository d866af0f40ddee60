#include "frame/kxnoteframesharing.h"

#include "frame/kxnotecoreframe.h"
#include "views/kxmynoteviewwidget.h"
#include "views/kxmyshareviewwidget.h"
#include "views/kxnotelistview.h"
#include "views/kxnoteproxymodel.h"
#include "views/kxnotesharedialog.h"

#include <QHBoxLayout>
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

KXNoteFrameSharing::KXNoteFrameSharing(QWidget* pageNote, KXMyNoteViewWidget* myNotes, KXMyShareViewWidget* myShare,
                                       KXNoteViewWidget* sharedToMe,
                                       std::function<KXNoteViewWidget*()> currentView, QWidget* dialogParent,
                                       QObject* parent)
    : QObject(parent)
    , m_myNotes(myNotes)
    , m_myShare(myShare)
    , m_sharedToMe(sharedToMe)
    , m_currentView(std::move(currentView))
    , m_dialogParent(dialogParent)
{
    m_bar = new QWidget(pageNote);
    m_bar->setObjectName(QStringLiteral("KXNotePageBar"));
    m_bar->setFixedHeight(36);
    auto* barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(10, 4, 10, 4);
    barLayout->addStretch(1);
    m_button = new QPushButton(m_bar);
    m_button->setObjectName(QStringLiteral("KXNoteShareButton"));
    barLayout->addWidget(m_button);
    m_bar->hide();
    // The bar sits above whatever the page holds; the page itself is not touched.
    if (auto* pageLayout = qobject_cast<QVBoxLayout*>(pageNote->layout()))
        pageLayout->insertWidget(0, m_bar);
    connect(m_button, &QPushButton::clicked, this, &KXNoteFrameSharing::onClicked);
}

void KXNoteFrameSharing::retranslate(const QString& sKeys)
{
    m_button->setText(KXNoteCoreFrame::tr("Share…"));
    m_button->setAccessibleName(KXNoteCoreFrame::tr("Share"));
    m_button->setAccessibleDescription(KXNoteCoreFrame::tr("Share the note shown with other people"));
    m_button->setToolTip(KXNoteCoreFrame::tr("Share this note (%1)").arg(sKeys));
}

void KXNoteFrameSharing::follow(KXNoteViewWidget* view, const QString& sPageId, bool bShare)
{
    // A note of the user's own (from My Notes or My Share) can be shared; one shared
    // with the user cannot, and folders and empty listings have no page.
    const QString sOwnPageId = bShare ? QString() : sPageId;
    if (sOwnPageId != m_pageId)
        m_title = rowTitle(view, sOwnPageId);
    m_pageId = sOwnPageId;
    m_bar->setVisible(!m_pageId.isEmpty());
}

void KXNoteFrameSharing::onTitleChanged(const QString& sPageId, const QString& sTitle)
{
    if (sPageId == m_pageId)
        m_title = sTitle;
}

void KXNoteFrameSharing::onClicked()
{
    if (!m_pageId.isEmpty())
        afterSharing(KXNoteShareDialog::manage(m_pageId, m_title, m_dialogParent));
}

void KXNoteFrameSharing::onKey()
{
    KXNoteViewWidget* view = m_currentView();
    if (view == m_myNotes) {
        if (m_myNotes->shareCurrentNote())
            afterSharing(false);
        return;
    }
    if (view == m_myShare) {
        m_myShare->onActionManageSharing();
        return;
    }
    // A note shared with the user is not the user's to share.
    if (view != m_sharedToMe)
        onClicked();
}

void KXNoteFrameSharing::afterSharing(bool bChanged)
{
    // My Share lists again when it is what the user sees; otherwise it lists on its next visit.
    if (bChanged && m_currentView() == m_myShare)
        m_myShare->loadArea(nullptr, QString());
}
