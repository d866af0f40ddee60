/*
 * Builds a modal question from a table of buttons and returns the one clicked. A responder, when
 * set, answers instead and no widget is made. Otherwise question() puts a label and the requested
 * buttons into a KXSkinDialog on the stack, runs its loop and returns what the click handlers
 * wrote. The responder is shared by all callers, so a mutex guards it.
 */
#include "host/kxqmessagebox.h"

#include "host/kxskindialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct KXButtonText
{
    KXStandardButton button;
    const char* text;
};

// Buttons in the order they appear, left to right.
const KXButtonText kButtons[] = {
    {KXOk, QT_TRANSLATE_NOOP("KXQMessageBox", "OK")},
    {KXSave, QT_TRANSLATE_NOOP("KXQMessageBox", "Save")},
    {KXYes, QT_TRANSLATE_NOOP("KXQMessageBox", "Yes")},
    {KXNo, QT_TRANSLATE_NOOP("KXQMessageBox", "No")},
    {KXCancel, QT_TRANSLATE_NOOP("KXQMessageBox", "Cancel")},
};

// The answer when the box is closed without a button (Escape, the title bar's close).
KXStandardButton escapeAnswer(KXStandardButtons buttons)
{
    // Cancel wins over No when both are offered. With Yes alone the result is KXNoButton, so
    // callers must expect a value they did not offer.
    if (buttons & KXCancel)
        return KXCancel;
    if (buttons & KXNo)
        return KXNo;
    return KXNoButton;
}

QMutex g_responderMutex;
KXQMessageBox::Responder g_responder;

KXQMessageBox::Responder responder()
{
    // Returns a copy, so the lock is released before the responder runs and it may call
    // setResponder() itself.
    QMutexLocker locker(&g_responderMutex);
    return g_responder;
}

} // namespace

void KXQMessageBox::setResponder(Responder responder)
{
    QMutexLocker locker(&g_responderMutex);
    g_responder = std::move(responder);
}

KXStandardButton KXQMessageBox::question(const QString& text, QFlags<KXStandardButton> buttons,
                                         KXStandardButton defaultButton, QString title,
                                         QWidget* parent)
{
    if (const Responder answer = responder())
        return answer(text, title);
    // Without a known button there would be nothing to click, so OK is put in.
    if (!(buttons & (KXOk | KXSave | KXYes | KXNo | KXCancel)))
        buttons = KXOk;

    KXSkinDialog box(parent);
    box.setObjectName(QStringLiteral("KXQMessageBox"));
    box.setTitleText(title);
    auto* label = new QLabel(text, box.contentWidget());
    label->setObjectName(QStringLiteral("DialogContentLabel"));
    label->setTextFormat(Qt::PlainText);   // names in the text are shown, never rendered
    label->setWordWrap(true);
    label->setMinimumWidth(300);

    KXStandardButton answer = escapeAnswer(buttons);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const KXButtonText& entry : kButtons) {
        if (!(buttons & entry.button))
            continue;
        auto* button = new QPushButton(QCoreApplication::translate("KXQMessageBox", entry.text),
                                       box.contentWidget());
        const bool isDefault = entry.button == defaultButton;
        button->setObjectName(isDefault ? QStringLiteral("DefaultPushButton")
                                        : QStringLiteral("NormalPushButton"));
        // Push buttons in a dialog are auto-default unless told otherwise; turning that off keeps
        // Enter from clicking a focused button that is not the default.
        button->setAutoDefault(isDefault);
        button->setDefault(isDefault);
        if (isDefault)
            button->setFocus();
        const KXStandardButton value = entry.button;
        // Capturing by reference works because exec() returns before box and answer go out of
        // scope.
        QObject::connect(button, &QPushButton::clicked, &box, [&box, &answer, value] {
            answer = value;
            box.accept();
        });
        row->addWidget(button);
    }

    auto* layout = new QVBoxLayout(box.contentWidget());
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(20);
    layout->addWidget(label);
    layout->addLayout(row);
    box.exec();
    return answer;
}
