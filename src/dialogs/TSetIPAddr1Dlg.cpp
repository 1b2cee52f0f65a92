/*
 * Builds the TCP/IP settings dialog around the working record TCPIPPara. The constructor copies
 * the given settings into the record and lists the adapters in the grid. It then shows the
 * destination that ProposeDestination suggests, disabling the octets marked fixed. Clicking an
 * adapter row highlights it and loads its address the same way. OK writes the mode, ports and
 * octets back into TCPIPPara; Cancel leaves the record as constructed. Either way of closing
 * clears Adapters.
 */
#include "TSetIPAddr1Dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "TConfErrDlg.h"
#include "TRadioGroup.h"
#include "UiLook.h"

namespace {

const QString kCaption = QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定");
const QString kCaptionReWrite = QStringLiteral("ＰＣ側のＴＣＰ／ＩＰの設定（再書込みモード）");
constexpr int kGridDataRows = 4;
constexpr int kGridRowHeight = 24;
constexpr int kPortMax = 64000;

// Paints the grid's data cells through the dialog, which knows the highlighted row.
class GridCellPainter : public QStyledItemDelegate {
  public:
    // The delegate starts without a parent. BuildControls parents it to the grid afterwards,
    // because a view does not delete its delegate.
    explicit GridCellPainter(const TSetIPAddr1Dlg* dlg) : QStyledItemDelegate(nullptr), m_dlg(dlg) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Model rows start at 0 below the header, while SelectedRow counts the header as row 0. So
        // the first adapter is model row 0 and is painted as row 1.
        m_dlg->StringGrid1DrawCell(painter, option.rect, index.row() + 1, index.data().toString());
    }

  private:
    const TSetIPAddr1Dlg* m_dlg;
};

QSpinBox* NumberEdit(QWidget* parent, int max, const QRect& geometry) {
    auto* e = new QSpinBox(parent);
    e->setRange(0, max);
    e->setGeometry(geometry);
    return e;
}

QLabel* TextLabel(const QString& text, QWidget* parent, int x, int y, int w = 120) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    return l;
}

}  // namespace

TSetIPAddr1Dlg::TSetIPAddr1Dlg(QWidget* owner, int sPortNum, int ipMode, int cPortNum, const QString& ipAddr,
                               int& reWriteFlag, const QList<Ipv4Adapter>& addressTable)
    : QDialog(owner), m_reWriteFlag(reWriteFlag) {
    BuildControls();

    TCPIPPara.SPortNum = sPortNum;
    TCPIPPara.IPMode = ipMode;
    TCPIPPara.CPortNum = cPortNum;
    TCPIPPara.IPAddr = ipAddr;

    Adapters = ListedAdapters(addressTable);
    FillGrid();

    const DestinationProposal p = ProposeDestination(Adapters, TCPIPPara.IPAddr);
    // The next two lines come after the mode rule, so they only fill the port boxes whose enabled
    // state it has already set.
    RGIPMode->SetItemIndex(TCPIPPara.IPMode);  // runs the mode rule
    Ed_SPortNum->setValue(TCPIPPara.SPortNum);
    Ed_CPortNum->setValue(TCPIPPara.CPortNum);
    // The proposal's adapter index is 0-based. A value of -1 would give 0, which highlights no
    // row.
    SelectedRow = p.adapter + 1;
    ShowOctets(p.octets, p.fixed);
    // The delegate reads SelectedRow only at paint time, so the grid must be repainted after it
    // changes.
    StringGrid1->viewport()->update();
}

