#ifndef KXTICKMONITOR_H
#define KXTICKMONITOR_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Measures whether the thread it lives on keeps processing events: a 10 ms timer ticks
// and the longest gap between two ticks (or since the last tick, while none comes) is
// kept. reset() starts a new measurement.
class KXTickMonitor : public QObject
{
public:
    explicit KXTickMonitor(QObject* parent = nullptr) : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 nNow = m_clock.elapsed();
            m_nMaxGap = std::max(m_nMaxGap, nNow - m_nLast);
            m_nLast = nNow;
            ++m_nTicks;
        });
        m_clock.start();
        m_timer.start();
    }

    void reset()
    {
        m_nLast = m_clock.elapsed();
        m_nMaxGap = 0;
        m_nTicks = 0;
    }
    qint64 maxGap() const { return std::max(m_nMaxGap, m_clock.elapsed() - m_nLast); }
    int ticks() const { return m_nTicks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nLast = 0;
    qint64 m_nMaxGap = 0;
    int m_nTicks = 0;
};

#endif
