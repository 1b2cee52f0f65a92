#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

#include "FleetModel.h"
#include "rollout/RolloutPolicy.h"
#include "xport/ConfigurationPortGuard.h"

class DeviceScanner;
class FleetLogDialog;
class FleetRun;
struct FoundServer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class UpdateJournal;

// The window "一括アップデート": many R/Ws, a row each, checked and updated by one policy. Rows come
// from a scan, a hosts file or an earlier report's failures. Every R/W's work runs on a worker
// thread; the table follows them through the model's steady refresh, so the window never waits
// on a device.
class FleetWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `journal`: the record every update writes (the main window's, when opened from there).
    explicit FleetWindow(UpdateJournal& journal, QWidget* parent = nullptr);
    ~FleetWindow() override;

    static const QString kCaption;

    FleetModel& Model() { return m_model; }
    bool Running() const;
    bool Scanning() const;
    // A close was asked for while R/Ws ran: the window closes when they have ended.
    bool ClosePending() const { return m_closeWhenDone; }

    // The rows of a hosts file (one address or address:port a line); false with a box when it
    // cannot be read.
    bool LoadHostsFile(const QString& path);
    // The R/Ws of an earlier report that did not end OK or SKIP.
    bool LoadRetryReport(const QString& path);
    // Asks every address of the ranges typed in EdRange for a device server (read-only) and adds a
    // row for each that answers; false with a box when the ranges are no ranges.
    bool StartScan();
    // The image the next update writes: a .hex/.mot file over the built-in one; empty: built-in.
    bool LoadImage(const QString& path);
    // From now on every ended R/W's row goes into this CSV file as well (the header first).
    bool SaveReport(const QString& path);

    // The commands, as their buttons run them.
    void BtCheckClick();
    void BtUpdateClick();
    void BtStopClick();
    void BtReportClick();
    void BtHostsClick();
    void BtRetryClick();
    void BtImageClick();
    void BtScanClick();
    // The log and history of a row; a row cut off mid-update offers the re-write there.
    FleetLogDialog* ShowRowLog(int row);
    // Runs `row` alone again as a re-write of its cut-off update.
    void Rewrite(int row);

    // Asks instead of the file dialogs (tests, benchmarks): returns the chosen path, empty: cancel.
    std::function<QString(const QString& caption)> FileQuestion;
    // Shortened pauses for tests (VQ7_TEST_PAUSE_MS); -1 the program's own.
    int TestPauseMs = -1;

    // Components.
    QLabel* STImage;
    QPushButton* BtImage;
    QPushButton* BtBuiltIn;
    QLineEdit* EdRange;
    QPushButton* BtScan;
    QProgressBar* PBScan;
    QPushButton* BtHosts;
    QPushButton* BtRetry;
    QSpinBox* EdScanPort;
    QSpinBox* EdParallel;
    QSpinBox* EdCanary;
    QSpinBox* EdMaxFailures;
    QLineEdit* EdExpect;
    QCheckBox* CBForce;
    QTableView* Table;
    QPushButton* BtCheck;
    QPushButton* BtUpdate;
    QPushButton* BtStop;
    QPushButton* BtReport;
    QLabel* STSummary;

  signals:
    // A run (check or update) ended: every started R/W has its row.
    void RunFinished();
    // A scan ended, with this many device servers found.
    void ScanFinished(int found);
    // The window has closed (nothing runs any more).
    void Closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildWindow();
    // This copy of the tool holds the device servers' configuration port while it may change
    // speeds; false with a box naming the other copy that holds it.
    bool TakePortGuard();
    // The image now loaded may retry the R/Ws of the report `path`: it is the report's, or the user
    // says to go on with it (asked once per image).
    bool RetryImageAccepted(const QString& path);
    void ServerFound(const FoundServer& server);
    void ScanEnded(bool cancelled);
    QString AskFile(const QString& caption, const QString& filter, bool save);
    RolloutPolicy Policy() const;
    // Starts the selected rows (`rows` empty) or the given ones; false when nothing started.
    bool StartRun(bool update, QList<int> rows = {});
    void RunEnded();
    void UpdateCommands();
    void UpdateSummary();
    void ShowImage();

    UpdateJournal& m_journal;
    FleetModel m_model;
    std::unique_ptr<FleetRun> m_run;
    std::unique_ptr<DeviceScanner> m_scanner;
    ConfigurationPortGuard m_guard;
    QByteArray m_image;  // empty: the built-in image
    QString m_imageName;
    quint16 m_imageCrc = 0;
    QString m_reportPath;
    QString m_retryPath;         // the report the rows to retry came from; empty: none
    QString m_retryImageSha256;  // the image the user let retry them
    bool m_closeWhenDone = false;
};
