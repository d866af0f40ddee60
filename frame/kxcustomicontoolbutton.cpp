/*
 * Swaps a tool button's icon with its checked state: the setters store the icons, and the toggled
 * signal picks which one is displayed.
 */
#include "frame/kxcustomicontoolbutton.h"

KXCustomIconToolButton::KXCustomIconToolButton(QWidget* parent)
    : QToolButton(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    connect(this, &QToolButton::toggled, this, &KXCustomIconToolButton::onToggled);
}

void KXCustomIconToolButton::setNormalIcon(const QIcon& icon)
{
    normalIcon = icon;
    hoverIcon = icon;
    checkedIcon = icon;
    setIcon(icon);
}

void KXCustomIconToolButton::setHoverIcon(const QIcon& icon)
{
    hoverIcon = icon;
}

void KXCustomIconToolButton::setCheckedIcon(const QIcon& icon)
{
    // Only stored: a button that is already checked keeps its present icon until the next toggle.
    checkedIcon = icon;
}

// The hover icon is kept for the host; this class does not show it.
void KXCustomIconToolButton::enterEvent(QEvent* event)
{
    QToolButton::enterEvent(event);
}

void KXCustomIconToolButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
}

void KXCustomIconToolButton::onToggled(bool checked)
{
    // Without a checked icon the normal one stays.
    setIcon(checked && !checkedIcon.isNull() ? checkedIcon : normalIcon);
}
