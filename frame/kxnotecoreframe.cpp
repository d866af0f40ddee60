/*
 * Passes the host's calls and the widget's events on to the private object, which owns the
 * workspace's state. Construction takes two steps, creating that object and then running its
 * init(), so the handlers for language changes and resizing check how far it has got. Showing and
 * hiding the frame start and stop the unread timer.
 */
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "host/kxwebview.h"

#include <QEvent>
#include <QResizeEvent>

// Resources of a shared library register themselves when it loads; asking again keeps
// them available when the library is linked statically.
static void initCoreResources()
{
    Q_INIT_RESOURCE(ui);
    Q_INIT_RESOURCE(kxnotecore_translations);
}

KXNoteCoreFrame::KXNoteCoreFrame(QWidget* parent)
    : QWidget(parent)
    , d_ptr(nullptr)
{
    initCoreResources();
    // Stored before init() runs, so an event sent while the form is being built finds d_ptr set
    // but isInitialised() still false.
    d_ptr = new KXNoteCoreFramePrivate(this);
    d_ptr->init();
}

KXNoteCoreFrame::~KXNoteCoreFrame()
{
    delete d_ptr;
    d_ptr = nullptr;
}

void KXNoteCoreFrame::initDataBase()
{
}

void KXNoteCoreFrame::setCurrentUser(const QString& user)
{
    d_func()->setCurrentUser(user);
}

void KXNoteCoreFrame::selectMyNote()
{
    d_func()->selectMyNote();
}

bool KXNoteCoreFrame::hasUnsavedChanges() const
{
    const KXNoteCoreFramePrivate* d = d_func();
    return d->webView && d->webView->hasUnsavedChanges();
}

bool KXNoteCoreFrame::saveAll(int timeoutMs)
{
    KXNoteCoreFramePrivate* d = d_func();
    // Without a note page there is nothing to save, which counts as success.
    return !d->webView || d->webView->flush(timeoutMs);
}

void KXNoteCoreFrame::resetLanguage()
{
    d_func()->retranslate();
}

void KXNoteCoreFrame::changeEvent(QEvent* event)
{
    // The private object is built inside the constructor, where style and font
    // changes already arrive.
    if (event->type() == QEvent::LanguageChange && d_ptr && d_ptr->isInitialised())
        d_ptr->retranslate();
    QWidget::changeEvent(event);
}

void KXNoteCoreFrame::showEvent(QShowEvent* event)
{
    d_func()->startUnreadTimer();
    QWidget::showEvent(event);
}

void KXNoteCoreFrame::hideEvent(QHideEvent* event)
{
    d_func()->stopUnreadTimer();
    QWidget::hideEvent(event);
}

void KXNoteCoreFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (d_ptr && width() > 0)
        d_ptr->resizeSplitter(width());
}

KXNoteCoreFramePrivate* KXNoteCoreFrame::d_func()
{
    return d_ptr;
}

const KXNoteCoreFramePrivate* KXNoteCoreFrame::d_func() const
{
    return d_ptr;
}
