/*
 * Opens files and creates folders with modes that give access to the owner alone, using POSIX
 * calls so the mode applies from creation on.
 */
#include "host/kxprivatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool makeFolders(const QString& sDir)
{
    QDir dir(sDir);
    if (dir.exists())
        return true;
    if (!makeFolders(QFileInfo(dir.absolutePath()).path()))
        return false;
    // mkdir() makes one level, so the parents come first; the second exists() accepts a folder
    // another process made meanwhile.
    return ::mkdir(QFile::encodeName(dir.absolutePath()).constData(), 0700) == 0 || dir.exists();
}

} // namespace

bool KXPrivateFile::openForAppend(QFile& file, const QString& sPath)
{
    if (!makeFolders(QFileInfo(sPath).absolutePath()))
        return false;
    // The mode passed to open() counts only for a new file, hence the fchmod() after it.
    const int fd = ::open(QFile::encodeName(sPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    file.setFileName(sPath);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool KXPrivateFile::restrict(const QString& sPath)
{
    return QFile::setPermissions(sPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
