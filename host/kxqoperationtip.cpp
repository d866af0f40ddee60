/*
 * Shows one short message at a time, centred over a widget, a window or the screen, and removes it
 * after some seconds. The public entry points lead to show(), which moves to the interface thread
 * if needed, closes the current tip and creates the new one. present() then places the tip, at
 * once or after a delay, and starts the timer whose timeout leads back to closeTip(). g_current
 * tracks the live tip, while g_lastText outlives it.
 */
#include "host/kxqoperationtip.h"

#include "host/kxnotetheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

const int kShowDelayMs = 200;
const int kDefaultSeconds = 3;   // for a duration that would keep the tip forever
const int kMaxTextWidth = 420;

struct KXTipStyle
{
    int kind;
    const char* accent;
};

const KXTipStyle kTipStyles[] = {
    {KXQOperationTip::code(KXQOperationTip::Kind::Success), "#2ba471"},
    {KXQOperationTip::code(KXQOperationTip::Kind::Info), "#3a7afe"},
    {KXQOperationTip::code(KXQOperationTip::Kind::Warning), "#e37318"},
    {KXQOperationTip::code(KXQOperationTip::Kind::Waiting), "#7b8794"},
};

// An unknown kind gets the Info accent, entry 1 of the table.
QString accentOf(int kind)
{
    for (const KXTipStyle& style : kTipStyles) {
        if (style.kind == kind)
            return QLatin1String(style.accent);
    }
    return QLatin1String(kTipStyles[1].accent);
}

// All tips live on the interface thread, so these need no lock.
QPointer<KXQOperationTip> g_current;
QString g_lastText;

} // namespace

KXQOperationTip::KXQOperationTip(QWidget* host, QWidget* anchor, const QString& text, int kind,
                                 int duration)
    : QWidget(host, host ? Qt::Widget
                         : Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_anchor(anchor)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("KXQOperationTip"));
    // Clicks pass through to the widgets below, and showing the tip takes neither activation nor
    // focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("KXQOperationTipLabel"));
    m_label->setTextFormat(Qt::PlainText);   // texts may carry user names
    m_label->setWordWrap(true);
    m_label->setMaximumWidth(kMaxTextWidth);
    m_label->setAlignment(Qt::AlignCenter);
    const bool bDark = KXNoteTheme::isDark();
    m_label->setStyleSheet(QStringLiteral(
        "#KXQOperationTipLabel { background: %2; color: %3; padding: 8px 16px;"
        " border: 1px solid %1; border-left: 4px solid %1; border-radius: 6px; }")
                               .arg(accentOf(kind), bDark ? QStringLiteral("#303238") : QStringLiteral("#ffffff"),
                                    bDark ? QStringLiteral("#e8eaed") : QStringLiteral("#333333")));
    layout->addWidget(m_label);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // Seconds become milliseconds: 5 gives 5000, while 0 or -1 gives 3000.
    m_timer->setInterval((duration > 0 ? duration : kDefaultSeconds) * 1000);
    connect(m_timer, &QTimer::timeout, this, &KXQOperationTip::onTimeout);
    // An explicit hide keeps the tip from appearing along with its host before present() runs.
    hide();
}

void KXQOperationTip::showTipWidget(QWidget* parent, const QString& text, int kind, int duration)
{
    show(parent, text, kind, duration, true);
}

void KXQOperationTip::showTipNodelay(QWidget* parent, const QString& text, int kind, int duration)
{
    show(parent, text, kind, duration, false);
}

void KXQOperationTip::show(QWidget* parent, const QString& text, int kind, int duration, bool delay)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return;
    // A call from a worker is carried over to the interface thread.
    if (QThread::currentThread() != app->thread()) {
        QPointer<QWidget> guard(parent);
        // A null guard alone can't tell a parent destroyed while the call was queued, which drops
        // the tip, from a call made without a parent, which uses the active window.
        const bool hadParent = parent != nullptr;
        QMetaObject::invokeMethod(app, [guard, hadParent, text, kind, duration, delay] {
            if (hadParent && !guard)
                return;
            show(guard, text, kind, duration, delay);
        }, Qt::QueuedConnection);
        return;
    }
    closeTip();
    // With no parent and no active window, host is null and the tip becomes a window of its own.
    QWidget* host = parent ? parent->window() : QApplication::activeWindow();
    auto* tip = new KXQOperationTip(host, parent ? parent : host, text, kind, duration);
    g_current = tip;
    g_lastText = text;
    // The tip is the timer's context object, so deleting it first cancels the delayed call.
    if (delay)
        QTimer::singleShot(kShowDelayMs, tip, &KXQOperationTip::present);
    else
        tip->present();
}

void KXQOperationTip::present()
{
    place();
    QWidget::show();
    raise();
    // Started only now, so the delay does not shorten the time on screen.
    m_timer->start();
}

// Centred over the anchor while it lives, else over the window or the screen.
void KXQOperationTip::place()
{
    adjustSize();
    QRect area;
    if (isWindow()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    } else if (m_anchor && m_anchor->window() == parentWidget()) {
        // mapTo() needs an ancestor, hence the test that the anchor is still in the host window.
        area = QRect(m_anchor->mapTo(parentWidget(), QPoint(0, 0)), m_anchor->size());
    } else {
        area = parentWidget()->rect();
    }
    // An anchor of 200x100 at (100, 50) has its centre at (199, 99) and an 80x40 tip has its own
    // at (39, 19), so the tip moves to (160, 80).
    move(area.center() - rect().center());
}

void KXQOperationTip::onTimeout()
{
    if (g_current == this)
        closeTip();
    else
        deleteLater();
}

void KXQOperationTip::closeTip()
{
    // A close from a worker is queued, behind any show that worker queued before it.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, &KXQOperationTip::closeTip, Qt::QueuedConnection);
        return;
    }
    if (!g_current)
        return;
    KXQOperationTip* tip = g_current;
    // Cleared first so currentTip() stops returning a tip that awaits deletion. deleteLater() is
    // used because this may run inside the tip's own timeout.
    g_current = nullptr;
    tip->m_timer->stop();
    tip->hide();
    tip->deleteLater();
}

QString KXQOperationTip::currentText()
{
    return g_current ? g_current->m_label->text() : QString();
}

QString KXQOperationTip::lastText()
{
    return g_lastText;
}

void KXQOperationTip::clearLastText()
{
    g_lastText.clear();
}

KXQOperationTip* KXQOperationTip::currentTip()
{
    return g_current;
}
