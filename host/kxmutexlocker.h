#ifndef KXMUTEXLOCKER_H
#define KXMUTEXLOCKER_H

#include <QMutex>
#include <QWaitCondition>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

// QMutexLocker that also tells the thread sanitizer where the critical section begins
// and ends: Qt's own mutex code is not instrumented, so without these marks the
// sanitizer sees unguarded accesses. The marks cost nothing in other builds.
class KXMutexLocker
{
public:
    explicit KXMutexLocker(QMutex* mutex) : m_mutex(mutex)
    {
        m_mutex->lock();
        acquired();
    }
    ~KXMutexLocker()
    {
        released();
        m_mutex->unlock();
    }
    KXMutexLocker(const KXMutexLocker&) = delete;
    KXMutexLocker& operator=(const KXMutexLocker&) = delete;

    // Waits on the condition; the mutex is released meanwhile. False on time-out.
    bool wait(QWaitCondition& condition, unsigned long ms)
    {
        released();
        const bool woken = condition.wait(m_mutex, ms);
        acquired();
        return woken;
    }

private:
    void acquired()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(m_mutex);
#endif
    }
    void released()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(m_mutex);
#endif
    }

    QMutex* m_mutex;
};

#endif
