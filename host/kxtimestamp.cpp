#include "host/kxtimestamp.h"

#include <QDateTime>

#include <atomic>

QString getTimeStamp()
{
    // Strictly increasing within the process: a signed token request is accepted once,
    // so two requests of one millisecond must not carry the same stamp.
    static std::atomic<qint64> last{0};
    const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
    qint64 nLast = last.load();
    qint64 nStamp = 0;
    do {
        nStamp = qMax(nNow, nLast + 1);
    } while (!last.compare_exchange_weak(nLast, nStamp));
    return QString::number(nStamp);
}
