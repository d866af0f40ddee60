#ifndef KXTESTWEBPAGE_H
#define KXTESTWEBPAGE_H

// For tests of pages in Qt WebEngine (header only: kxTestSupport does not link the engine).
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

// Runs a script in the page and waits for its value; null after msecs or without a page.
inline QVariant kxRunPageScript(QWebEnginePage* page, const QString& script, int msecs = 5000)
{
    if (!page)
        return QVariant();
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    page->runJavaScript(script, [result, done, guard](const QVariant& value) {
        *result = value;
        *done = true;
        if (guard)
            guard->quit();
    });
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    if (!*done)
        loop.exec();
    return *result;
}

#endif
