/*
 * Opens the real folder picker and checks the folder id that selectFolder() returns for OK,
 * Cancel, a forbidden choice and a missing root. Since that call blocks until the dialog closes,
 * each test passes its actions to runPicker() as a list of steps, which a timer runs inside the
 * dialog's own event loop. Steps note what they see in local flags, and the test checks those
 * after the picker has returned. The last test bypasses runPicker() to time the destruction of a
 * dialog whose request is still unanswered.
 */
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "store/kxnotedatabase.h"
#include "tree/kxnotefiledialog.h"
#include "tree/kxnotefilemodel.h"
#include "tree/kxnoteupdatethread.h"
#include "tests/support/kxscriptedhttpserver.h"
#include "tests/support/kxtestfolders.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>
#include <functional>

using KXTestFolders::serveFolderTree;

// The folder picker against a scripted service:
//   root ─ A ─ A1
//        └ B
// The modal dialog is driven by a timer that runs one step at a time until each
// step reports it is done.
class tst_KXNoteFileDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void returnsChosenFolder_data();
    void returnsChosenFolder();
    void cancelReturnsNothing();
    void refusesMovedFolderAndBelow_data();
    void refusesMovedFolderAndBelow();
    void withoutRootShowsOnlyMyFile();
    void destroyWhileLoaderHangs();

private:
    using Step = std::function<bool(KXNoteFileDialog*)>;
    // Runs selectFolder while the steps drive the dialog; a dialog still open after
    // five seconds is rejected so a failing test cannot hang.
    QString runPicker(const QList<Step>& steps, const QString& sMovingId = QString());
    // Found by object name, so the dialog has to keep "KXDirTreeView" on its view.
    static QTreeView* tree(KXNoteFileDialog* d) { return d->findChild<QTreeView*>("KXDirTreeView"); }
    static KXNoteFileModel* model(KXNoteFileDialog* d) { return qobject_cast<KXNoteFileModel*>(tree(d)->model()); }
    static QPushButton* button(KXNoteFileDialog* d, const QString& text);
    static Step loaded();
    static Step pick(const QString& sID);
    static Step click(const QString& text);

    // Shared by all tests; init() clears its rules and its request log before each one.
    KXScriptedHttpServer m_server;
};

void tst_KXNoteFileDialog::initTestCase()
{
    QVERIFY(KXNoteDataBase::instance()->initMemoryDB());
    QVERIFY(m_server.start());
    auto* info = IKXSingleton<kxAppInfo>::getInstance();
    info->setAppInfo(kxAppInfo::BaseUrl, m_server.baseUrl());
    info->setAppInfo(kxAppInfo::LoaderPause, "0");
}

// Undoes what the previous test left behind. The root folder id is static and outlives each
// dialog, so it has to be set again after withoutRootShowsOnlyMyFile() has emptied it.
void tst_KXNoteFileDialog::init()
{
    m_server.clearRules();
    m_server.clearRequests();
    serveFolderTree(m_server, {{"root", {"A", "B"}}, {"A", {"A1"}}});
    KXNoteFileDialog::setRootFolderId("root");
}

QString tst_KXNoteFileDialog::runPicker(const QList<Step>& steps, const QString& sMovingId)
{
    KXNoteFileDialog dialog;
    int next = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    // The dialog is the context object, so the connection ends with it; the lambda refers to
    // locals of this function, which is still running while the dialog is open.
    connect(&driver, &QTimer::timeout, &dialog, [&] {
        if (!dialog.isVisible())
            return;
        if (clock.elapsed() > 5000) {
            dialog.reject();
            return;
        }
        // Several steps may run in one tick. The first that returns false is tried again on the
        // next tick, so a step must bear being repeated until it returns true.
        while (next < steps.size() && steps.at(next)(&dialog))
            ++next;
    });
    driver.start(10);
    const QString result = dialog.selectFolder("tok", sMovingId);
    driver.stop();
    // Only a hint for the log, the caller's comparison decides the test. With three steps and next
    // at 1 it reads "step 2 of 3".
    if (next < steps.size())
        qWarning("picker closed before step %d of %d", next + 1, int(steps.size()));
    return result;
}

