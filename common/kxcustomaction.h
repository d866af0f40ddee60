#ifndef KXCUSTOMACTION_H
#define KXCUSTOMACTION_H

#include "common/kxnotecore_global.h"

#include <QPixmap>
#include <QString>
#include <QWidgetAction>

class QLabel;

// A menu entry drawn as a picture beside a text label (New menu, add menu).
class KXNOTECORE_EXPORT KXCustomAction : public QWidgetAction
{
    Q_OBJECT
public:
    KXCustomAction(QPixmap pixmap, const QString& text, QObject* parent);

    // Changes the label only (language change); the text given at construction stays.
    void setCustomText(const QString& text);

private:
    QPixmap pixmap;
    QString text;
    QLabel* iconLabel = nullptr;
    QLabel* textLabel = nullptr;
};

#endif
