/*
 * Switches the note pane between its picture pages and the web page of a note. The constructor
 * fills the picture pages, and buildNotePage() must run before showRow() is asked for a note,
 * since webView is null until then. The stacked widget's current page is the one record of what is
 * shown: showRow(), onAreaEntered() and onPageRemoved() change it, and showsNote() reads it.
 */
#include "frame/kxnoteframenotepane.h"

#include "frame/kxnotecoreframe.h"
#include "host/ikxsingleton.h"
#include "host/kxappinfo.h"
#include "host/kxwebview.h"
#include "ui_kxnotecoreframe.h"

#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace {

QLabel* newPicture(QWidget* page, const char* sPath)
{
    auto* picture = new QLabel(page);
    picture->setFixedSize(456, 305);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(QString::fromLatin1(sPath)));
    return picture;
}

// Pages with a picture (and a text below it) share this layout.
void layOutPicturePage(QWidget* page, QLabel* picture, QLabel* label)
{
    // The spare height is split 2 to 3, so the content sits a little above the middle: with 500
    // pixels left over, 200 go above it and 300 below.
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(0);
    layout->addStretch(2);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    if (label)
        layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(3);
}

QLabel* newText(QWidget* page, const char* sObjectName)
{
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(sObjectName));
    return label;
}

} // namespace

KXNoteFrameNotePane::KXNoteFrameNotePane(Ui_KXNoteCoreFrame& form, QObject* parent)
    : QObject(parent)
    , m_form(form)
{
    emptyLabel = newText(form.pageEmpty, "KXNoteContextLabel");
    emptyLabel->hide();
    layOutPicturePage(form.pageEmpty, newPicture(form.pageEmpty, ":/ui/no_note.png"), emptyLabel);
    folderLabel = newText(form.pageFolder, "KXNoteContextLabel");
    layOutPicturePage(form.pageFolder, newPicture(form.pageFolder, ":/ui/folder.png"), folderLabel);
    buildLoadingPage();
    layOutPicturePage(form.pageRecycleBin, newPicture(form.pageRecycleBin, ":/ui/folder.png"), nullptr);
    // This must come last, because it sets the text of all three labels, and the loading label is
    // made in buildLoadingPage().
    retranslate();
}

void KXNoteFrameNotePane::buildLoadingPage()
{
    loadingMovie = new QMovie(QStringLiteral(":/ui/loading.gif"), QByteArray(), parent());
    // The speed is a percentage, so the animation plays at four fifths of its own pace.
    loadingMovie->setSpeed(80);
    auto* loadingIcon = new QLabel(m_form.pageLoading);
    loadingIcon->setFixedSize(38, 38);
    loadingIcon->setScaledContents(true);
    loadingIcon->setAlignment(Qt::AlignCenter);
    loadingIcon->setMovie(loadingMovie);
    loadingLabel = newText(m_form.pageLoading, "KXEmptyTextLabel");
    layOutPicturePage(m_form.pageLoading, loadingIcon, loadingLabel);
    // The animation runs only while its page is shown, so a hidden page costs no timer.
    connect(m_form.KXNoteStackedWidget, &QStackedWidget::currentChanged, this, [this](int nIndex) {
        // The page is compared by pointer, so the order of pages in the form does not matter. An
        // index of -1, sent when the stack becomes empty, yields a null widget and stops the
        // animation.
        if (m_form.KXNoteStackedWidget->widget(nIndex) == m_form.pageLoading)
            loadingMovie->start();
        else
            loadingMovie->stop();
    });
}

KXWebView* KXNoteFrameNotePane::buildNotePage()
{
    webView = new KXWebView(m_form.pageNote);
    auto* layout = new QVBoxLayout(m_form.pageNote);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView);
    m_form.KXNoteStackedWidget->setCurrentWidget(m_form.pageEmpty);
    return webView;
}

QString KXNoteFrameNotePane::showRow(const QString& sUrl, const QString& sToken, bool bShare)
{
    // A non-empty sUrl means a note whatever the token is. With an empty sUrl, the token "FOLDER"
    // shows the folder picture and any other token the empty one; both return an empty id.
    switch (KXNoteFrameNavigator::pageOf(sUrl, sToken)) {
    case KXNoteFrameNavigator::Page::Note:
        webView->onShowPage(sUrl, IKXSingleton<kxAppInfo>::getInstance()->appInfo(kxAppInfo::EditorBase), sToken,
                            bShare);
        m_form.KXNoteStackedWidget->setCurrentWidget(m_form.pageNote);
        return sUrl;
    case KXNoteFrameNavigator::Page::Folder:
        m_form.KXNoteStackedWidget->setCurrentWidget(m_form.pageFolder);
        break;
    case KXNoteFrameNavigator::Page::Empty:
        m_form.KXNoteStackedWidget->setCurrentWidget(m_form.pageEmpty);
        break;
    }
    return QString();
}

void KXNoteFrameNotePane::onAreaEntered(KXNoteFrameNavigator::Area area)
{
    if (area == KXNoteFrameNavigator::Area::RecycleBin)
        m_form.KXNoteStackedWidget->setCurrentWidget(m_form.pageRecycleBin);
}

bool KXNoteFrameNotePane::showsNote() const
{
    return m_form.KXNoteStackedWidget->currentWidget() == m_form.pageNote;
}

void KXNoteFrameNotePane::onPageRemoved(const QString& sPageId)
{
    // The empty id is tested before the web view is asked. With page "a" shown, removing "b"
    // changes nothing, while removing "a" or passing an empty id brings back the empty picture.
    if (showsNote()
        && (sPageId.isEmpty() || webView->currentPageId() == sPageId))
        m_form.KXNoteStackedWidget->setCurrentWidget(m_form.pageEmpty);
}

void KXNoteFrameNotePane::retranslate()
{
    emptyLabel->setText(KXNoteCoreFrame::tr("No notes~"));
    folderLabel->setText(KXNoteCoreFrame::tr("Folders are not Previewable"));
    loadingLabel->setText(KXNoteCoreFrame::tr("Loading..."));
}
