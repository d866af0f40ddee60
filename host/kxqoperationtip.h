#ifndef KXQOPERATIONTIP_H
#define KXQOPERATIONTIP_H

#include "kxnotehost_global.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// A transient message shown over a widget (or over the active window when the
// parent is null) that goes away by itself. One tip is shown at a time.
class KXNOTEHOST_EXPORT KXQOperationTip : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Success = 1, Info = 2, Warning = 3, Waiting = 4 };

    // kind: one of Kind; duration: seconds before the tip closes itself.
    // showTipWidget fades in after a short delay; showTipNodelay shows at once.
    static void showTipWidget(QWidget* parent, const QString& text, int kind, int duration);
    static void showTipNodelay(QWidget* parent, const QString& text, int kind, int duration);
    static void closeTip();

    // The text of the tip showing now (empty when none) and of the last tip shown.
    static QString currentText();
    static QString lastText();
    static void clearLastText();

private:
    KXQOperationTip(QWidget* parent, const QString& text, int kind, int duration);
    static void show(QWidget* parent, const QString& text, int kind, int duration, bool delay);

    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
};

#endif
