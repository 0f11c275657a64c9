/*
 * Runs a frameless dialog that edits the caller's login record in place. The constructor builds
 * the widgets, ties the OK button to a non-empty login and listens for discovery updates, which
 * can rewrite the title while the dialog is open. Only accept writes to the record; both ways of
 * closing clear the password field.
 */
#include "devicelogin/logindialog.h"

#include "devicelogin/odadaptor.h"
#include "settings/ovsettings.h"
#include "devicelogin/passwordhash.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

// The record is held by reference, so it must outlive the dialog.
cDlg::cDlg(TDeviceLogin& login, cODAdaptor* adaptor, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Tool), mLogin(login), mAdaptor(adaptor)
{
    OVSettings::sync();
    resize(305, 170);
    setWindowTitle(tr("Dialog"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("iconLabel"));
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/resources/settings.png")));
    mTitle = new QLabel(this);
    mTitle->setObjectName(QStringLiteral("titleLabel"));
    mTitle->setWordWrap(true);
    // The recorder's name comes from the network: never let it be read as markup.
    mTitle->setTextFormat(Qt::PlainText);

    mLoginEdit = new QLineEdit(QString(mLogin.login), this);
    mLoginEdit->setObjectName(QStringLiteral("loginEdit"));
    mPasswordEdit = new QLineEdit(this);
    mPasswordEdit->setObjectName(QStringLiteral("passwordEdit"));
    mPasswordEdit->setEchoMode(QLineEdit::Password);
    mRemember = new QCheckBox(tr("Remember password"), this);
    mRemember->setObjectName(QStringLiteral("rememberBox"));
    mRemember->setChecked(OVSettings::value(QStringLiteral("Authorization/remember"), true, true).toBool());
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mButtons->setObjectName(QStringLiteral("buttonBox"));
    connect(mButtons, &QDialogButtonBox::accepted, this, &cDlg::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &cDlg::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(mTitle, 1);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(tr("Login"), this), 0, 0);
    form->addWidget(mLoginEdit, 0, 1);
    form->addWidget(new QLabel(tr("Password"), this), 1, 0);
    form->addWidget(mPasswordEdit, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addWidget(mRemember);
    layout->addWidget(mButtons);

    connect(mLoginEdit, &QLineEdit::textChanged, this, &cDlg::onLoginChanged);
    // The signal reports later changes only, so the initial text is checked by hand: an empty
    // login starts with OK disabled.
    onLoginChanged(mLoginEdit->text());
    if (mAdaptor)
        mUpdateConnection = connect(mAdaptor, &cODAdaptor::update, this, &cDlg::onODUpdate);
    // Stage 0 means no title yet, 1 a title without a name, 2 one with a name.
    mTitleStage = 0;
    onODUpdate();
}

cDlg::~cDlg()
{
    disconnect(mUpdateConnection);
}

void cDlg::onLoginChanged(const QString& text)
{
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty());
}

void cDlg::onODUpdate()
{
    if (mTitleStage > 1)
        return;
    QString name = mLogin.name;
    if (name.isEmpty() && mAdaptor)
        name = mAdaptor->hostName(mLogin.url);
    // Without a name, wanted is 1 and the title is written once; further nameless updates change
    // nothing. When a name arrives, wanted is 2, above the stage of 1, and the title is written a
    // last time.
    const int wanted = name.isEmpty() ? 1 : 2;
    if (mTitleStage < wanted) {
        mTitle->setText(tr("Please enter authorization information for ") + name + QStringLiteral(" (") +
                        mLogin.url + QStringLiteral(")"));
        mTitleStage = wanted;
    }
}

void cDlg::accept()
{
    // This is a public slot, so it does not rely on the button being disabled.
    if (mLoginEdit->text().isEmpty())
        return;
    mLogin.login = mLoginEdit->text();
    mLogin.passwordDigest = HashPassword(mPasswordEdit->text());
    mLogin.remember = mRemember->isChecked() ? 1 : 0;
    OVSettings::setValue(QStringLiteral("Authorization/remember"), mRemember->isChecked() ? 1 : 0, true);
    OVSettings::sync();
    mPasswordEdit->clear();
    QDialog::accept();
}

void cDlg::reject()
{
    mPasswordEdit->clear();
    QDialog::reject();
}

void cDlg::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setPen(QColor(64, 64, 64));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so a 305 by
    // 170 window needs 304 by 169 to show its right and bottom edges.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing);

    const qreal w = width();
    QPainterPath gloss;
    gloss.moveTo(0, 0);
    gloss.lineTo(w, 0);
    gloss.lineTo(w, 10);
    gloss.quadTo(w, 20, w - 10, 20);
    gloss.lineTo(10, 20);
    gloss.quadTo(0, 20, 0, 10);
    gloss.closeSubpath();
    // The gradient ends at 30 but the band at 20, so the alpha at its lower edge is about 53, not
    // 32.
    QLinearGradient shine(0, 0, 0, 30);
    shine.setColorAt(0, QColor(255, 255, 255, 96));
    shine.setColorAt(1, QColor(255, 255, 255, 32));
    p.setPen(Qt::NoPen);
    p.fillPath(gloss, shine);
    // The painter must end before the base class gets the event, since a widget takes one active
    // painter at a time.
    p.end();
    QDialog::paintEvent(event);
}
