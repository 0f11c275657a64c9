#pragma once

#include "widgets/orbstyle_export.h"

#include <QWidget>

#include <memory>

class Ui_subPlayback;

// The small jump panel: an hour or a day forward or back, and to the start or end of the
// recording. Like the playback panel it only reports the clicked button's bit through
// stateChanged; it folds its column of six buttons into two columns of three when it is short.
class ORBSTYLE_EXPORT OrbSubPlayback : public QWidget
{
    Q_OBJECT

public:
    enum Button
    {
        Next = 1,
        Forward = 2,
        Last = 4,
        First = 8,
        Backward = 16,
        Previous = 32
    };
    Q_ENUM(Button)

    explicit OrbSubPlayback(QWidget* parent = nullptr);
    ~OrbSubPlayback() override;

    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void stateChanged(int button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void slot_buttonClicked();

private:
    std::unique_ptr<Ui_subPlayback> m_ui;
    // Whether the six buttons stand in one column; each panel folds on its own height.
    bool m_oneColumn = true;
};
