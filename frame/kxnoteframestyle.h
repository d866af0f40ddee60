#ifndef KXNOTEFRAMESTYLE_H
#define KXNOTEFRAMESTYLE_H

class QWidget;

// The workspace's look: the style sheet ":/ui/core.qss" (with its dark layer under the
// dark theme) and a stand-in for the sheet's font family where it is not installed.
class KXNoteFrameStyle
{
public:
    // A missing sheet leaves the default look; nothing is reported.
    static void apply(QWidget* frame);
};

#endif
