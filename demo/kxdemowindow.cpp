#include "kxdemowindow.h"

#include "kxnotecoreframe.h"

#include <QPixmap>

KXDemoWindow::KXDemoWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("kxNote Demo"));
    frame = new KXNoteCoreFrame(this);
    setCentralWidget(frame);
    resize(1100, 680);
}

bool KXDemoWindow::saveScreenshot(const QString& sPath)
{
    return grab().save(sPath);
}
