/*
 * Builds a menu row from a picture and a stretching label in one plain widget, which becomes the
 * action's default widget. The label pointer is kept so that the text can change later without
 * rebuilding the row.
 */
#include "common/kxcustomaction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

KXCustomAction::KXCustomAction(QPixmap pixmap, const QString& text, QObject* parent)
    : QWidgetAction(parent)
    , pixmap(pixmap)
    , text(text)
{
    // No parent: setDefaultWidget hands the widget to the action.
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("KXActionQWidget"));
    widget->setMinimumHeight(40);

    iconLabel = new QLabel(widget);
    iconLabel->setFixedSize(20, 20);
    // A pixmap of another size is stretched to the 20 by 20 square without keeping its
    // proportions.
    iconLabel->setScaledContents(true);
    iconLabel->setPixmap(this->pixmap);

    textLabel = new QLabel(widget);
    textLabel->setObjectName(QStringLiteral("KXActionLabel"));
    textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    textLabel->setText(this->text);

    auto* layout = new QHBoxLayout(widget);
    layout->setSpacing(10);
    layout->setContentsMargins(18, 2, 18, 2);
    layout->addWidget(iconLabel);
    layout->addWidget(textLabel);
    layout->addStretch(0);

    setDefaultWidget(widget);
}

void KXCustomAction::setCustomText(const QString& text)
{
    textLabel->setText(text);
}
