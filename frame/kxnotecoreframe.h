#ifndef KXNOTECOREFRAME_H
#define KXNOTECOREFRAME_H

#include "common/kxnotecore_global.h"

#include <QWidget>

class KXNoteCoreFramePrivate;

// The notes workspace the host places in its window: navigation panel, content list
// with its toolbar, and the note page. All state and wiring live in the private object.
class KXNOTECORE_EXPORT KXNoteCoreFrame : public QWidget
{
    Q_OBJECT
public:
    explicit KXNoteCoreFrame(QWidget* parent = nullptr);
    ~KXNoteCoreFrame() override;

    // Kept for the host; the constructor already opens the note store.
    void initDataBase();
    void setCurrentUser(const QString& user);
    void selectMyNote();

    // Whether the note page holds typing the service has not confirmed yet.
    bool hasUnsavedChanges() const;
    // Saves what the note page holds before the host closes, switches user or language;
    // waits at most timeoutMs. True when nothing is left unsaved; false when the save
    // failed or did not finish in time (the page keeps the text and says why).
    bool saveAll(int timeoutMs = 5000);

protected:
    void resetLanguage();
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KXNoteCoreFramePrivate* d_func();
    const KXNoteCoreFramePrivate* d_func() const;

    KXNoteCoreFramePrivate* d_ptr;

    Q_DISABLE_COPY(KXNoteCoreFrame)
};

#endif
