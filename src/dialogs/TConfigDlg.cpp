/*
 * Builds the settings dialog as two cream-coloured tabs. The first holds microcontroller settings
 * in rows of label and edit; the second holds the R/W speed choice and two groups of check boxes.
 * Row helpers place each control from its row number. Each change to the speed edit is checked
 * against the device server's speeds, and a rejected value shows a red note and disables OK.
 * CpuItemOf and CpuTypeOf translate between CPU type constants and combo positions, and each named
 * control gets its member name as its object name.
 */
#include "TConfigDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <utility>

#include "NumEdit.h"
#include "TRadioGroup.h"
#include "Types.h"
#include "UiLook.h"

// The order of these items gives the positions used by the kCpuItem constants, so reordering the
// list means changing those constants too.
const QStringList TConfigDlg::kCpuItems{QStringLiteral("RX630"), QStringLiteral("RX63T"),
                                        QStringLiteral("RX231")};
// Nineteen ROM size captions. The box is editable, so ItemIndex returns -1 for typed text that is
// not among them.
const QStringList TConfigDlg::kRomSizeItems{
    QStringLiteral("4K"),   QStringLiteral("8K"),   QStringLiteral("12K"),  QStringLiteral("16K"),
    QStringLiteral("24K"),  QStringLiteral("32K"),  QStringLiteral("48K"),  QStringLiteral("64K"),
    QStringLiteral("96K"),  QStringLiteral("128K"), QStringLiteral("192K"), QStringLiteral("256K"),
    QStringLiteral("320K"), QStringLiteral("384K"), QStringLiteral("512K"), QStringLiteral("768K"),
    QStringLiteral("1M"),   QStringLiteral("1.5M"), QStringLiteral("2M")};
// Five speed captions for the R/W speed radio group.
const QStringList TConfigDlg::kProgSpeedItems{QStringLiteral("9600bps"), QStringLiteral("19.2kbps"),
                                              QStringLiteral("38.4kbps"), QStringLiteral("56.7kbps"),
                                              QStringLiteral("115.2kbps")};

namespace {

// Positions in kCpuItems; they must follow that list's order.
constexpr int kCpuItemRX630 = 0;
constexpr int kCpuItemRX63T = 1;
constexpr int kCpuItemRX231 = 2;

// Bounds of the number edits; each admits the start-up default.
constexpr double kFreqMin = 1.00, kFreqMax = 50.00;     // MHz, input clock
constexpr double kRatioMin = 1, kRatioMax = 255;        // one byte on the wire
constexpr double kSpeedMin = 9600, kSpeedMax = 115200;  // bit/s, what the device server can follow
constexpr double kResTimeMin = 0, kResTimeMax = 60000;  // ms

// A row's top is kTop + row * kRowH: row 2 sits at 14 + 60 = 74.
constexpr int kLabelX = 16;
constexpr int kEditX = 150;
constexpr int kEditW = 120;
constexpr int kRowH = 30;
constexpr int kTop = 14;

const QColor kCream(255, 251, 240);

// The page fills its own background, so the cream palette is painted instead of the tab's default
// colour.
QWidget* CreamPage(QTabWidget* pages, const QString& caption) {
    auto* page = new QWidget(pages);
    page->setAutoFillBackground(true);
    QPalette cream = page->palette();
    cream.setColor(QPalette::Window, kCream);
    page->setPalette(cream);
    pages->addTab(page, caption);
    return page;
}

QLabel* RowLabel(QWidget* page, const QString& text, int row) {
    auto* l = new QLabel(text, page);
    // Labels sit 3 pixels below the edit's top and stretch to 8 pixels short of the edit column:
    // 150 - 16 - 8 = 126 wide.
    l->setGeometry(kLabelX, kTop + row * kRowH + 3, kEditX - kLabelX - 8, 20);
    return l;
}

QComboBox* RowCombo(QWidget* page, const QStringList& items, int row) {
    auto* box = new QComboBox(page);
    // Editable, so a value outside the list can be typed; ItemIndex then finds no item.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes a list item
    box->addItems(items);
    box->setGeometry(kEditX, kTop + row * kRowH, kEditW, 24);
    return box;
}

// Decimals of NumEdit::kFreeDecimals give the trimmed display; any other count is shown fixed.
NumEdit* RowEdit(QWidget* page, int row, double minimum, double maximum, double step, int decimals) {
    auto* e = new NumEdit(minimum, maximum, step, decimals, page);
    e->setGeometry(kEditX, kTop + row * kRowH, kEditW, 24);
    return e;
}

QCheckBox* GroupCheck(QGroupBox* group, const QString& text, int row) {
    auto* c = new QCheckBox(text, group);
    // Check boxes stack 24 pixels apart, starting 22 pixels down so they clear the group's title.
    c->setGeometry(14, 22 + row * 24, 300, 22);
    return c;
}

}  // namespace

