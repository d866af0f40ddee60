#ifndef KXSKINDIALOG_H
#define KXSKINDIALOG_H

#include "host/kxqdialog.h"

class QLabel;
class QPushButton;

// Frameless dialog with its own title bar (title text and a close button) and a
// content area into which subclasses lay out their widgets. The title bar drags the
// dialog.
class KXNOTEHOST_EXPORT KXSkinDialog : public KXQDialog
{
    Q_OBJECT
public:
    explicit KXSkinDialog(QWidget* parent = nullptr);

    void setTitleText(const QString& text);
    QString titleText() const;
    // The widget subclasses put their layout on.
    QWidget* contentWidget() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
    QWidget* m_content = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

#endif
