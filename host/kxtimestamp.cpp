#include "kxtimestamp.h"

#include <QDateTime>

QString getTimeStamp()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}
