#pragma once

#include "bricks/messages/catalogue/loginrecords.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class cODAdaptor;

// The dialog that asks the user for a recorder's login. On OK it fills the record's login,
// password digest and remember flag; Cancel leaves the record as it was. The title names the
// recorder and its address, and is written again once the discovery service reports the name.
class cDlg : public QDialog
{
    Q_OBJECT
public:
    cDlg(TDeviceLogin& login, cODAdaptor* adaptor, QWidget* parent = nullptr);
    ~cDlg() override;

public slots:
    void onLoginChanged(const QString& text);
    void accept() override;
    void reject() override;
    void onODUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TDeviceLogin& mLogin;
    cODAdaptor* mAdaptor;
    QMetaObject::Connection mUpdateConnection;
    int mTitleStage = 0;
    QLabel* mTitle = nullptr;
    QLineEdit* mLoginEdit = nullptr;
    QLineEdit* mPasswordEdit = nullptr;
    QCheckBox* mRemember = nullptr;
    QDialogButtonBox* mButtons = nullptr;
};
