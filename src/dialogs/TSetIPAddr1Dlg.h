#pragma once

#include <QDialog>
#include <QList>

#include "Types.h"
#include "controller/ConnectStep.h"

class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TRadioGroup;

// "ＰＣ側のＴＣＰ／ＩＰの設定": asks where the device server is. Lists the PC's IPv4 addresses,
// proposes a destination in the network of one of them and lets the user change its host part
// and the port. The working record TCPIPPara is the result after OK.
class TSetIPAddr1Dlg : public QDialog {
    Q_OBJECT
  public:
    // `reWriteFlag` is the controller's re-write flag, which the re-write button changes;
    // `addressTable` is the PC's address table (the system's unless a test hands one in).
    TSetIPAddr1Dlg(QWidget* owner, int sPortNum, int ipMode, int cPortNum, const QString& ipAddr,
                   int& reWriteFlag, const QList<Ipv4Adapter>& addressTable = Platform::Ipv4Adapters());

    // The controller's connect step before the dialog is shown: client mode only, port 10777,
    // and the usual host number and port for a 10.x or 192.x destination.
    void ApplyConnectStep();

    // Rules and handlers, public so that the owner and tests can drive them.
    void RGIPModeClick();
    void StringGrid1Click(int row);  // row 1.. (row 0 is the header)
    void StringGrid1DrawCell(QPainter* painter, const QRect& rect, int row, const QString& text) const;
    void OKBtnClick();
    void BtNetworkClick();
    void MnBtErrClick();
    void FormCloseQuery();

    tagTCPIPPara TCPIPPara;       // the working record
    QList<Ipv4Adapter> Adapters;  // in table order, 127.0.0.1 left out
    int SelectedRow = 0;          // highlighted grid row, 0 for none

    TRadioGroup* RGIPMode;
    QGroupBox* GroupBox1;
    QLabel* Label5;
    QSpinBox* Ed_CIP1;
    QSpinBox* Ed_CIP2;
    QSpinBox* Ed_CIP3;
    QSpinBox* Ed_CIP4;
    QLabel* Label1;
    QSpinBox* Ed_CPortNum;
    QLabel* Label9;
    QSpinBox* Ed_SPortNum;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label10;
    QTableWidget* StringGrid1;
    QPushButton* BtNetwork;
    QPushButton* MnBtErr;
    TRadioGroup* RGRSSpeed;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    QSpinBox* OctetEdit(int i) const;  // Ed_CIP1 .. Ed_CIP4 for 0 .. 3

    void done(int result) override;

  private:
    void BuildControls();
    void FillGrid();
    void ShowOctets(const std::array<int, 4>& octets, const std::array<bool, 4>& fixed);

    int& m_reWriteFlag;
};
