/*
 * Draws a dialog with its own title bar in place of the window system's and lets the user drag it
 * by that bar. The constructor picks the style sheet for the current theme, then stacks the title
 * bar over an empty content widget that callers fill through contentWidget(). The mouse handlers
 * share m_dragging and m_dragOffset: a left press on the bar sets them, moves follow them, and the
 * left release ends the drag. Other mouse events go on to the base class.
 */
#include "host/kxskindialog.h"

#include "host/kxnotetheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Leaves room for the close button, which the sheet below fixes at 28 pixels square.
const int kTitleBarHeight = 36;

// The kit's own look, keyed on object names; a subclass may set a sheet of its own.
const char kSkinStyle[] = R"(
#KXSkinDialog { background: #ffffff; border: 1px solid #c9cdd4; }
#KXSkinDialogTitleBar { background: #f5f6f8; border-bottom: 1px solid #e5e6eb; }
#KXSkinDialogTitle { color: #1d2129; font-size: 14px; font-weight: bold; }
#KXSkinDialogCloseButton { border: none; background: transparent; color: #4e5969;
    font-size: 16px; min-width: 28px; max-width: 28px; min-height: 28px; max-height: 28px; }
#KXSkinDialogCloseButton:hover { background: #e5e6eb; border-radius: 4px; }
#DialogContentLabel { color: #1d2129; font-size: 13px; }
#NormalPushButton, #DefaultPushButton { min-width: 72px; min-height: 28px; padding: 0 12px;
    border-radius: 4px; font-size: 13px; }
#NormalPushButton { background: #ffffff; color: #1d2129; border: 1px solid #c9cdd4; }
#NormalPushButton:hover { border-color: #3a7afe; color: #3a7afe; }
#DefaultPushButton { background: #3a7afe; color: #ffffff; border: 1px solid #3a7afe; }
#DefaultPushButton:hover { background: #5b91ff; }
#DefaultPushButton:disabled { background: #a8c3ff; border-color: #a8c3ff; }
)";

// Laid over the kit's look in the dark theme.
const char kSkinDarkStyle[] = R"(
#KXSkinDialog { background: #24262b; border: 1px solid #4a4d54; }
#KXSkinDialogTitleBar { background: #1e1f22; border-bottom: 1px solid #34363c; }
#KXSkinDialogTitle, #DialogContentLabel { color: #e8eaed; }
#KXSkinDialogCloseButton { color: #d0d3d8; }
#KXSkinDialogCloseButton:hover { background: #3a3d44; }
#NormalPushButton { background: #2d2f34; color: #e8eaed; border: 1px solid #4a4d54; }
#NormalPushButton:hover { border-color: #6cb4ff; color: #6cb4ff; }
#DefaultPushButton { background: #1f5fc7; border-color: #1f5fc7; }
QToolTip { color: #e8eaed; background-color: #303238; border: 1px solid #4a4d54; }
)";

} // namespace

KXSkinDialog::KXSkinDialog(QWidget* parent)
    : KXQDialog(parent)
{
    setObjectName(QStringLiteral("KXSkinDialog"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The theme is read once, at construction. The dark sheet comes second, so its rules win where
    // both set a property, and the light sheet still supplies sizes and fonts.
    if (KXNoteTheme::isDark()) {
        setStyleSheet(QLatin1String(kSkinStyle) + QLatin1String(kSkinDarkStyle));
        KXNoteTheme::applyPalette(this);
    } else {
        setStyleSheet(QLatin1String(kSkinStyle));
    }

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("KXSkinDialogTitleBar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    m_titleBar->setFixedHeight(kTitleBarHeight);
    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("KXSkinDialogTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_closeButton = new QPushButton(QStringLiteral("\u00d7"), m_titleBar);
    m_closeButton->setObjectName(QStringLiteral("KXSkinDialogCloseButton"));
    // Without focus or auto-default, the close button is not reached by Tab or triggered by Enter,
    // which leaves both to the buttons in the content.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setAutoDefault(false);
    m_closeButton->setToolTip(tr("Close"));
    connect(m_closeButton, &QPushButton::clicked, this, &KXSkinDialog::reject);

    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(16, 0, 6, 0);
    // The stretch gives the title the spare width and keeps the button at the right edge.
    titleLayout->addWidget(m_titleLabel, 1);
    titleLayout->addWidget(m_closeButton);

    // Has no layout yet; the caller installs one.
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("KXSkinDialogContent"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);   // room for the dialog's border
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_content, 1);
}

void KXSkinDialog::setTitleText(const QString& text)
{
    // The label is what the frameless dialog shows; the window title is for the window system,
    // such as a task bar entry.
    m_titleLabel->setText(text);
    setWindowTitle(text);
}

QString KXSkinDialog::titleText() const
{
    return m_titleLabel->text();
}

QWidget* KXSkinDialog::contentWidget() const
{
    return m_content;
}

// Presses on the title bar and its label reach the dialog, which drags itself.
void KXSkinDialog::mousePressEvent(QMouseEvent* event)
{
    // The bar is a direct child, so its geometry and event->pos() are both in dialog coordinates.
    if (event->button() == Qt::LeftButton && m_titleBar->geometry().contains(event->pos())) {
        m_dragging = true;
        // A press at (500, 310) with the dialog at (400, 300) stores (100, 10); moving the pointer
        // to (520, 330) then puts the dialog at (420, 320).
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    KXQDialog::mousePressEvent(event);
}

void KXSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    // The held buttons are checked too, so a missed release does not leave the dialog following
    // the pointer.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
        return;
    }
    KXQDialog::mouseMoveEvent(event);
}

void KXSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    KXQDialog::mouseReleaseEvent(event);
}
