// ThreadSanitizer builds only: tells the tool about the ordering Qt's own locks give.
//
// Debian's Qt is not built with the tool. QMutex sleeps on a futex inside libQt5Core,
// QWaitCondition re-takes the caller's QMutex inside the library and QThread::wait()
// learns of the end of a thread through library-internal locks, so none of these
// orderings is visible and every access guarded by them would be reported as a race.
//
// The test programs define the exported entry points our code calls (the executable's
// symbols come first in the dynamic link order), run the library's own function found
// with dlsym(RTLD_NEXT) and report the ordering it really gives with the tool's public
// annotations: a lock acquires what the previous unlock released, a waiter acquires what
// the waker released, a joined thread's writes happen before wait() returns. Nothing
// is added that the Qt primitive does not guarantee, so real races stay visible.
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>

namespace {

template <typename F>
F realFunction(const char* sMangled)
{
    void* p = dlsym(RTLD_NEXT, sMangled);
    if (!p) {
        std::fprintf(stderr, "kxtsanqtsync: %s not found\n", sMangled);
        std::abort();
    }
    return reinterpret_cast<F>(p);
}

#define KX_REAL(type, name) static const auto real = realFunction<type>(name)

// A distinct address per thread object for the end-of-thread ordering.
void* endOf(const QThread* thread)
{
    return reinterpret_cast<char*>(const_cast<QThread*>(thread)) + 1;
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    KX_REAL(void (*)(QMutex*), "_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    KX_REAL(bool (*)(QMutex*, int), "_ZN6QMutex7tryLockEi");
    const bool bLocked = real(this, timeout);
    if (bLocked)
        __tsan_acquire(this);
    return bLocked;
}

void QMutex::unlock() noexcept
{
    KX_REAL(void (*)(QMutex*), "_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

// The wait unlocks and re-locks the mutex inside the library.
bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    KX_REAL(bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer), "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool bWoken = real(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return bWoken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    KX_REAL(bool (*)(QWaitCondition*, QMutex*, unsigned long), "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool bWoken = real(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return bWoken;
}

void QWaitCondition::wakeOne()
{
    KX_REAL(void (*)(QWaitCondition*), "_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    KX_REAL(void (*)(QWaitCondition*), "_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    real(this);
}

void QSemaphore::acquire(int n)
{
    KX_REAL(void (*)(QSemaphore*, int), "_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    KX_REAL(bool (*)(QSemaphore*, int), "_ZN10QSemaphore10tryAcquireEi");
    const bool bDone = real(this, n);
    if (bDone)
        __tsan_acquire(this);
    return bDone;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    KX_REAL(bool (*)(QSemaphore*, int, int), "_ZN10QSemaphore10tryAcquireEii");
    const bool bDone = real(this, n, timeout);
    if (bDone)
        __tsan_acquire(this);
    return bDone;
}

void QSemaphore::release(int n)
{
    KX_REAL(void (*)(QSemaphore*, int), "_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

// finished() is emitted on the ending thread after run() returned and before the library
// marks the thread finished and wakes wait(); a direct slot releases there.
void QThread::start(Priority priority)
{
    KX_REAL(void (*)(QThread*, Priority), "_ZN7QThread5startENS_8PriorityE");
    static const char* const kHooked = "_kx_tsan_end_hooked";
    if (!property(kHooked).toBool()) {
        setProperty(kHooked, true);
        QObject::connect(this, &QThread::finished, this, [this] { __tsan_release(endOf(this)); },
                         Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    KX_REAL(bool (*)(QThread*, QDeadlineTimer), "_ZN7QThread4waitE14QDeadlineTimer");
    const bool bEnded = real(this, deadline);
    if (bEnded)
        __tsan_acquire(endOf(this));
    return bEnded;
}

bool QThread::wait(unsigned long time)
{
    KX_REAL(bool (*)(QThread*, unsigned long), "_ZN7QThread4waitEm");
    const bool bEnded = real(this, time);
    if (bEnded)
        __tsan_acquire(endOf(this));
    return bEnded;
}

bool QThread::isFinished() const
{
    KX_REAL(bool (*)(const QThread*), "_ZNK7QThread10isFinishedEv");
    const bool bFinished = real(this);
    if (bFinished)
        __tsan_acquire(endOf(this));
    return bFinished;
}
