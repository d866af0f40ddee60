#ifndef KXQOPERATIONTIP_H
#define KXQOPERATIONTIP_H

#include "host/kxnotehost_global.h"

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
    enum class Kind : int { Success = 1, Info = 2, Warning = 3, Waiting = 4 };
    static constexpr int code(Kind kind) { return static_cast<int>(kind); }

    // kind: one of Kind; duration: seconds before the tip closes itself.
    // showTipWidget fades in after a short delay; showTipNodelay shows at once.
    static void showTipWidget(QWidget* parent, const QString& text, int kind, int duration);
    static void showTipNodelay(QWidget* parent, const QString& text, int kind, int duration);
    static void showTipWidget(QWidget* parent, const QString& text, Kind kind, int duration)
    {
        showTipWidget(parent, text, code(kind), duration);
    }
    static void showTipNodelay(QWidget* parent, const QString& text, Kind kind, int duration)
    {
        showTipNodelay(parent, text, code(kind), duration);
    }
    static void closeTip();

    // The text of the tip showing now (empty when none) and of the last tip shown.
    static QString currentText();
    static QString lastText();
    static void clearLastText();
    // The tip widget showing or about to show (null when none); for tests.
    static KXQOperationTip* currentTip();

    int kind() const { return m_kind; }

private:
    KXQOperationTip(QWidget* host, QWidget* anchor, const QString& text, int kind, int duration);
    static void show(QWidget* parent, const QString& text, int kind, int duration, bool delay);
    void present();
    void place();
    void onTimeout();

    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
    QPointer<QWidget> m_anchor;   // the widget the tip stands over; may go away first
    int m_kind = code(Kind::Info);
};

#endif
