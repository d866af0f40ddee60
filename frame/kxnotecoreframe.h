#ifndef KXNOTECOREFRAME_H
#define KXNOTECOREFRAME_H

#include "kxnotecore_global.h"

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
