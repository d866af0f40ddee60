#ifndef KXNOTEFRAMESESSION_H
#define KXNOTEFRAMESESSION_H

#include <QObject>

class KXNoteFrameContentViews;
class KXNoteTreeWidget;
class KXWebView;
class QString;

// The signed-in user as the workspace sees it: the name the lists' requests run as, the
// user's folder tree loaded once, and a fresh access token for the note page whenever
// it needs one. No token is kept: each is asked for and handed on at once.
class KXNoteFrameSession : public QObject
{
    Q_OBJECT
public:
    // bTreeLoaded tells whether the tree is loaded; the session keeps it.
    KXNoteFrameSession(bool& bTreeLoaded, KXNoteFrameContentViews* views, KXNoteTreeWidget* tree, KXWebView* page,
                       QObject* parent = nullptr);

    // The lists are not reloaded; the next command of each runs as this user.
    void setUser(const QString& sUser);
    // Loads the tree for the user, once; a failure is shown and may be tried again.
    void loadTree();
    // Polled: the page asks for a token when it needs one.
    void checkPage();
    // The page's token was refused.
    void renewPageToken();
    // The page re-applies its texts, with a fresh token; without one it is left as it is.
    void retranslatePage();

private:
    bool& m_bTreeLoaded;
    KXNoteFrameContentViews* m_views;
    KXNoteTreeWidget* m_tree;
    KXWebView* m_page;
};

#endif