TConfigDlg::TConfigDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("環境設定"));
    setFont(GothicFont(12));

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8, 424, 270);

    TabSheet1 = CreamPage(PageControl1, QStringLiteral("マイコン設定"));
    LbSelCPU = RowLabel(TabSheet1, QStringLiteral("マイコン"), 0);
    CBSelCPU = RowCombo(TabSheet1, kCpuItems, 0);
    connect(CBSelCPU, &QComboBox::currentTextChanged, this, &TConfigDlg::CBSelCPUChange);
    LbRomSize = RowLabel(TabSheet1, QStringLiteral("ROMサイズ"), 1);
    CBRomSize = RowCombo(TabSheet1, kRomSizeItems, 1);
    LbFreq = RowLabel(TabSheet1, QStringLiteral("入力周波数"), 2);
    EdFreq = RowEdit(TabSheet1, 2, kFreqMin, kFreqMax, 0.01, 2);
    LbFreqUnit = new QLabel(QStringLiteral("MHz"), TabSheet1);
    // The unit label sits 6 pixels right of the frequency edit, on row 2's label line.
    LbFreqUnit->setGeometry(kEditX + kEditW + 6, kTop + 2 * kRowH + 3, 40, 20);
    LbTeibai1 = RowLabel(TabSheet1, QStringLiteral("逓倍比１"), 3);
    EdTeibai1 = RowEdit(TabSheet1, 3, kRatioMin, kRatioMax, 1, NumEdit::kFreeDecimals);
    LbTeibai2 = RowLabel(TabSheet1, QStringLiteral("逓倍比２"), 4);
    EdTeibai2 = RowEdit(TabSheet1, 4, kRatioMin, kRatioMax, 1, NumEdit::kFreeDecimals);
    LbSpeed = RowLabel(TabSheet1, QStringLiteral("通信スピード"), 5);
    EdSpeed = RowEdit(TabSheet1, 5, kSpeedMin, kSpeedMax, 100, NumEdit::kFreeDecimals);
    LbResTime = RowLabel(TabSheet1, QStringLiteral("リセット後の待ち時間"), 6);
    EdResTime = RowEdit(TabSheet1, 6, kResTimeMin, kResTimeMax, 100, NumEdit::kFreeDecimals);
    // The device server follows the MCU to the new bit rate: only its own speeds can work.
    LbSpeedNote = new QLabel(tr("Only the device server's speeds: %1").arg(XPortSpeedRatesText()), TabSheet1);
    // The note takes row 7, below the last edit, and stays hidden until a speed is rejected.
    LbSpeedNote->setGeometry(kLabelX, kTop + 7 * kRowH, 396, 20);
    QPalette red = LbSpeedNote->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LbSpeedNote->setPalette(red);
    LbSpeedNote->hide();

    TabSheet2 = CreamPage(PageControl1, QStringLiteral("プログラム設定"));
    RGProgSpeed = new TRadioGroup(QStringLiteral("R/Wスピード"), kProgSpeedItems, 5, TabSheet2);
    RGProgSpeed->setGeometry(8, 8, 404, 48);
    GBDebug = new QGroupBox(QStringLiteral("デバッグ表示"), TabSheet2);
    GBDebug->setGeometry(8, 64, 404, 96);
    CBDispDebugInfo = GroupCheck(GBDebug, QStringLiteral("デバッグ用表示"), 0);
    CBDispTxInfo = GroupCheck(GBDebug, QStringLiteral("送信ログの表示"), 1);
    CBDispRecInfo = GroupCheck(GBDebug, QStringLiteral("受信ログの表示"), 2);
    GBUserBoot = new QGroupBox(QStringLiteral("User　Bootモード時"), TabSheet2);
    GBUserBoot->setGeometry(8, 166, 404, 72);
    CBInit = GroupCheck(GBUserBoot, QStringLiteral("初期化"), 0);
    CBInitScanMode = GroupCheck(GBUserBoot, QStringLiteral("初期化（ScanMode　N417PC）"), 1);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(266, 286, 78, 26);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setGeometry(354, 286, 78, 26);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // EdSpeedChange touches OKBtn and LbSpeedNote, so it is connected only once both exist.
    connect(EdSpeed, &QDoubleSpinBox::valueChanged, this, &TConfigDlg::EdSpeedChange);

    SetClientSizeCentred(this, 440, 320);

    // Component names, so that the controls can be found by name.
    const std::pair<QObject*, const char*> names[] = {{OKBtn, "OKBtn"},
                                                      {CancelBtn, "CancelBtn"},
                                                      {PageControl1, "PageControl1"},
                                                      {TabSheet1, "TabSheet1"},
                                                      {CBSelCPU, "CBSelCPU"},
                                                      {CBRomSize, "CBRomSize"},
                                                      {EdFreq, "EdFreq"},
                                                      {EdTeibai1, "EdTeibai1"},
                                                      {EdTeibai2, "EdTeibai2"},
                                                      {EdSpeed, "EdSpeed"},
                                                      {LbSpeedNote, "LbSpeedNote"},
                                                      {EdResTime, "EdResTime"},
                                                      {TabSheet2, "TabSheet2"},
                                                      {RGProgSpeed, "RGProgSpeed"},
                                                      {CBDispDebugInfo, "CBDispDebugInfo"},
                                                      {CBDispTxInfo, "CBDispTxInfo"},
                                                      {CBDispRecInfo, "CBDispRecInfo"},
                                                      {CBInit, "CBInit"},
                                                      {CBInitScanMode, "CBInitScanMode"}};
    for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
}

