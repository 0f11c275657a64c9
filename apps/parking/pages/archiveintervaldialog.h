#pragma once

#include <QDateTime>
#include <QDialog>

#include <memory>

namespace Ui {
class ArchiveIntervalDialog;
}

// Asks which part of a recorder's pass archive to load (all of it, or the passes between a begin
// and an end at least an hour later) and whether to fetch the photos too.
class ArchiveIntervalDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ArchiveIntervalDialog(QWidget* parent = nullptr);
    ~ArchiveIntervalDialog() override;

    bool allArchive() const;
    // Null with "All archive".
    QDateTime begin() const;
    QDateTime end() const;
    bool loadPhotosChecked() const;
    void setBegin(const QDateTime& time);
    void setEnd(const QDateTime& time);
    void reset();

public slots:
    void onTimeChanged();

private:
    QDateTime beginEdited() const;
    QDateTime endEdited() const;

    std::unique_ptr<Ui::ArchiveIntervalDialog> ui;
    bool mResetting = false;
};
