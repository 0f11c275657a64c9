#include "apps/parking/pages/archiveintervaldialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
constexpr int kMinimumSpanSecs = 3600;
}

ArchiveIntervalDialog::ArchiveIntervalDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ArchiveIntervalDialog"));
    resize(239, 197);
    setWindowTitle(tr("Archive time"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* label = new QLabel(tr("Select the proper archive data"), this);
    label->setObjectName(QStringLiteral("label"));
    rbAllArchive = new QRadioButton(tr("All archive"), this);
    rbAllArchive->setObjectName(QStringLiteral("rbAllArchive"));
    rbAllArchive->setChecked(true);
    rbBySelection = new QRadioButton(tr("By selection"), this);
    rbBySelection->setObjectName(QStringLiteral("rbBySelection"));
    groupBox = new QGroupBox(tr("Archive time"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setEnabled(false);
    auto* grid = new QGridLayout(groupBox);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    auto makeDate = [this](const char* name) {
        auto* e = new QDateEdit(groupBox);
        e->setObjectName(QLatin1String(name));
        e->setCalendarPopup(true);
        return e;
    };
    auto makeTime = [this](const char* name) {
        auto* e = new QTimeEdit(groupBox);
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(tr("H:mm"));
        return e;
    };
    deFrom = makeDate("deFrom");
    teFrom = makeTime("teFrom");
    deTo = makeDate("deTo");
    teTo = makeTime("teTo");
    grid->addWidget(new QLabel(tr("Begin:"), groupBox), 0, 0);
    grid->addWidget(deFrom, 0, 1);
    grid->addWidget(teFrom, 0, 2);
    grid->addWidget(new QLabel(tr("End:"), groupBox), 1, 0);
    grid->addWidget(deTo, 1, 1);
    grid->addWidget(teTo, 1, 2);
    loadPhotosCheckBox = new QCheckBox(tr("Load photos"), this);
    loadPhotosCheckBox->setObjectName(QStringLiteral("loadPhotosCheckBox"));
    loadPhotosCheckBox->setChecked(true);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(label);
    layout->addWidget(rbAllArchive);
    layout->addWidget(rbBySelection);
    layout->addWidget(groupBox);
    layout->addWidget(loadPhotosCheckBox);
    layout->addWidget(buttonBox);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(rbBySelection, &QRadioButton::toggled, groupBox, &QWidget::setEnabled);
    for (QDateTimeEdit* e : {static_cast<QDateTimeEdit*>(deFrom), static_cast<QDateTimeEdit*>(teFrom),
                             static_cast<QDateTimeEdit*>(deTo), static_cast<QDateTimeEdit*>(teTo)})
        connect(e, &QDateTimeEdit::dateTimeChanged, this, &ArchiveIntervalDialog::onTimeChanged);
    reset();
}

bool ArchiveIntervalDialog::allArchive() const
{
    return rbAllArchive->isChecked();
}

QDateTime ArchiveIntervalDialog::beginEdited() const
{
    return QDateTime(deFrom->date(), teFrom->time(), Qt::LocalTime);
}

QDateTime ArchiveIntervalDialog::endEdited() const
{
    return QDateTime(deTo->date(), teTo->time(), Qt::LocalTime);
}

QDateTime ArchiveIntervalDialog::begin() const
{
    return allArchive() ? QDateTime() : beginEdited();
}

QDateTime ArchiveIntervalDialog::end() const
{
    return allArchive() ? QDateTime() : endEdited();
}

bool ArchiveIntervalDialog::loadPhotosChecked() const
{
    return loadPhotosCheckBox->checkState() == Qt::Checked;
}

void ArchiveIntervalDialog::setBegin(const QDateTime& time)
{
    teFrom->setTime(time.time());
    deFrom->setDate(time.date());
}

void ArchiveIntervalDialog::setEnd(const QDateTime& time)
{
    teTo->setTime(time.time());
    deTo->setDate(time.date());
}

void ArchiveIntervalDialog::reset()
{
    // The editors are set one by one; the hour rule must not act on the half-set pairs between.
    mResetting = true;
    const QDateTime now = QDateTime::currentDateTime();
    deTo->setDate(now.date());
    teTo->setTime(now.time());
    const QDateTime dayBefore = now.addDays(-1);
    deFrom->setDate(dayBefore.date());
    teFrom->setTime(dayBefore.time());
    mResetting = false;
    rbAllArchive->setChecked(true);
}

void ArchiveIntervalDialog::onTimeChanged()
{
    if (mResetting)
        return;
    QDateTime from = beginEdited();
    QDateTime to = endEdited();
    if (to.addSecs(-kMinimumSpanSecs) >= from)
        return;
    const bool endEditedNow = sender() == deTo || sender() == teTo;
    if (endEditedNow)
        from = to.addSecs(-kMinimumSpanSecs);
    else
        to = from.addSecs(kMinimumSpanSecs);
    if (deFrom->date() != from.date())
        deFrom->setDate(from.date());
    if (teFrom->time() != from.time())
        teFrom->setTime(from.time());
    if (deTo->date() != to.date())
        deTo->setDate(to.date());
    if (teTo->time() != to.time())
        teTo->setTime(to.time());
}