// Any type other than the first two maps to the third item, so an unknown type shows as the last
// CPU in the list.
int TConfigDlg::CpuItemOf(int cpuType) {
    switch (cpuType) {
        case kCpuRX630:
            return kCpuItemRX630;
        case kCpuRX63T:
            return kCpuItemRX63T;
        default:
            return kCpuItemRX231;
    }
}

// An index of -1 (no match from ItemIndex) or any index past the list gives the third CPU type.
int TConfigDlg::CpuTypeOf(int item) {
    switch (item) {
        case kCpuItemRX630:
            return kCpuRX630;
        case kCpuItemRX63T:
            return kCpuRX63T;
        default:
            return kCpuRX231;
    }
}

// Looks up the shown text among the items without regard to case (MatchFixedString): "8k" gives 1,
// while "10K" gives -1.
int TConfigDlg::ItemIndex(const QComboBox* box) {
    return box->findText(box->currentText(), Qt::MatchFixedString);
}

void TConfigDlg::CBSelCPUChange() {}

// A negative code from XPortSpeedCodeOf means the device server has no such speed; for example,
// 9600.7 is tested as 9600.
bool TConfigDlg::SpeedAccepted() const {
    // Stored truncated toward zero, as OK stores it.
    return XPortSpeedCodeOf(int(EdSpeed->value())) >= 0;
}

// Keeps the note and OK in step: the note is visible exactly when OK is disabled.
void TConfigDlg::EdSpeedChange() {
    const bool accepted = SpeedAccepted();
    LbSpeedNote->setVisible(!accepted);
    OKBtn->setEnabled(accepted);
}
