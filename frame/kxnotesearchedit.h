#ifndef KXNOTESEARCHEDIT_H
#define KXNOTESEARCHEDIT_H

#include <QLineEdit>

// The toolbar's search box: Enter and Return become one searchKey() signal.
class KXNoteSearchEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit KXNoteSearchEdit(QWidget* parent = nullptr);

signals:
    void searchKey();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif
