// The settings dialog behind "環境設定...": loads the current settings into it and, on OK, stores
// them back and hands them to the controller.

#include <QCheckBox>
#include <QComboBox>

#include "TRXProgAppForm.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/NumEdit.h"
#include "dialogs/TConfigDlg.h"
#include "dialogs/TRadioGroup.h"

namespace {
int Checked(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}
}  // namespace

void TRXProgAppForm::MnSetConfigClick() {
    TConfigDlg dlg(this);
    dlg.RGProgSpeed->SetItemIndex(MCUPara.ProgSpeed);
    dlg.CBDispDebugInfo->setChecked(DispDebugInfo != 0);
    dlg.CBDispTxInfo->setChecked(DispTxInfo != 0);
    dlg.CBDispRecInfo->setChecked(DispRecInfo != 0);
    dlg.EdFreq->setValue(double(MCUPara.Freq));
    dlg.EdTeibai1->setValue(MCUPara.Teibai1);
    dlg.EdTeibai2->setValue(MCUPara.Teibai2);
    dlg.EdSpeed->setValue(MCUPara.Speed);
    dlg.EdResTime->setValue(ResetWait);
    dlg.CBInit->setChecked(InitUserBoot != 0);
    dlg.CBInitScanMode->setChecked(InitScanMode != 0);
    dlg.CBSelCPU->setCurrentIndex(TConfigDlg::CpuItemOf(MCUPara.CPUType));
    dlg.CBRomSize->setCurrentIndex(MCUPara.RomSize);

    if (dlg.exec() != QDialog::Accepted)
        return;

    MCUPara.ProgSpeed = dlg.RGProgSpeed->ItemIndex();
    DispDebugInfo = Checked(dlg.CBDispDebugInfo);
    DispTxInfo = Checked(dlg.CBDispTxInfo);
    DispRecInfo = Checked(dlg.CBDispRecInfo);
    if (m_controller) {
        // At once, so the controller's log follows the new switches like the window's.
        m_controller->DispDebugInfo = DispDebugInfo;
        m_controller->DispTxInfo = DispTxInfo;
        m_controller->DispRecInfo = DispRecInfo;
    }
    MCUPara.Freq = float(dlg.EdFreq->value());
    // Truncated toward zero; a ratio keeps its low byte.
    MCUPara.Teibai1 = quint8(int(dlg.EdTeibai1->value()) & 0xFF);
    MCUPara.Teibai2 = quint8(int(dlg.EdTeibai2->value()) & 0xFF);
    MCUPara.Speed = int(dlg.EdSpeed->value());
    ResetWait = int(dlg.EdResTime->value());
    InitUserBoot = Checked(dlg.CBInit);
    InitScanMode = Checked(dlg.CBInitScanMode);
    MCUPara.CPUType = TConfigDlg::CpuTypeOf(TConfigDlg::ItemIndex(dlg.CBSelCPU));
    MCUPara.RomSize = TConfigDlg::ItemIndex(dlg.CBRomSize);
    if (m_controller) {
        m_controller->MCUPara = MCUPara;
        m_controller->SetTarget(MCUPara.CPUType, MCUPara.RomSize);
    }
}
