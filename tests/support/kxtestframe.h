#ifndef KXTESTFRAME_H
#define KXTESTFRAME_H

// A whole workspace for end-to-end tests (header only: it needs the frame's private
// parts, whose form header is generated in the library's build folder): the frame with
// the note page as text, shown at 1200 x 760 and logged in.
#include "views/kxmynoteviewwidget.h"
#include "frame/kxnotecoreframe.h"
#include "frame/kxnotecoreframe_p.h"
#include "tree/kxnotefiletreemodel.h"
#include "tree/kxnotetreeview.h"

#include <QTest>

#include <memory>

struct KXTestFrame {
    std::unique_ptr<KXNoteCoreFrame> frame;
    KXNoteCoreFramePrivate* d = nullptr;
    KXNoteTreeView* tree = nullptr;
    KXNoteFileTreeModel* model = nullptr;
    KXMyNoteViewWidget* notes = nullptr;

    // Builds, shows and logs in as sUser; false when a part is missing, the window did
    // not show or the log-in failed.
    bool open(const QString& sUser)
    {
        qputenv("KXNOTE_WEBVIEW", "text");
        frame = std::make_unique<KXNoteCoreFrame>();
        d = frame->findChild<KXNoteCoreFramePrivate*>();
        tree = frame->findChild<KXNoteTreeView*>(QStringLiteral("KXNoteTreeView"));
        if (!d || !tree)
            return false;
        model = qobject_cast<KXNoteFileTreeModel*>(tree->model());
        notes = d->myNoteView;
        frame->resize(1200, 760);
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get()))
            return false;
        frame->setCurrentUser(sUser);
        frame->selectMyNote();
        return d->myNoteSelected;
    }
};

#endif
