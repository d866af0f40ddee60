/*
 * Shows tips over a child widget in a real window and follows them through their life: created,
 * visible, replaced, closed and deleted. The tests reach the tip through the static currentTip,
 * currentText and lastText, so that shared state has to be reset between them, which init and
 * cleanup do. Deletion may come later through the event loop, so tips are watched with QPointer
 * and waited for with the QTRY macros.
 */
#include "host/kxqoperationtip.h"

#include <QLabel>
#include <QThread>
#include <QtTest>

#include <memory>

// Tips: shown now or after a short delay, one at a time, gone by themselves, and safe
// when the widget they stand over goes away.
class tst_KXQOperationTip : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nodelayShowsAtOnce();
    void delayedShowsSoon();
    void closesItselfAfterDuration();
    void oneTipAtATime();
    void closeTip();
    void parentDestroyed_data();
    void parentDestroyed();
    void noParentUsesActiveWindowOrScreen();
    void workerCallReachesInterfaceThread();

private:
    // Owns the child below and any tip parented to it; resetting it destroys them as well.
    std::unique_ptr<QWidget> m_window;
    // Not owned here: it dies with m_window or in parentDestroyed, and init sets it again before
    // the next test.
    QWidget* m_child = nullptr;
};

void tst_KXQOperationTip::init()
{
    m_window.reset(new QWidget);
    m_window->resize(600, 400);
    m_child = new QWidget(m_window.get());
    // The right half of the 600 by 400 window, so a tip over the child can be told from one placed
    // at the far left.
    m_child->setGeometry(300, 0, 300, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Otherwise a text left by an earlier test could satisfy a lastText comparison.
    KXQOperationTip::clearLastText();
}

void tst_KXQOperationTip::cleanup()
{
    // The tip is closed while its window still exists, and the window goes after it.
    KXQOperationTip::closeTip();
    m_window.reset();
}

void tst_KXQOperationTip::nodelayShowsAtOnce()
{
    KXQOperationTip::showTipNodelay(m_child, "Move success", KXQOperationTip::Kind::Success, 3);
    KXQOperationTip* tip = KXQOperationTip::currentTip();
    QVERIFY(tip);
    QVERIFY(tip->isVisible());
    // The tip belongs to the window, not to the child it was given, which is what lets it outlive
    // the child in parentDestroyed.
    QCOMPARE(tip->parentWidget(), m_window.get());
    QCOMPARE(KXQOperationTip::currentText(), QString("Move success"));
    QCOMPARE(tip->kind(), int(KXQOperationTip::Kind::Success));
    // Stands over the widget it was given, not the whole window.
    QVERIFY(m_child->geometry().contains(tip->geometry().center()));
}

void tst_KXQOperationTip::delayedShowsSoon()
{
    KXQOperationTip::showTipWidget(m_child, "Please wait later...", KXQOperationTip::Kind::Waiting, 10);
    KXQOperationTip* tip = KXQOperationTip::currentTip();
    QVERIFY(tip);
    // The tip object exists at once but stays hidden until the delay ends; its text is already
    // recorded as the last one.
    QVERIFY(!tip->isVisible());
    QCOMPARE(KXQOperationTip::lastText(), QString("Please wait later..."));
    QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), 2000);
}

void tst_KXQOperationTip::closesItselfAfterDuration()
{
    KXQOperationTip::showTipNodelay(m_child, "Save successfully", KXQOperationTip::Kind::Success, 1);
    QPointer<KXQOperationTip> tip = KXQOperationTip::currentTip();
    // The duration of 1 gets up to 4000 ms, leaving room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(tip.isNull(), 4000);
    QCOMPARE(KXQOperationTip::currentText(), QString());
    // currentText empties with the tip, while lastText keeps the text after it is gone.
    QCOMPARE(KXQOperationTip::lastText(), QString("Save successfully"));
}

