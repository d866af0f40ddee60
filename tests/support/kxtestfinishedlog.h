#ifndef KXTESTFINISHEDLOG_H
#define KXTESTFINISHEDLOG_H

#include "service/kxnoteviewwidget_p.h"

#include <QList>
#include <QObject>
#include <QVariant>

// One cmdFinished of the command worker.
struct KXTestFinished {
    int cmdType;
    int res;
    QVariant var;
};

// Collects a worker's cmdFinished on the interface thread, as a view does.
class KXTestFinishedLog : public QObject
{
public:
    QList<KXTestFinished> items;
    void onCmdFinished(int cmdType, int res, QVariant var) { items.append({cmdType, res, var}); }
    void watch(KXNoteViewWidgetPrivate* worker)
    {
        connect(worker, &KXNoteViewWidgetPrivate::cmdFinished, this, &KXTestFinishedLog::onCmdFinished,
                Qt::QueuedConnection);
    }
};

#endif
