#pragma once

#include <QDialog>

class NumEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TRadioGroup;

// "環境設定": the microcontroller settings, the reset wait and the log switches. The dialog only
// holds the controls; the main window loads them, runs it and stores the result.
class TConfigDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TConfigDlg(QWidget* owner);

    // CPUType <-> CBSelCPU item: 6 "RX630", 7 "RX63T", anything else "RX231" (no item: 5).
    static int CpuItemOf(int cpuType);
    static int CpuTypeOf(int item);

    // The list item the combo box's text selects: typed text counts when it matches an item
    // (letter case aside); -1 when it matches none.
    static int ItemIndex(const QComboBox* box);

    void CBSelCPUChange();  // does nothing
    // A bit rate the device server has no speed for is refused: OK stays disabled and a note in
    // red names the speeds it has.
    void EdSpeedChange();
    bool SpeedAccepted() const;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QTabWidget* PageControl1;

    // "マイコン設定"
    QWidget* TabSheet1;
    QLabel* LbSelCPU;
    QComboBox* CBSelCPU;
    QLabel* LbRomSize;
    QComboBox* CBRomSize;
    QLabel* LbFreq;
    NumEdit* EdFreq;
    QLabel* LbFreqUnit;
    QLabel* LbTeibai1;
    NumEdit* EdTeibai1;
    QLabel* LbTeibai2;
    NumEdit* EdTeibai2;
    QLabel* LbSpeed;
    NumEdit* EdSpeed;
    QLabel* LbSpeedNote;
    QLabel* LbResTime;
    NumEdit* EdResTime;

    // "プログラム設定"
    QWidget* TabSheet2;
    TRadioGroup* RGProgSpeed;
    QGroupBox* GBDebug;
    QCheckBox* CBDispDebugInfo;
    QCheckBox* CBDispTxInfo;
    QCheckBox* CBDispRecInfo;
    QGroupBox* GBUserBoot;
    QCheckBox* CBInit;
    QCheckBox* CBInitScanMode;

    static const QStringList kCpuItems;
    static const QStringList kRomSizeItems;
    static const QStringList kProgSpeedItems;
};
