/*
 * Exercises KXSkinDialog through its public calls, its named child widgets and hand-built mouse
 * events. Each test builds its own dialog on the stack, so no state passes from one to the next.
 * The two tests that run exec() queue a click beforehand, because exec() does not return until the
 * dialog is finished. drag() runs once for each row of drag_data().
 */
#include "host/kxskindialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// The skinned dialog: frameless with its own title bar and content area, the close
// button rejects, and only the title bar drags it.
class tst_KXSkinDialog : public QObject
{
    Q_OBJECT
private slots:
    void structure();
    void closeButtonRejects();
    void acceptStillWorks();
    void drag_data();
    void drag();
};

void tst_KXSkinDialog::structure()
{
    KXSkinDialog dialog;
    dialog.setTitleText("Move to");
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.titleText(), QString("Move to"));
    QCOMPARE(dialog.windowTitle(), QString("Move to"));
    QVERIFY(dialog.findChild<QWidget*>("KXSkinDialogTitleBar"));
    QCOMPARE(dialog.findChild<QLabel*>("KXSkinDialogTitle")->text(), QString("Move to"));
    QVERIFY(dialog.findChild<QPushButton*>("KXSkinDialogCloseButton"));
    QCOMPARE(dialog.contentWidget()->objectName(), QString("KXSkinDialogContent"));
    for (const char* name : {"NormalPushButton", "DefaultPushButton", "DialogContentLabel"})
        QVERIFY2(dialog.styleSheet().contains(name), name);
}

void tst_KXSkinDialog::closeButtonRejects()
{
    KXSkinDialog dialog;
    // The zero timer fires once exec() runs its event loop, so the click meets a dialog that is
    // already running. A click made before exec() would leave nothing to end that loop.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QPushButton*>("KXSkinDialogCloseButton")->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void tst_KXSkinDialog::acceptStillWorks()
{
    KXSkinDialog dialog;
    auto* ok = new QPushButton("OK", dialog.contentWidget());
    auto* layout = new QVBoxLayout(dialog.contentWidget());
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QTimer::singleShot(0, ok, &QPushButton::click);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

void tst_KXSkinDialog::drag_data()
{
    QTest::addColumn<bool>("onTitleBar");
    QTest::newRow("title bar drags") << true;
    QTest::newRow("content does not") << false;
}

void tst_KXSkinDialog::drag()
{
    QFETCH(bool, onTitleBar);
    KXSkinDialog dialog;
    dialog.resize(300, 200);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Read back after the window is exposed, since the window system may place it elsewhere than
    // the requested (100, 100).
    const QPoint start = dialog.pos();
    const QPoint local = onTitleBar ? QPoint(20, 10) : QPoint(20, 150);
    const QPoint global = dialog.mapToGlobal(local);
    const QPoint delta(40, 25);

    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    // A move is not caused by a button, hence NoButton, while the held left button goes in the
    // buttons argument.
    QMouseEvent move(QEvent::MouseMove, local + delta, global + delta, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + delta, global + delta, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);

    // From (100, 100), a title bar drag by (40, 25) ends at (140, 125).
    QCOMPARE(dialog.pos(), onTitleBar ? start + delta : start);
}

QTEST_MAIN(tst_KXSkinDialog)
#include "tst_kxskindialog.moc"
