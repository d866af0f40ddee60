#include "views/kxnoteviewwidget.h"

#include <QStackedWidget>
#include <QtTest>

namespace {

// The warnings Qt logs while a check runs.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

// The smallest content view: counts the reloads the base asks for.
class CountingView : public KXNoteViewWidget
{
public:
    int refreshes = 0;
    void initView() override {}
    void processCmdResult(int, int, QVariant) override {}
    void loadArea(std::shared_ptr<IKXRecord>, const QString&) override {}
    void search(const QString&) override {}
    void handleClicked(const QModelIndex&) override {}
    void handleDoubleClicked(const QModelIndex&) override {}
    void refreshList() override { ++refreshes; }
};

} // namespace

// The content view base: result messages, sort type and its first page.
class tst_KXNoteViewWidget : public QObject
{
    Q_OBJECT
private slots:
    void resultMessage_data();
    void resultMessage();
    void failureReason_data();
    void failureReason();
    void sortTypeReloadsOnlyWhenShown();
    void startsOnTheLoadingPage();
};

void tst_KXNoteViewWidget::resultMessage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString auth = QStringLiteral("User authentication failed, Code-%1");
    const QString unknown = QStringLiteral("Unknown error, Code-%1");
    QTest::newRow("0") << 0 << "Operation succeeds.";
    for (int code : {401, 40001, 40013, 40014, 40015, 40016, 40017, 49999})
        QTest::newRow(qPrintable(QString::number(code))) << code << auth.arg(code);
    QTest::newRow("40000") << 40000 << "File name error.";
    QTest::newRow("40003") << 40003 << "User authentication failed, please refresh the file list.";
    QTest::newRow("40004") << 40004 << "Data not exist";
    QTest::newRow("40005") << 40005 << "Current folder content is not empty.";
    QTest::newRow("40009") << 40009 << "Folder naming exception.";
    for (int code : {-1, 1, 6, 400, 402, 40002, 40006, 40010, 40012, 40018, 49998, 50000})
        QTest::newRow(qPrintable(QString::number(code))) << code << unknown.arg(code);
}

void tst_KXNoteViewWidget::resultMessage()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    // A message without a place for the code is shown as it is, without Qt's
    // "Argument missing" warning.
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const QString text = KXNoteViewWidget::resultMessage(code);
    qInstallMessageHandler(previous);
    QCOMPARE(text, message);
    QCOMPARE(g_warnings, QStringList());
}

void tst_KXNoteViewWidget::failureReason_data()
{
    // Why a request failed, as the error page and the tips of changes say it: the
    // transport, the envelope, the service's own codes and the module's bounds share
    // one int, and each must reach the user as its own message.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("unreachable"); // asked again by itself
    const QString unreachable = QStringLiteral("The note service cannot be reached.");
    QTest::newRow("connection refused") << -2 << unreachable << true;
    QTest::newRow("network failure") << -6 << unreachable << true;
    QTest::newRow("timed out") << -3 << "The note service did not answer in time." << true;
    QTest::newRow("tls failure") << -4 << "The secure connection to the note service failed." << false;
    QTest::newRow("answer too large")
        << -7 << "The note service sent an answer that is too large." << false;
    QTest::newRow("listing over a bound")
        << -8 << "The service sent more than this list can hold; it shows what came first." << false;
    QTest::newRow("unreadable answer") << -1 << "The note service's answer could not be read." << false;
    QTest::newRow("token refused by the transport") << 401 << "The note service refused the sign-in." << false;
    QTest::newRow("sign-in refused by the service")
        << 40001 << "User authentication failed, Code-40001" << false;
    QTest::newRow("service error") << 40005 << "Current folder content is not empty." << false;
    QTest::newRow("unknown status") << 6 << "Unknown error, Code-6" << false;
    QTest::newRow("http error") << 500 << "Unknown error, Code-500" << false;
}

void tst_KXNoteViewWidget::failureReason()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(bool, unreachable);
    QCOMPARE(KXNoteViewWidget::failureReason(code), reason);
    QCOMPARE(KXNoteViewWidget::isUnreachable(code), unreachable);
}

void tst_KXNoteViewWidget::sortTypeReloadsOnlyWhenShown()
{
    CountingView view;
    QCOMPARE(view.sortType(), 1);
    view.setSortType(2); // hidden: stored only
    QCOMPARE(view.sortType(), 2);
    QCOMPARE(view.refreshes, 0);
    view.show();
    view.setSortType(1);
    QCOMPARE(view.refreshes, 1);
}

void tst_KXNoteViewWidget::startsOnTheLoadingPage()
{
    CountingView view;
    QCOMPARE(view.pageStack()->count(), 3);
    QCOMPARE(view.pageStack()->currentWidget(), view.loadingPage());
    // Without a context menu a right click shows nothing and does not crash.
    view.onCustomContextMenu(QPoint(1, 1));
}

QTEST_MAIN(tst_KXNoteViewWidget)
#include "tst_kxnoteviewwidget.moc"