void TSetIPAddr1Dlg::BuildControls() {
    setWindowTitle(kCaption);
    setFont(GothicFont(12));

    RGIPMode = new TRadioGroup(QStringLiteral("TCP/IP動作モード（PC側）"),
                               {QStringLiteral("クライアント"), QStringLiteral("サーバー")}, 2, this);
    RGIPMode->setGeometry(8, 6, 440, 44);
    connect(RGIPMode, &TRadioGroup::Clicked, this, &TSetIPAddr1Dlg::RGIPModeClick);

    GroupBox1 = new QGroupBox(QStringLiteral("接続先"), this);
    GroupBox1->setGeometry(8, 56, 440, 134);
    Label5 = TextLabel(QStringLiteral("IPアドレス"), GroupBox1, 12, 20);
    // Pointers to the four members let one loop create and assign them. Boxes are 50 wide on a 60
    // step: octet 0 at x=12, octet 3 at x=192. Each colon sits at x-8, inside the 10-pixel gap
    // before its box.
    QSpinBox** octets[4] = {&Ed_CIP1, &Ed_CIP2, &Ed_CIP3, &Ed_CIP4};
    for (int i = 0; i < 4; ++i) {
        const int x = 12 + i * 60;
        *octets[i] = NumberEdit(GroupBox1, 255, QRect(x, 40, 50, 24));
        if (i > 0) {
            auto* colon = TextLabel(QStringLiteral(":"), GroupBox1, x - 8, 43, 6);
            colon->setAlignment(Qt::AlignCenter);
        }
    }
    Label1 = TextLabel(QStringLiteral("ポート番号"), GroupBox1, 268, 20, 76);
    Ed_CPortNum = NumberEdit(GroupBox1, kPortMax, QRect(268, 40, 72, 24));
    Label9 = TextLabel(QStringLiteral("ポート番号"), GroupBox1, 354, 20, 76);
    Ed_SPortNum = NumberEdit(GroupBox1, kPortMax, QRect(354, 40, 72, 24));
    Label2 = TextLabel(QStringLiteral("Default1:  10.0.0.170(10777)"), GroupBox1, 12, 74, 300);
    Label3 = TextLabel(QStringLiteral("Default2:  192.168.0.1(9004)"), GroupBox1, 12, 100, 300);
    for (QLabel* l : {Label2, Label3}) {
        l->setFont(GothicFont(16));
        // TextLabel makes labels 18 high, which is too short for the 16-pixel font.
        l->setFixedHeight(22);
    }

    Label10 = TextLabel(QStringLiteral("ＰＣのTCP/IPの設定"), this, 8, 198, 200);
    StringGrid1 = new QTableWidget(kGridDataRows, 2, this);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("NET MASK")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    StringGrid1->horizontalHeader()->setFixedHeight(kGridRowHeight);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid1->setColumnWidth(0, 225);
    StringGrid1->setColumnWidth(1, 175);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every data cell is painted by StringGrid1DrawCell, so no default selection or focus drawing
    // appears.
    StringGrid1->setItemDelegate(new GridCellPainter(this));
    StringGrid1->itemDelegate()->setParent(StringGrid1);
    // The height is 24 × (4 + 1) + 2 = 122: the header, four data rows and the frame.
    StringGrid1->setGeometry(8, 218, 402 + 2, kGridRowHeight * (kGridDataRows + 1) + 2);
    connect(StringGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int) { StringGrid1Click(row + 1); });

    BtNetwork = new QPushButton(QStringLiteral("ネットワーク接続..."), this);
    BtNetwork->setGeometry(8, 354, 132, 28);
    connect(BtNetwork, &QPushButton::clicked, this, &TSetIPAddr1Dlg::BtNetworkClick);
    MnBtErr = new QPushButton(QStringLiteral("再書込み設定..."), this);
    MnBtErr->setGeometry(146, 354, 118, 28);
    connect(MnBtErr, &QPushButton::clicked, this, &TSetIPAddr1Dlg::MnBtErrClick);

    // Kept from the serial-link days: hidden, and its choice is stored nowhere.
    RGRSSpeed = new TRadioGroup(
        QStringLiteral("RWの通信スピード"),
        {QStringLiteral("9600bps"), QStringLiteral("19.2kbps"), QStringLiteral("38.4kbps")}, 3, this);
    RGRSSpeed->setGeometry(8, 300, 300, 44);
    RGRSSpeed->hide();
    connect(RGRSSpeed, &TRadioGroup::Clicked, this, &TSetIPAddr1Dlg::RGIPModeClick);

    OKBtn = new QPushButton(QStringLiteral("接続"), this);
    OKBtn->setGeometry(290, 354, 76, 28);
    OKBtn->setDefault(true);
    // OKBtnClick runs before accept, so TCPIPPara is filled by the time exec returns.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setGeometry(372, 354, 76, 28);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    SetClientSizeCentred(this, 456, 392);
}

QSpinBox* TSetIPAddr1Dlg::OctetEdit(int i) const {
    QSpinBox* const edits[4] = {Ed_CIP1, Ed_CIP2, Ed_CIP3, Ed_CIP4};
    return edits[i];
}

void TSetIPAddr1Dlg::FillGrid() {
    // More adapters than the four rows: the grid grows (and scrolls) so each can be chosen.
    StringGrid1->setRowCount(qMax(kGridDataRows, int(Adapters.size())));
    for (int k = 0; k < Adapters.size(); ++k) {
        StringGrid1->setItem(k, 0, new QTableWidgetItem(AddressText(Adapters.at(k).address)));
        StringGrid1->setItem(k, 1, new QTableWidgetItem(AddressText(Adapters.at(k).mask)));
    }
}

