#ifndef KXTESTPAGESCRIPT_H
#define KXTESTPAGESCRIPT_H

// Runs scripts in a note page shown by Qt WebEngine (header only: the support library
// itself does not link the engine; tests that use it do).
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <memory>

namespace KXTestPageScript {

// The script's value in the first engine view below root, waiting for it up to
// timeoutMs (an invalid QVariant when there is no view or no answer came).
inline QVariant eval(const QWidget& root, const QString& script, int timeoutMs = 5000)
{
    QWebEngineView* engine = qobject_cast<QWebEngineView*>(const_cast<QWidget*>(&root));
    if (!engine)
        engine = root.findChild<QWebEngineView*>();
    if (!engine)
        return QVariant();
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    engine->page()->runJavaScript(script, [result, done, guard](const QVariant& value) {
        *result = value;
        *done = true;
        if (guard)
            guard->quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!*done)
        loop.exec();
    return *result;
}

} // namespace KXTestPageScript

#endif
