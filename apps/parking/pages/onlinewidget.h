#pragma once

#include "apps/parking/link/threadrun.h"
#include "apps/parking/models/passindexwriter.h"
#include "apps/parking/records/scan.h"

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class OnlineClient;
class ProportionalSclaleWidget;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class ScanModel;
class VideoClient;
namespace Ui {
class OnLineWidgetClass;
}

// The on-line page: passes of two recorders live, each device with its link and snapshot
// threads, its camera picture and its buttons; one shared table with the selected pass in detail.
class OnLineWidget : public QWidget
{
    Q_OBJECT
public:
    using Worker = ThreadRun<OnLineWidget, QString, QString>;

    explicit OnLineWidget(QWidget* parent = nullptr);
    ~OnLineWidget() override;

    void updateTitle();
    // The title as it would be set now.
    QString titleText() const;

    // For the program's tests and the main window.
    ScanModel* model() const { return mModel; }
    QTableView* table() const { return tableViewOnLine; }
    ProportionalSclaleWidget* detailView() const { return mDetail; }
    ProportionalSclaleWidget* deviceView(int device) const { return mDeviceViews[device]; }
    OnlineClient* link(int device) const { return mLinks[device]; }
    VideoClient* snapshots(int device) const { return mVideos[device]; }
    bool isBusy() const;
    bool isStale(int device) const { return mStale[device]; }

public slots:
    void selectDevice(const QString& address);
    void selectDevice();
    void showRecord(const QModelIndex& index);
    void clearTempData();
    void clearTable();
    void savePhoto();
    QString createPhotoDirs(const QString& folder);
    QString copyPhotos(const QString& folder);
    void saveTableToFile();
    QString saveTableToDatFile(QString fileName);
    QString saveTableToCSVFile(QString fileName);
    void disconnectFromDevice();
    void insertRecord(const Scan& record);
    void menuRequested(const QPoint& pos);
    void addToSuffered();
    void threadFinished();
    void openBarrier();

protected:
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Held
    {
        Scan pass;
        QString deviceId;
    };

    void buildForm();
    int deviceOfSender(QPushButton* const buttons[2]) const;
    void onPass(const class OnLineEvent& event);
    void onPipe(const class PipeEvent& event);
    void onVideo(const class VideoEvent& event);
    void appendPass(const Scan& pass, const QString* deviceId);
    // The table file and its index: the temporary folder keeps them while the table exists.
    QStringList liveFiles() const;

    std::unique_ptr<Ui::OnLineWidgetClass> ui;
    // The form's widgets the page works with, by device where there are two.
    QStackedWidget* mStack = nullptr;
    QWidget* basePage = nullptr;
    QWidget* busyPage = nullptr;
    QPushButton* buttonSelectDevice[2] = {nullptr, nullptr};
    QPushButton* buttonDisconnect[2] = {nullptr, nullptr};
    QPushButton* buttonOpenBarrier[2] = {nullptr, nullptr};
    QPushButton* buttonNewTable = nullptr;
    QPushButton* buttonSave = nullptr;
    QPushButton* buttonSavePhoto = nullptr;
    QPushButton* buttomNetworkSetup = nullptr;
    QTableView* tableViewOnLine = nullptr;
    QLabel* labelPhoto = nullptr;
    QLabel* labelDevicePhoto[2] = {nullptr, nullptr};

    ScanModel* mModel = nullptr;
    QMenu* mMenu = nullptr;
    QAction* mAddAction = nullptr;
    ProportionalSclaleWidget* mDetail = nullptr;
    ProportionalSclaleWidget* mDeviceViews[2] = {nullptr, nullptr};
    OnlineClient* mLinks[2] = {nullptr, nullptr};
    VideoClient* mVideos[2] = {nullptr, nullptr};
    PassIndexWriter mIndexWriter;
    Worker* mWorker = nullptr;
    // Passes that arrive while a save reads the table wait here and are listed after it.
    std::vector<Held> mHeld;
    bool mStale[2] = {false, false};
};
