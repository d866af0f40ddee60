/*
 * Lays out a small form in which an account is picked or typed, and hands it back trimmed through
 * account() after the dialog closes. The OK button follows the text, so a blank name cannot be
 * confirmed with it.
 */
#include "demo/kxdemologindialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

KXDemoLoginDialog::KXDemoLoginDialog(const QString& sLastAccount, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Log in to kxNote"));
    m_account = new QComboBox(this);
    // Must come before the validator and the selectAll() below: a combo box has a line edit only
    // while it is editable.
    m_account->setEditable(true);
    m_account->addItems(demoAccounts());
    // Account names of the note service: letters, digits and . _ -
    m_account->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9._-]{1,64}")), this));
    // The last account need not be one of the listed ones; without a last account the first listed
    // one is filled in.
    m_account->setCurrentText(sLastAccount.isEmpty() ? demoAccounts().first() : sLastAccount);

    auto* hint = new QLabel(tr("The demo service knows the accounts alice and bob."), this);
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Log in"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_account, &QComboBox::currentTextChanged, this, [this, buttons](const QString& sText) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!sText.trimmed().isEmpty());
    });

    auto* form = new QFormLayout;
    form->addRow(tr("Account:"), m_account);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    // With the text selected and focused, typing replaces the suggested name at once.
    m_account->lineEdit()->selectAll();
    m_account->setFocus();
}

QString KXDemoLoginDialog::account() const
{
    return m_account->currentText().trimmed();
}

// The first name is also the default of a first login, so the list must not be empty.
QStringList KXDemoLoginDialog::demoAccounts()
{
    return {QStringLiteral("alice"), QStringLiteral("bob")};
}
