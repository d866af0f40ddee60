#ifndef KXDEMOLOGINDIALOG_H
#define KXDEMOLOGINDIALOG_H

#include <QDialog>

class QComboBox;

// Asks for the account the demo logs in as; the demo service's users are offered.
class KXDemoLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KXDemoLoginDialog(const QString& sLastAccount, QWidget* parent = nullptr);

    QString account() const;

    // The accounts the local note service creates with its demo data.
    static QStringList demoAccounts();

private:
    QComboBox* m_account = nullptr;
};

#endif
