#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class TFlashWrRXCont;
class TRXProgAppForm;
struct CommandInquiry;

// The maintenance menu "コマンド": single boot-mode commands for an R/W in program mode, each
// logged through the window's log rule (OK and decoded lines unforced, NG forced).
class CommandMenu : public QObject {
    Q_OBJECT
  public:
    // Fills `menu`; the object lives as long as the menu.
    CommandMenu(TRXProgAppForm* form, QMenu* menu);

    void MnBitRateClick();
    void MnDeviceSelectClick();
    void MnSelectClockModeClick();
    void MnSelectBitRateClick();
    void MnEraseStatusSetClick();
    void MnRX210_IDCheckClick();  // also "ＩＤチェック"
    void MnSelUserBootAreaClick();
    void MnSelUSerAreaClick();
    void MnWrite256BytesClick();
    void MnSelEraseClick();
    void MnBlockEraseClick();
    void MnMemReadClick();
    void MnUserBootBlankCheckClick();
    void MnUserAreaBlankCheckClick();
    void MnReadLockBitStatusClick();
    void MnProgLockBitClick();
    void MnEnLockBitClick();
    void MnDisaLockBitClick();
    void MnReadStsClick();
    void MnVer1Click();
    void MnEraseClick();
    void MnClrStsClick();
    void MnSetProgModeClick();
    void MnSetReStartClick();
    void MnCRC1Click();
    void MnCmdCheckClick();

    QAction* MnBitRate;
    QMenu* MnInquiry;
    QAction* MnSupportDevice;
    QAction* MnDeviceSelect;
    QAction* MnClockInfo;
    QAction* MnSelectClockMode;
    QAction* MnTeibaiInfo;
    QAction* MnGetClockInfo;
    QAction* MnBootAreaInfo;
    QAction* MnUserAreaInfo;
    QAction* MnEraseBlockInfo;
    QAction* MnWriteSizeinfo;
    QAction* MnDataAreaChk;
    QAction* MnDataAreaInfo;
    QAction* MnSelectBitRate;
    QAction* MnEraseStatusSet;
    QAction* MnBootProgInfo;
    QAction* MnRX210_IDCheck;
    QMenu* MnProgErase;
    QAction* MnSelUserBootArea;
    QAction* MnSelUSerArea;
    QAction* MnWrite256Bytes;
    QAction* MnSelErase;
    QAction* MnBlockErase;
    QAction* MnMemRead;
    QAction* MnUserBootSumCheck;
    QAction* MnUserAreaSumCheck;
    QAction* MnDataSumCheck;
    QAction* MnUserBootBlankCheck;
    QAction* MnUserAreaBlankCheck;
    QAction* MnReadLockBitStatus;
    QAction* MnProgLockBit;
    QAction* MnEnLockBit;
    QAction* MnDisaLockBit;
    QAction* MnReadSts;
    QAction* MnVer1;
    QAction* MnErase;
    QAction* MnClrSts;
    QAction* MnIDCheck;
    QAction* MnSetProgMode;
    QAction* MnSetReStart;
    QAction* MnCRC1;
    QAction* MnCmdCheck;

  private:
    // One command whose answer only says yes or no.
    void Command(const QString& label, const std::function<int(TFlashWrRXCont&)>& send);
    // One inquiry whose answer is decoded into lines after the OK line.
    void Ask(const CommandInquiry& item);
    void LogResult(int ok, const QString& label, const QStringList& lines = {});

    TRXProgAppForm* m_form;
};

// Fills the hidden maintenance menu "コマンド" with the boot-mode test commands.
CommandMenu* BuildCommandMenu(TRXProgAppForm* form, QMenu* menu);
