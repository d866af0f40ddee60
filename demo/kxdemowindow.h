#ifndef KXDEMOWINDOW_H
#define KXDEMOWINDOW_H

#include <QMainWindow>

class KXNoteCoreFrame;

// The demo host's main window: the notes workspace fills it.
class KXDemoWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KXDemoWindow(QWidget* parent = nullptr);

    KXNoteCoreFrame* noteFrame() const { return frame; }

    // Saves a picture of the window; false when it cannot be written.
    bool saveScreenshot(const QString& sPath);

private:
    KXNoteCoreFrame* frame = nullptr;
};

#endif
