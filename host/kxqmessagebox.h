#ifndef KXQMESSAGEBOX_H
#define KXQMESSAGEBOX_H

#include "host/kxnotehost_global.h"

#include <QFlags>
#include <QString>
#include <functional>

class QWidget;

enum KXStandardButton {
    KXNoButton = 0x00000000,
    KXOk = 0x00000400,
    KXSave = 0x00000800,
    KXYes = 0x00004000,
    KXNo = 0x00010000,
    KXCancel = 0x00400000
};
Q_DECLARE_FLAGS(KXStandardButtons, KXStandardButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(KXStandardButtons)

// Modal question box of the host kit.
class KXNOTEHOST_EXPORT KXQMessageBox
{
public:
    static KXStandardButton question(const QString& text, QFlags<KXStandardButton> buttons,
                                     KXStandardButton defaultButton, QString title,
                                     QWidget* parent = nullptr);

    // Tests answer questions without a modal loop: while set, question() shows nothing
    // and returns what the responder returns. Pass an empty responder to clear it.
    using Responder = std::function<KXStandardButton(const QString& text, const QString& title)>;
    static void setResponder(Responder responder);
};

#endif
