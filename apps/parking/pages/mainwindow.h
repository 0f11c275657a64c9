#pragma once

#include <QMainWindow>
#include <QString>

class ArchiveWidget;
class OnLiner;
class OnLineWidget;
class OrbTabPanelButton;
class QStackedWidget;
class SufferedNumbersWidget;

// The parking client's main window: the four pages on a stack, moved between by the tab buttons
// of the frame window's title bar, by Alt+1..3 and by the command line.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum Page
    {
        ArchivePage = 0,
        SufferedPage = 1,
        OnLinePage = 2,
        OnLinerPage = 3,
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setPage(int page, const QString& address);

    ArchiveWidget* archive() const { return mArchive; }
    SufferedNumbersWidget* suffered() const { return mSuffered; }
    OnLineWidget* onLine() const { return mOnLine; }
    OnLiner* onLiner() const { return mOnLiner; }
    QStackedWidget* stack() const { return mStack; }
    // The tab buttons, when the main window lies in a frame window.
    OrbTabPanelButton* tabButton(int page) const;

public slots:
    void showArchive();
    void showSuffered();
    void showOnLine();
    void showOnLiner();
    void showNext();
    void showPrevious();

protected:
    void customEvent(QEvent* event) override;

private:
    void checkOnly(int page);

    QStackedWidget* mStack;
    ArchiveWidget* mArchive;
    SufferedNumbersWidget* mSuffered;
    OnLineWidget* mOnLine;
    OnLiner* mOnLiner;
    OrbTabPanelButton* mButtons[3] = {nullptr, nullptr, nullptr};
};