void TSetIPAddr1Dlg::ShowOctets(const std::array<int, 4>& octets, const std::array<bool, 4>& fixed) {
    for (int i = 0; i < 4; ++i) {
        OctetEdit(i)->setValue(octets[i]);
        OctetEdit(i)->setEnabled(!fixed[i]);
    }
}

void TSetIPAddr1Dlg::ApplyConnectStep() {
    // SetItemIndex emits Clicked, so client mode enables the client port box before the group
    // itself is disabled.
    RGIPMode->SetItemIndex(0);
    RGIPMode->setEnabled(false);
    // The port is set before it is read back, so ApplyConnectDefaults starts from kDevicePort. It
    // may change both the octets and the port, and both are written back to the edits.
    Ed_CPortNum->setValue(kDevicePort);
    RGRSSpeed->SetItemIndex(1);
    std::array<int, 4> octets{};
    for (int i = 0; i < 4; ++i) octets[i] = OctetEdit(i)->value();
    int port = Ed_CPortNum->value();
    ApplyConnectDefaults(octets, port);
    for (int i = 0; i < 4; ++i) OctetEdit(i)->setValue(octets[i]);
    Ed_CPortNum->setValue(port);
}

void TSetIPAddr1Dlg::RGIPModeClick() {
    const bool client = RGIPMode->ItemIndex() == 0;
    Ed_CPortNum->setEnabled(client);
    Ed_SPortNum->setEnabled(!client);
}

void TSetIPAddr1Dlg::StringGrid1Click(int row) {
    // A row without an adapter has nothing to offer.
    if (row < 1 || row > Adapters.size())
        return;
    SelectedRow = row;
    StringGrid1->viewport()->update();
    const Ipv4Adapter& a = Adapters.at(row - 1);
    std::array<int, 4> octets{};
    for (int i = 0; i < 4; ++i) octets[i] = AddressOctet(a.address, i);
    ShowOctets(octets, FixedOctets(a.mask));
}

void TSetIPAddr1Dlg::StringGrid1DrawCell(QPainter* painter, const QRect& rect, int row,
                                         const QString& text) const {
    painter->save();
    // The highlighted row is cyan; every other cell gets the grid's base colour.
    painter->fillRect(
        rect, row == SelectedRow ? QColor(0, 255, 255) : StringGrid1->palette().color(QPalette::Base));
    painter->setPen(Qt::black);
    painter->setFont(StringGrid1->font());
    painter->setClipRect(rect);
    // The text is inset 2 pixels from the cell's left edge and clipped to the cell.
    painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

void TSetIPAddr1Dlg::OKBtnClick() {
    TCPIPPara.IPMode = RGIPMode->ItemIndex();
    TCPIPPara.SPortNum = Ed_SPortNum->value();
    TCPIPPara.CPortNum = Ed_CPortNum->value();
    quint32 address = 0;
    // Each octet is shifted into a 32-bit value, first octet highest: 192, 168, 0, 1 gives
    // 0xC0A80001. AddressText turns that into the text stored in IPAddr.
    for (int i = 0; i < 4; ++i) address = address << 8 | quint32(quint8(OctetEdit(i)->value()));
    TCPIPPara.IPAddr = AddressText(address);
}

void TSetIPAddr1Dlg::BtNetworkClick() {
    Platform::OpenNetworkSettings();
}

void TSetIPAddr1Dlg::MnBtErrClick() {
    TConfErrDlg dlg(this);
    dlg.CBReWrite->setChecked(m_reWriteFlag != 0);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const bool reWrite = dlg.CBReWrite->isChecked();
    // The flag is written through the reference, so the controller's variable changes at once,
    // even if this dialog is cancelled later.
    m_reWriteFlag = reWrite ? 1 : 0;
    // The title shows whether re-write mode is on.
    setWindowTitle(reWrite ? kCaptionReWrite : kCaption);
}

void TSetIPAddr1Dlg::FormCloseQuery() {
    // After this, no grid row has an adapter behind it, so StringGrid1Click ignores every row.
    Adapters.clear();
}

void TSetIPAddr1Dlg::done(int result) {
    // done runs for both accept and reject, so Adapters is cleared however the dialog closes.
    FormCloseQuery();
    QDialog::done(result);
}