// Returns null when no button has this text; the steps use the result at once, so the text must
// match the dialog's label exactly.
QPushButton* tst_KXNoteFileDialog::button(KXNoteFileDialog* d, const QString& text)
{
    for (QPushButton* b : d->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The whole tree has arrived and the loading line is gone.
tst_KXNoteFileDialog::Step tst_KXNoteFileDialog::loaded()
{
    return [](KXNoteFileDialog* d) {
        QLabel* loading = nullptr;
        // Several labels can share this object name, so the text picks out the loading line.
        for (QLabel* label : d->findChildren<QLabel*>("DialogContentLabel")) {
            if (label->text() == "Updating directory...")
                loading = label;
        }
        // isFinished() is also false for a thread that has not started, so the step cannot pass
        // too early. The hidden label shows that the dialog has reacted as well.
        return d->findChild<KXNoteUpdateThread*>()->isFinished() && loading && loading->isHidden();
    };
}

// Searches below the top row and returns false until the folder is in the model, so it also waits
// for a folder still to arrive. The id is captured by value because the step runs after this
// function has returned.
tst_KXNoteFileDialog::Step tst_KXNoteFileDialog::pick(const QString& sID)
{
    return [sID](KXNoteFileDialog* d) {
        const QModelIndex index = model(d)->findIndex(model(d)->index(0, 0), sID);
        if (index.isValid())
            tree(d)->setCurrentIndex(index);
        return index.isValid();
    };
}

// Counts as done after one call. QPushButton::click() does nothing on a disabled button, so a step
// that waits for the button must come first where it may be off.
tst_KXNoteFileDialog::Step tst_KXNoteFileDialog::click(const QString& text)
{
    return [text](KXNoteFileDialog* d) {
        button(d, text)->click();
        return true;
    };
}

void tst_KXNoteFileDialog::returnsChosenFolder_data()
{
    QTest::addColumn<QString>("id");
    // The empty id stands for leaving the selection alone; the expected result is then "root", the
    // id set in init().
    QTest::newRow("the root row") << "";
    QTest::newRow("a first-level folder") << "B";
    QTest::newRow("a second-level folder") << "A1";
}

void tst_KXNoteFileDialog::returnsChosenFolder()
{
    QFETCH(QString, id);
    bool rootShownFirst = false;
    const Step rootCurrent = [&](KXNoteFileDialog* d) {
        // "My File" is selected and expanded once the first level has arrived.
        const QModelIndex root = model(d)->index(0, 0);
        if (model(d)->rowCount(root) == 0)
            return false;
        // Stored in a flag because QVERIFY contains a bare return, which does not compile in a
        // lambda returning bool.
        rootShownFirst = tree(d)->currentIndex() == root && root.data().toString() == "My File"
                      && tree(d)->isExpanded(root) && button(d, "New Folder")->isHidden();
        return true;
    };
    QList<Step> steps{rootCurrent};
    if (!id.isEmpty())
        steps << loaded() << pick(id);
    steps << click("OK");
    QCOMPARE(runPicker(steps), id.isEmpty() ? QString("root") : id);
    QVERIFY(rootShownFirst);
}

void tst_KXNoteFileDialog::cancelReturnsNothing()
{
    // A1 is selected before Cancel, so the empty result is not due to a missing selection.
    QCOMPARE(runPicker({loaded(), pick("A1"), click("Cancel")}), QString());
}

// While folder A is being moved, A and its sub-folders cannot be chosen: OK is off,
// pressing it anyway keeps the dialog open, and another folder can still be chosen.
void tst_KXNoteFileDialog::refusesMovedFolderAndBelow_data()
{
    QTest::addColumn<QString>("refused");
    QTest::newRow("the moved folder") << "A";
    QTest::newRow("its sub-folder") << "A1";
}

void tst_KXNoteFileDialog::refusesMovedFolderAndBelow()
{
    QFETCH(QString, refused);
    bool okWasOff = false;
    bool stayedOpen = false;
    const Step check = [&](KXNoteFileDialog* d) {
        okWasOff = !button(d, "OK")->isEnabled();
        // Calls the slot by name, since a click on the disabled button would never reach it.
        QMetaObject::invokeMethod(d, "onOK");
        stayedOpen = d->isVisible() && d->result() != QDialog::Accepted;
        return true;
    };
    // Without this wait the final click could hit OK while it is still off, be lost, and leave the
    // dialog open until the time limit.
    const Step okBackOn = [](KXNoteFileDialog* d) { return button(d, "OK")->isEnabled(); };
    QCOMPARE(runPicker({loaded(), pick(refused), check, pick("B"), okBackOn, click("OK")}, "A"), QString("B"));
    QVERIFY(okWasOff);
    QVERIFY(stayedOpen);

    // Without a moved folder the same row is a valid choice.
    QCOMPARE(runPicker({loaded(), pick(refused), click("OK")}), refused);
}

void tst_KXNoteFileDialog::withoutRootShowsOnlyMyFile()
{
    KXNoteFileDialog::setRootFolderId(QString());
    // Starts at -1 so that a step that never ran cannot pass for an empty tree.
    int rows = -1;
    const Step onlyRoot = [&](KXNoteFileDialog* d) {
        rows = model(d)->rowCount(model(d)->index(0, 0));
        tree(d)->setCurrentIndex(model(d)->index(0, 0));
        return true;
    };
    QCOMPARE(runPicker({loaded(), onlyRoot, click("OK")}), QString());
    QCOMPARE(rows, 0);
    QCOMPARE(m_server.requestCount(), 0);
}

void tst_KXNoteFileDialog::destroyWhileLoaderHangs()
{
    KXScriptedHttpServer::Reply hang;
    hang.action = KXScriptedHttpServer::Hang;
    m_server.setHandler(nullptr);
    m_server.addRule("GET", "folders/", hang);
    QElapsedTimer timer;
    {
        KXNoteFileDialog dialog;
        bool hung = false;
        // Fires once selectFolder() runs its event loop. The nested wait keeps handling events
        // until the server holds one unanswered request, and only then is the dialog closed.
        QTimer::singleShot(0, &dialog, [&] {
            hung = QTest::qWaitFor([this] { return m_server.pendingCount() == 1; }, 5000);
            dialog.reject();
        });
        dialog.selectFolder("tok");
        QVERIFY(hung);
        // Started after the picker has returned, so only the dialog's destructor at the end of
        // this block is measured.
        timer.start();
    }
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(tst_KXNoteFileDialog)
#include "tst_kxnotefiledialog.moc"
