/*
 * Asks questions through KXQMessageBox::question and checks the button it returns, first with a
 * responder standing in for the user and then with a real box on screen. A real box holds
 * question() until it is answered, so the action that answers it has to be scheduled with
 * whenModal beforehand. The last test reads the box's labels from inside such an action and
 * compares them after the call has returned.
 */
#include "host/kxqmessagebox.h"
#include "host/kxskindialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The question box: the test responder, and a real modal box answered by a click, a key
// or closing it.
class tst_KXQMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void responderAnswers_data();
    void responderAnswers();
    void modalAnswers_data();
    void modalAnswers();
    void boxShowsTitleAndPlainText();

private:
    // Runs action on the modal box once it is up.
    void whenModal(std::function<void(KXSkinDialog*)> action);
};

// Runs after every test row. The responder in responderAnswers refers to local variables of that
// function and must not outlive it, and one left in place would answer the modal tests without a
// box.
void tst_KXQMessageBox::cleanup()
{
    KXQMessageBox::setResponder(nullptr);
}

// Must be called before question(), which does not return while the box is up; the timer then
// fires from the box's own event loop.
void tst_KXQMessageBox::whenModal(std::function<void(KXSkinDialog*)> action)
{
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, action] {
        auto* box = qobject_cast<KXSkinDialog*>(QApplication::activeModalWidget());
        // Not up yet: the timer keeps running and looks again 10 ms later.
        if (!box || !box->isVisible())
            return;
        // Stopped before action runs, so that events handled during the action cannot start it a
        // second time. deleteLater keeps the timer, and the lambda it holds, alive until this call
        // is over.
        poll->deleteLater();
        poll->stop();
        action(box);
    });
    poll->start(10);
}

void tst_KXQMessageBox::responderAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << int(KXOk);
    QTest::newRow("cancel") << int(KXCancel);
}

void tst_KXQMessageBox::responderAnswers()
{
    QFETCH(int, answer);
    QString sSeenText, sSeenTitle;
    bool modalSeen = false;
    KXQMessageBox::setResponder([&](const QString& text, const QString& title) {
        sSeenText = text;
        sSeenTitle = title;
        // Has to be looked up while the responder runs, because a box would already be closed once
        // question() has returned.
        modalSeen = QApplication::activeModalWidget() != nullptr;
        return KXStandardButton(answer);
    });
    const KXStandardButton result = KXQMessageBox::question(
        "Do you want to delete the selected file(s)?", KXOk | KXCancel, KXOk, "Remove", nullptr);
    QCOMPARE(int(result), answer);
    QCOMPARE(sSeenText, QString("Do you want to delete the selected file(s)?"));
    QCOMPARE(sSeenTitle, QString("Remove"));
    QVERIFY(!modalSeen);
}

void tst_KXQMessageBox::modalAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("click OK") << "OK" << int(KXOk);
    QTest::newRow("click Cancel") << "Cancel" << int(KXCancel);
    QTest::newRow("Enter takes the default") << "enter" << int(KXOk);
    QTest::newRow("Escape cancels") << "escape" << int(KXCancel);
    QTest::newRow("title bar close cancels") << "close" << int(KXCancel);
}

void tst_KXQMessageBox::modalAnswers()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    whenModal([how](KXSkinDialog* box) {
        if (how == "enter" || how == "escape") {
            // The key goes to the box itself rather than to a button, so this tests how the dialog
            // handles Return and Escape.
            QTest::keyClick(box, how == "enter" ? Qt::Key_Return : Qt::Key_Escape);
            return;
        }
        // The title bar's close button is found by its object name.
        const QString sName = how == "close" ? "KXSkinDialogCloseButton" : QString();
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if ((sName.isEmpty() && button->text() == how) || button->objectName() == sName) {
                button->click();
                return;
            }
        }
        box->done(-1);   // not found: end the loop so the comparison fails
    });
    const KXStandardButton result = KXQMessageBox::question(
        "Do you want to restore the selected file(s) ?", KXOk | KXCancel, KXOk, "Restore", nullptr);
    QCOMPARE(int(result), expected);
}

void tst_KXQMessageBox::boxShowsTitleAndPlainText()
{
    // Filled while the box is up and compared afterwards, since the box is finished once
    // question() returns.
    QString sTitle, sLabel, sDefault;
    // Starts with a value other than the expected PlainText, so a missing label makes the test
    // fail.
    Qt::TextFormat format = Qt::AutoText;
    whenModal([&](KXSkinDialog* box) {
        sTitle = box->titleText();
        QLabel* label = box->findChild<QLabel*>("DialogContentLabel");
        if (label) {
            sLabel = label->text();
            format = label->textFormat();
        }
        QPushButton* def = box->findChild<QPushButton*>("DefaultPushButton");
        sDefault = def ? def->text() : QString();
        // Ends the box so that question() can return; the answer itself does not matter here.
        box->reject();
    });
    // The text holds tags and an ampersand, so being read as rich text or having characters
    // altered would show in the comparison.
    KXQMessageBox::question("<b>a&b</b>", KXOk | KXCancel, KXOk, "Clear", nullptr);
    QCOMPARE(sTitle, QString("Clear"));
    QCOMPARE(sLabel, QString("<b>a&b</b>"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(sDefault, QString("OK"));
}

// Real widgets need a QApplication, which this form of main creates.
QTEST_MAIN(tst_KXQMessageBox)
#include "tst_kxqmessagebox.moc"
