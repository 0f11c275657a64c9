/*
 * Declares the archive page as a widget whose longer file and network jobs can run on a worker
 * thread. Those jobs share one shape, a QString in and a QString out, so that startWorker() can
 * take them as a member pointer together with the argument. A job that has a table ready calls
 * handOver(), which holds the worker until the GUI thread shows the file, so the GUI thread has to
 * keep handling events meanwhile. Between ScanModel and the table view lies a sort and filter
 * proxy, so a row picked in the view must be mapped back before the model is asked for it.
 */
#pragma once

#include "apps/parking/link/threadrun.h"
#include "apps/parking/pages/tablehandover.h"

#include <QDateTime>
#include <QModelIndex>
#include <QMutex>
#include <QString>
#include <QWidget>

#include <memory>

// Forward declarations are enough here because the class only holds and returns pointers to these
// types; a file that calls into one of them includes its header itself.
class ArchiveIntervalDialog;
class OrbProgressPie;
class ProportionalSclaleWidget;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QRegularExpressionValidator;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class ScanModel;
namespace Ui {
class ArchiveWidgetClass;
}

// The archive page: one pass table, sortable and filterable, with the selected pass's details
// and photo; loads a recorder's archive by interval, loads and saves dumps and text.
class ArchiveWidget : public QWidget
{
    Q_OBJECT
public:
    using Worker = ThreadRun<ArchiveWidget, QString, QString>;

    explicit ArchiveWidget(QWidget* parent = nullptr);
    // Has to be defined in the source file, where Ui::ArchiveWidgetClass is a complete type; the
    // unique_ptr below could not delete it from here.
    ~ArchiveWidget() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void clearArchiveTemp();
    QString titleText() const;
    void updateTitle();

    // These hand out the page's own pointers without giving up ownership, so a caller must not
    // delete what it gets.
    ScanModel* model() const { return model_; }
    QSortFilterProxyModel* proxy() const { return proxyModel; }
    QTableView* table() const { return tableViewEnter; }
    ProportionalSclaleWidget* photo() const { return photoView; }
    ArchiveIntervalDialog* interval() const { return intervalDialog; }
    OrbProgressPie* progress() const { return progressPie; }
    bool isBusy() const;
    QString source() const;

signals:
    void setTableThreaded(QString fileName);

public slots:
    // Overloaded with the form without arguments, so a connect by member pointer has to choose one
    // with qOverload.
    void loadTableFromNet(const QString& address);
    void loadTableFromNet();
    void showRecord(const QModelIndex& index);
    void setTable(const QString& fileName);
    void clearTable();
    void savePhoto();
    QString createPhotoDirs(const QString& path, const QString& prefix);
    QString createPhotoDirs(const QString& path);
    QString copyPhotos(QString dirName);
    void newTable();
    void saveTableToFile();
    QString saveTableToDatFile(QString fileName);
    QString saveTableToCSVFile(QString fileName);
    void loadTableFromFile();
    QString loadTableFromDatFile(QString fileName);
    QString loadTableFromCSVFile(QString fileName);
    QString getTableFromNetwork(QString address);
    void menuRequested(const QPoint& pos);
    void addToSuffered();
    void finishThread();
    void threadFinished();
    void modelDataChanged();
    void enableFilter(int state);
    void setFilter();

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    // The pointer type takes its QString by value, so getTableFromNetwork() or copyPhotos() fits
    // it, while createPhotoDirs(), with its const reference, does not.
    void startWorker(QString (ArchiveWidget::*function)(QString), const QString& argument, QObject* parent);
    // Worker side of the table hand-over: returns once the GUI thread shows the file.
    void handOver(const QString& fileName);
    bool stopped();
    void post(int percent);
    void setSource(const QString& name);
    // Takes an index of the view, not of the model: once the proxy sorts or filters, the view's
    // row 0 may be row 7 of the model.
    int modelRow(const QModelIndex& viewIndex) const;
    void fitProgress();

    std::unique_ptr<Ui::ArchiveWidgetClass> ui;
    // The form's widgets the page works with.
    QStackedWidget* stackedWidget = nullptr;
    QWidget* basePage = nullptr;
    QWidget* busyPage = nullptr;
    QPushButton* buttonSavePhoto = nullptr;
    QPushButton* buttonNewTable = nullptr;
    QPushButton* buttonLoadFromNetwork = nullptr;
    QPushButton* buttonLoad = nullptr;
    QPushButton* buttonSave = nullptr;
    QLabel* labelPhoto = nullptr;
    QTableView* tableViewEnter = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QCheckBox* checkBoxFilter = nullptr;
    QLineEdit* lineEditFilter = nullptr;
    QRadioButton* radioButtonFull = nullptr;
    QRadioButton* radioButtonNotRegionalSymbols = nullptr;
    QRadioButton* radioButtonNotRegionalNumbers = nullptr;
    QPushButton* cancelProgress = nullptr;

    ProportionalSclaleWidget* photoView = nullptr;
    ScanModel* model_ = nullptr;
    QSortFilterProxyModel* proxyModel = nullptr;
    QRegularExpressionValidator* numberValidator = nullptr;
    QAction* addToSufferedAction = nullptr;
    QMenu* contextMenu = nullptr;
    bool stopRequested = false;
    // Mutable so that const members can lock it too.
    mutable QMutex stateLock;
    TableHandOver mHandOver;
    QString sourceName;
    OrbProgressPie* progressPie = nullptr;
    ArchiveIntervalDialog* intervalDialog = nullptr;
    // Both start as null date-times, for which isValid() is false until an interval is set.
    QDateTime beginTime;
    QDateTime endTime;
    bool loadPhotos = true;
    bool allArchive = true;
    Worker* mWorker = nullptr;
};
