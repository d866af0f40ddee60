#ifndef KXTESTPAGESCRIPT_H
#define KXTESTPAGESCRIPT_H

// Runs scripts in a note page shown by Qt WebEngine below a widget (header only: the
// support library itself does not link the engine; tests that use it do).
#include "tests/support/kxtestwebpage.h"

#include <QWebEngineView>
#include <QWidget>

namespace KXTestPageScript {

// The script's value in the first engine view at or below root, waiting for it up to
// timeoutMs (an invalid QVariant when there is no view or no answer came).
inline QVariant eval(const QWidget& root, const QString& script, int timeoutMs = 5000)
{
    QWebEngineView* engine = qobject_cast<QWebEngineView*>(const_cast<QWidget*>(&root));
    if (!engine)
        engine = root.findChild<QWebEngineView*>();
    return kxRunPageScript(engine ? engine->page() : nullptr, script, timeoutMs);
}

} // namespace KXTestPageScript

#endif