void tst_KXQOperationTip::oneTipAtATime()
{
    KXQOperationTip::showTipNodelay(m_child, "first", KXQOperationTip::Kind::Info, 3);
    QPointer<KXQOperationTip> first = KXQOperationTip::currentTip();
    KXQOperationTip::showTipWidget(m_child, "second", KXQOperationTip::Kind::Warning, 3);
    // The second tip takes over as current at once, although it is still waiting for its delay.
    QCOMPARE(KXQOperationTip::currentText(), QString("second"));
    // The first may still await deletion at this point, but it must no longer be seen.
    QVERIFY(!first || !first->isVisible());
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY(KXQOperationTip::currentTip()->isVisible());
    QCOMPARE(m_window->findChildren<KXQOperationTip*>().size(), 1);
}

void tst_KXQOperationTip::closeTip()
{
    KXQOperationTip::showTipWidget(m_child, "pending", KXQOperationTip::Kind::Waiting, 10);
    QPointer<KXQOperationTip> tip = KXQOperationTip::currentTip();
    // Closes a tip whose delay is still running, so it must go away without having been shown.
    KXQOperationTip::closeTip();
    QCOMPARE(KXQOperationTip::currentText(), QString());
    QTRY_VERIFY(tip.isNull());
    KXQOperationTip::closeTip();   // nothing showing: no effect
}

void tst_KXQOperationTip::parentDestroyed_data()
{
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<bool>("wholeWindow");
    QTest::newRow("child gone while showing") << false << false;
    QTest::newRow("child gone before the delay ends") << true << false;
    QTest::newRow("window gone while showing") << false << true;
    QTest::newRow("window gone before the delay ends") << true << true;
}

void tst_KXQOperationTip::parentDestroyed()
{
    QFETCH(bool, delayed);
    QFETCH(bool, wholeWindow);
    if (delayed)
        KXQOperationTip::showTipWidget(m_child, "tip", KXQOperationTip::Kind::Info, 1);
    else
        KXQOperationTip::showTipNodelay(m_child, "tip", KXQOperationTip::Kind::Info, 1);
    if (wholeWindow) {
        // The tip is a child of the window and dies with it. The next two checks do not wait, so
        // the current tip must be cleared during the destruction itself.
        m_window.reset();
        QCOMPARE(KXQOperationTip::currentTip(), nullptr);
        QCOMPARE(KXQOperationTip::currentText(), QString());
    } else {
        delete m_child;
        // Losing the child must not take the tip along: one already showing stays, and one still
        // delayed appears over the window.
        QTRY_VERIFY(KXQOperationTip::currentTip() && KXQOperationTip::currentTip()->isVisible());
    }
    // With the child gone, the tip still ends by its own duration; with the window gone, this
    // holds already.
    QTRY_VERIFY_WITH_TIMEOUT(!KXQOperationTip::currentTip(), 4000);
}

void tst_KXQOperationTip::noParentUsesActiveWindowOrScreen()
{
    QApplication::setActiveWindow(m_window.get());
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    // The kind is given as a plain number here, so this form of the call is tried as well.
    KXQOperationTip::showTipNodelay(nullptr, "Get user information error...", 3, 3);
    QCOMPARE(KXQOperationTip::currentTip()->parentWidget(), m_window.get());

    m_window.reset();
    KXQOperationTip::showTipNodelay(nullptr, "no window", 3, 1);
    KXQOperationTip* tip = KXQOperationTip::currentTip();
    // With no window left to stand on, the tip becomes a top-level window of its own.
    QVERIFY(tip && tip->isWindow() && tip->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!KXQOperationTip::currentTip(), 4000);
}

void tst_KXQOperationTip::workerCallReachesInterfaceThread()
{
    // Copied to a local so that the worker's lambda holds the pointer and not the test object.
    QWidget* child = m_child;
    std::unique_ptr<QThread> worker(QThread::create([child] {
        KXQOperationTip::showTipNodelay(child, "from worker", KXQOperationTip::Kind::Info, 3);
    }));
    worker->start();
    // This thread is blocked here and handles no events, so the worker can finish only if
    // showTipNodelay does not wait for the interface thread.
    QVERIFY(worker->wait(5000));
    // Waiting here runs the event loop, which lets the call handed over by the worker take effect.
    QTRY_COMPARE(KXQOperationTip::currentText(), QString("from worker"));
    QCOMPARE(KXQOperationTip::currentTip()->thread(), qApp->thread());
}

QTEST_MAIN(tst_KXQOperationTip)
#include "tst_kxqoperationtip.moc"
