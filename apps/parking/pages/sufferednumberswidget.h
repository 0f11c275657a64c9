#pragma once

#include "apps/parking/link/threadrun.h"
#include "apps/parking/pages/tablehandover.h"
#include "apps/parking/records/access.h"

#include <QModelIndex>
#include <QMutex>
#include <QString>
#include <QWidget>

#include <memory>

class AccessModel;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QRegularExpressionValidator;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class QTextEdit;
class QTimeEdit;
namespace Ui {
class SufferedNumbersWidgetClass;
}

// The access-list page: the numbers a recorder lets through, edited in a local table that is
// loaded and saved as files and fetched from and sent to a recorder.
class SufferedNumbersWidget : public QWidget
{
    Q_OBJECT
public:
    using Worker = ThreadRun<SufferedNumbersWidget, QString, QString>;

    explicit SufferedNumbersWidget(QWidget* parent = nullptr);
    ~SufferedNumbersWidget() override;

    QString titleText() const;
    void updateTitle();
    AccessModel* model() const { return mModel; }
    QSortFilterProxyModel* proxy() const { return mProxy; }
    QTableView* table() const { return tableViewSuffered; }
    bool isBusy() const;
    // A worker runs (the start-up load runs without the busy page).
    bool isWorking() const { return mWorker != nullptr; }
    QString source() const;
    // Runs the reload command: one byte on the parking port, nothing reported.
    static void reloadKarnPassbase(const QString& address);

signals:
    void setTableThreaded(QString fileName);

public slots:
    void setTable(const QString& fileName);
    void clearTable(bool remove);
    void clearTable();
    void loadTableFromFile();
    QString loadTableFromDatFile(QString fileName);
    QString loadTableFromCSVFile(QString fileName);
    void saveTableToFile();
    QString saveTableToDatFile(QString fileName);
    QString saveTableToCSVFile(QString fileName);
    void showRecord(const QModelIndex& index);
    void newRecord();
    void applyRecord();
    void deleteRecord();
    void setFilter();
    void enableFilter(int state);
    void menuRequested(const QPoint& pos);
    void saveThreadFinished();
    void loadThreadFinished();
    int addRecord(const Access& record);

    void loadTableFromNet(const QString& address);
    void loadTableFromNet();
    QString getTableFromNetwork(QString address);
    void saveTableToNet();
    QString putTableToNetwork(QString address);
    void appendToKarn();
    QString appendRecordToKarn(QString address);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void startWorker(QString (SufferedNumbersWidget::*function)(QString), const QString& argument,
                     QObject* parent, bool load);
    void handOver(const QString& fileName);
    void setSource(const QString& name);
    QString chooseRecorder();
    // Ends a worker; false when the sender is none of the page's workers.
    bool endWorker();
    void releaseHeld();

    std::unique_ptr<Ui::SufferedNumbersWidgetClass> ui;
    // The form's widgets the page works with.
    QStackedWidget* stackedWidget = nullptr;
    QWidget* basePage = nullptr;
    QWidget* busyPage = nullptr;
    QPushButton* buttonNewTable = nullptr;
    QPushButton* buttonLoadFromNetwork = nullptr;
    QPushButton* buttonSaveToNetwork = nullptr;
    QPushButton* buttonLoad = nullptr;
    QPushButton* buttonSave = nullptr;
    QTableView* tableViewSuffered = nullptr;
    QGroupBox* groupBox = nullptr;
    QLineEdit* lineEditId = nullptr;
    QLineEdit* lineEditNumber = nullptr;
    QGroupBox* permissionGroupBox = nullptr;
    QCheckBox* fromDateCheckBox = nullptr;
    QDateEdit* dateEditFrom = nullptr;
    QDateEdit* dateEditTill = nullptr;
    QCheckBox* fromTimeCheckBox = nullptr;
    QTimeEdit* timeEditFrom = nullptr;
    QTimeEdit* timeEditTill = nullptr;
    QLineEdit* lineEditKey = nullptr;
    QComboBox* colorComboBox = nullptr;
    QTextEdit* textEditComment = nullptr;
    QPushButton* buttonNew = nullptr;
    QPushButton* buttonDelete = nullptr;
    QPushButton* buttonApply = nullptr;
    QGroupBox* groupBox_3 = nullptr;
    QCheckBox* checkBoxFilter = nullptr;
    QLineEdit* lineEditFilter = nullptr;
    QRadioButton* radioButtonFull = nullptr;
    QRadioButton* radioButtonNotRegionalSymbols = nullptr;
    QRadioButton* radioButtonNotRegionalNumbers = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QComboBox* comboBoxGuideline = nullptr;

    AccessModel* mModel = nullptr;
    QSortFilterProxyModel* mProxy = nullptr;
    QRegularExpressionValidator* mFilterValidator = nullptr;
    QRegularExpressionValidator* mNumberValidator = nullptr;
    QMenu* mMenu = nullptr;
    QAction* mAppendAction = nullptr;
    QString sourceName;
    mutable QMutex nameLock;
    TableHandOver mHandOver;
    Worker* mWorker = nullptr;
    // Taken on the GUI thread when an upload or append starts.
    QString mUploadFile;
    Access mAppendRecord;
    // Records handed over while a worker may rewrite the table wait here.
    QList<Access> mHeld;
    QString mPendingDownload;
};
