/*
 * Collects a time interval from four editors, a date and a time for each end, or the choice of the
 * whole archive. Changes of the editors run onTimeChanged(), which shifts the opposite end when
 * the two come closer than kMinimumSpanSecs. The constructor connects the editors first and then
 * calls reset(), which holds that rule off through mResetting while it fills in the last 24 hours.
 */
#include "apps/parking/pages/archiveintervaldialog.h"

#include "ui_archiveintervaldialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimeEdit>

namespace {
constexpr int kMinimumSpanSecs = 3600;
}

ArchiveIntervalDialog::ArchiveIntervalDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ArchiveIntervalDialog>())
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // toggled is emitted on checking and on unchecking, so this one connection both enables and
    // disables the group box.
    connect(ui->rbBySelection, &QRadioButton::toggled, ui->groupBox, &QWidget::setEnabled);
    for (QDateTimeEdit* e : {static_cast<QDateTimeEdit*>(ui->deFrom), static_cast<QDateTimeEdit*>(ui->teFrom),
                             static_cast<QDateTimeEdit*>(ui->deTo), static_cast<QDateTimeEdit*>(ui->teTo)})
        connect(e, &QDateTimeEdit::dateTimeChanged, this, &ArchiveIntervalDialog::onTimeChanged);
    reset();
}

ArchiveIntervalDialog::~ArchiveIntervalDialog() = default;

bool ArchiveIntervalDialog::allArchive() const
{
    return ui->rbAllArchive->isChecked();
}

QDateTime ArchiveIntervalDialog::beginEdited() const
{
    return QDateTime(ui->deFrom->date(), ui->teFrom->time(), Qt::LocalTime);
}

QDateTime ArchiveIntervalDialog::endEdited() const
{
    return QDateTime(ui->deTo->date(), ui->teTo->time(), Qt::LocalTime);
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
    return ui->loadPhotosCheckBox->checkState() == Qt::Checked;
}

void ArchiveIntervalDialog::setBegin(const QDateTime& time)
{
    ui->teFrom->setTime(time.time());
    ui->deFrom->setDate(time.date());
}

void ArchiveIntervalDialog::setEnd(const QDateTime& time)
{
    ui->teTo->setTime(time.time());
    ui->deTo->setDate(time.date());
}

void ArchiveIntervalDialog::reset()
{
    // The editors are set one by one; the hour rule must not act on the half-set pairs between.
    mResetting = true;
    // The clock is read once, so both ends derive from the same moment and lie exactly one day
    // apart.
    const QDateTime now = QDateTime::currentDateTime();
    ui->deTo->setDate(now.date());
    ui->teTo->setTime(now.time());
    const QDateTime dayBefore = now.addDays(-1);
    ui->deFrom->setDate(dayBefore.date());
    ui->teFrom->setTime(dayBefore.time());
    mResetting = false;
    ui->rbAllArchive->setChecked(true);
}

void ArchiveIntervalDialog::onTimeChanged()
{
    if (mResetting)
        return;
    QDateTime from = beginEdited();
    QDateTime to = endEdited();
    // A span of exactly one hour passes. With 12:00 to 12:30 the test compares 11:30 with 12:00
    // and goes on: if the end was edited, the begin becomes 11:30, otherwise the end becomes
    // 13:00.
    if (to.addSecs(-kMinimumSpanSecs) >= from)
        return;
    // sender() is the editor whose signal is being handled. Any other caller counts as an edit of
    // the begin, so the end gives way.
    const bool endEditedNow = sender() == ui->deTo || sender() == ui->teTo;
    if (endEditedNow)
        from = to.addSecs(-kMinimumSpanSecs);
    else
        to = from.addSecs(kMinimumSpanSecs);
    // A setter that changes its field emits dateTimeChanged and so enters this method again before
    // the next line runs.
    if (ui->deFrom->date() != from.date())
        ui->deFrom->setDate(from.date());
    if (ui->teFrom->time() != from.time())
        ui->teFrom->setTime(from.time());
    if (ui->deTo->date() != to.date())
        ui->deTo->setDate(to.date());
    if (ui->teTo->time() != to.time())
        ui->teTo->setTime(to.time());
}
