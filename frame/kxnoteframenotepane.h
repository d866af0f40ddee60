#ifndef KXNOTEFRAMENOTEPANE_H
#define KXNOTEFRAMENOTEPANE_H

#include "frame/kxnoteframenavigator.h"

#include <QObject>

class KXWebView;
class QLabel;
class QMovie;
class QStackedWidget;
class QWidget;
class Ui_KXNoteCoreFrame;

// The note pane on the right: the pictures for no note, a folder, loading and the
// Recycle Bin, and the web page of the note chosen in a list.
class KXNoteFrameNotePane : public QObject
{
    Q_OBJECT
public:
    // Builds the picture pages of the form; the loading animation belongs to parent.
    KXNoteFrameNotePane(Ui_KXNoteCoreFrame& form, QObject* parent);

    // The web page, made after the lists; the pane then shows no note.
    KXWebView* buildNotePage();
    // What a list row asks for (its markers read here); sUrl and sToken open the note's
    // page. Returns the id of the note page shown, empty for a picture.
    QString showRow(const QString& sUrl, const QString& sToken, bool bShare);
    // The Recycle Bin shows its picture; the other areas leave the pane as it is.
    void onAreaEntered(KXNoteFrameNavigator::Area area);
    // Whether a note's page is shown (rather than a picture).
    bool showsNote() const;
    // A note went to the bin: its page, if shown, goes too (an empty id: any note page).
    void onPageRemoved(const QString& sPageId);
    void retranslate();

    QLabel* emptyLabel = nullptr;
    QLabel* folderLabel = nullptr;
    QLabel* loadingLabel = nullptr;
    QMovie* loadingMovie = nullptr;
    KXWebView* webView = nullptr;

private:
    void buildLoadingPage();

    Ui_KXNoteCoreFrame& m_form;
};

#endif
