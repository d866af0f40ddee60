#ifndef KXCUSTOMICONTOOLBUTTON_H
#define KXCUSTOMICONTOOLBUTTON_H

#include "common/kxnotecore_global.h"

#include <QIcon>
#include <QToolButton>

// A tool button that shows its checked icon while checked (exported for the host).
class KXNOTECORE_EXPORT KXCustomIconToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit KXCustomIconToolButton(QWidget* parent = nullptr);

    // Sets all three icons, so call it before the two others.
    void setNormalIcon(const QIcon& icon);
    void setHoverIcon(const QIcon& icon);
    void setCheckedIcon(const QIcon& icon);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void onToggled(bool checked);

private:
    QIcon normalIcon;
    QIcon hoverIcon;
    QIcon checkedIcon;
};

#endif
