/*
 * The fleet window: the user fills the R/W table from an address-range scan, a hosts file or an
 * earlier report, chooses an image, and starts checks or updates through FleetRun. A scan and a
 * run each need the UDP configuration port, which m_guard holds through TakePortGuard and gives up
 * on close; UpdateCommands keeps either one from starting beside the other. Model signals keep the
 * summary line current. RunEnded marks, from the journal, the rows cut off mid-update. A close
 * during a run becomes a stop, and the window closes once the run ends.
 */
#include "FleetWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "DroppedFiles.h"
#include "FleetLogDialog.h"
#include "FleetProgressDelegate.h"
#include "FleetRun.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "journal/UpdateJournal.h"
#include "proto/HexText.h"
#include "rollout/HostList.h"
#include "scan/DeviceScanner.h"
#include "scan/ScanTargets.h"

// The caption of the window and of every message box it shows.
const QString FleetWindow::kCaption = QStringLiteral("一括アップデート");

namespace {

// The highest value the parallel-count spin box accepts.
constexpr int kMaxParallel = 64;

// Message boxes of an image load (a file without data for the range) shown over the window.
class LoadUi : public NullControllerUi {
  public:
    explicit LoadUi(QWidget* window) : m_window(window) {}
    void ShowErrorBox(const QString& text) override {
        QMessageBox::critical(m_window, FleetWindow::kCaption, text);
    }
    void ShowMessageBox(const QString& text) override {
        QMessageBox::information(m_window, FleetWindow::kCaption, text);
    }

  private:
    QWidget* m_window;
};

// New rows keep FleetRow's defaults, selected included, so every R/W added from a list starts out
// checked.
QList<FleetRow> RowsOf(const QList<HostEntry>& hosts) {
    QList<FleetRow> rows;
    for (const HostEntry& h : hosts) {
        FleetRow r;
        r.address = h.address;
        r.port = h.port;
        rows << r;
    }
    return rows;
}

}  // namespace

FleetWindow::FleetWindow(UpdateJournal& journal, QWidget* parent)
    : QMainWindow(parent), m_journal(journal), m_run(std::make_unique<FleetRun>(m_model, journal)) {
    setWindowFlag(Qt::Window);
    setWindowTitle(kCaption);
    // Closing only hides the window; the object, its table and its FleetRun live on for the next
    // time it is shown.
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildWindow();
    connect(m_run.get(), &FleetRun::Finished, this, &FleetWindow::RunEnded);
    connect(m_run.get(), &FleetRun::PortHeld, this,
            [this](const QString& text) { QMessageBox::warning(this, kCaption, text); });
    connect(m_run.get(), &FleetRun::Noticed, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    // The summary is redrawn for every kind of model change: cell updates, resets and inserted
    // rows.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &FleetWindow::UpdateSummary);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &FleetWindow::UpdateSummary);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &FleetWindow::UpdateSummary);
    // Starts on the built-in image, with its CRC computed once for the label.
    m_imageCrc = FleetRun::ColumnsOf({}).imageCrc;
    ShowImage();
    UpdateCommands();
    UpdateSummary();
}

FleetWindow::~FleetWindow() = default;

void FleetWindow::BuildWindow() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* imageBox = new QGroupBox(QStringLiteral("ROMデータ"), central);
    auto* imageRow = new QHBoxLayout(imageBox);
    STImage = new QLabel(imageBox);
    STImage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BtImage = new QPushButton(QStringLiteral("ファイル選択(&F)..."), imageBox);
    BtBuiltIn = new QPushButton(QStringLiteral("内蔵データ(&B)"), imageBox);
    imageRow->addWidget(STImage, 1);
    imageRow->addWidget(BtImage);
    imageRow->addWidget(BtBuiltIn);
    layout->addWidget(imageBox);

    auto* sourceBox = new QGroupBox(QStringLiteral("対象のR/W"), central);
    auto* sourceRow = new QHBoxLayout(sourceBox);
    auto* rangeLabel = new QLabel(QStringLiteral("アドレス範囲(&A):"), sourceBox);
    EdRange = new QLineEdit(sourceBox);
    EdRange->setPlaceholderText(QStringLiteral("例: 192.168.1.0/24"));
    rangeLabel->setBuddy(EdRange);
    auto* portLabel = new QLabel(QStringLiteral("ポート:"), sourceBox);
    EdScanPort = new QSpinBox(sourceBox);
    // 0 shows as the special "自動" text; PortFor then picks the port from the address when a server
    // is found.
    EdScanPort->setRange(0, 65535);
    EdScanPort->setSpecialValueText(QStringLiteral("自動"));
    EdScanPort->setToolTip(
        QStringLiteral("見つかったX-PortのTCPポート（自動: 192.x.x.x は 9004、ほかは 10777）"));
    portLabel->setBuddy(EdScanPort);
    BtScan = new QPushButton(QStringLiteral("検索(&S)"), sourceBox);
    PBScan = new QProgressBar(sourceBox);
    PBScan->setRange(0, 100);
    PBScan->setValue(0);
    PBScan->setTextVisible(false);  // until a scan runs
    PBScan->setMaximumWidth(120);
    BtHosts = new QPushButton(QStringLiteral("ホストファイル(&H)..."), sourceBox);
    BtRetry = new QPushButton(QStringLiteral("失敗分を再試行(&R)..."), sourceBox);
    sourceRow->addWidget(rangeLabel);
    sourceRow->addWidget(EdRange, 1);
    sourceRow->addWidget(portLabel);
    sourceRow->addWidget(EdScanPort);
    sourceRow->addWidget(BtScan);
    sourceRow->addWidget(PBScan);
    sourceRow->addWidget(BtHosts);
    sourceRow->addWidget(BtRetry);
    layout->addWidget(sourceBox);

    auto* policyBox = new QGroupBox(QStringLiteral("方針"), central);
    auto* policyRow = new QHBoxLayout(policyBox);
    // Builds a labelled spin box in the policy row. A non-empty `special` names the minimum value,
    // such as 0 for "none" or "unlimited".
    const auto spin = [policyBox, policyRow](const QString& caption, int min, int max, int value,
                                             const QString& special) {
        auto* label = new QLabel(caption, policyBox);
        auto* box = new QSpinBox(policyBox);
        box->setRange(min, max);
        box->setValue(value);
        if (!special.isEmpty())
            box->setSpecialValueText(special);
        label->setBuddy(box);
        policyRow->addWidget(label);
        policyRow->addWidget(box);
        return box;
    };
    EdParallel = spin(QStringLiteral("同時実行数(&P):"), 1, kMaxParallel, 8, {});
    EdCanary = spin(QStringLiteral("カナリア(&C):"), 0, 999, 0, QStringLiteral("なし"));
    EdMaxFailures = spin(QStringLiteral("失敗上限(&L):"), 0, 999, 0, QStringLiteral("無制限"));
    auto* expectLabel = new QLabel(QStringLiteral("期待バージョン(&V):"), policyBox);
    EdExpect = new QLineEdit(policyBox);
    EdExpect->setPlaceholderText(QStringLiteral("指定なし"));
    expectLabel->setBuddy(EdExpect);
    CBForce = new QCheckBox(QStringLiteral("強制(&O)"), policyBox);
    CBForce->setToolTip(QStringLiteral("期待バージョンのR/Wも書き込みます"));
    policyRow->addWidget(expectLabel);
    policyRow->addWidget(EdExpect, 1);
    policyRow->addWidget(CBForce);
    layout->addWidget(policyBox);

    Table = new QTableView(central);
    Table->setModel(&m_model);
    Table->setItemDelegate(new FleetProgressDelegate(Table));
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->setVisible(false);
    Table->setWordWrap(false);
    // Widths from the longest texts a column holds, set once: sizing to the contents would measure
    // every cell at each refresh, on the window's thread, while the R/Ws run.
    QHeaderView* header = Table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics metrics(Table->font());
    const QStringList widest = {QStringLiteral("選択"),
                                QStringLiteral("255.255.255.255:65535"),
                                QStringLiteral("VQ7X-N417W4"),
                                QStringLiteral("1.00.0000"),
                                QStringLiteral("ROMバージョン"),
                                QStringLiteral("100%"),
                                QStringLiteral("NG ROMバージョン"),
                                QStringLiteral("1.00.0000"),
                                QStringLiteral("9999.9 秒")};
    // Each column gets the wider of its longest sample text and its header, plus 24 px of padding.
    // For example, a 150 px address sample under a 90 px header gives 174 px.
    for (int c = 0; c < widest.size(); ++c)
        header->resizeSection(
            c, qMax(metrics.horizontalAdvance(widest.at(c)),
                    metrics.horizontalAdvance(m_model.headerData(c, Qt::Horizontal).toString())) +
                   24);
    // The progress bar gets a fixed width, and the result column stretches to fill whatever space
    // is left.
    header->resizeSection(FleetModel::kColProgress, 140);
    header->setSectionResizeMode(FleetModel::kColResult, QHeaderView::Stretch);
    layout->addWidget(Table, 1);

    auto* buttons = new QHBoxLayout;
    BtCheck = new QPushButton(QStringLiteral("R/W確認(&K)"), central);
    BtUpdate = new QPushButton(QStringLiteral("アップデート(&U)"), central);
    BtStop = new QPushButton(QStringLiteral("停止(&T)"), central);
    BtReport = new QPushButton(QStringLiteral("レポート保存(&E)..."), central);
    STSummary = new QLabel(central);
    buttons->addWidget(BtCheck);
    buttons->addWidget(BtUpdate);
    buttons->addWidget(BtStop);
    buttons->addWidget(BtReport);
    buttons->addStretch(1);
    buttons->addWidget(STSummary);
    layout->addLayout(buttons);
    setCentralWidget(central);
    statusBar();
    resize(980, 560);

    setAcceptDrops(true);
    // The text fields refuse drops so that a dropped file reaches the window's dropEvent instead
    // of being pasted in as text.
    EdRange->setAcceptDrops(false);
    EdExpect->setAcceptDrops(false);

    connect(BtImage, &QPushButton::clicked, this, &FleetWindow::BtImageClick);
    connect(BtBuiltIn, &QPushButton::clicked, this, [this] {
        // Going back to the built-in image clears the name and recomputes the CRC, so the label
        // and the update question match the image.
        m_image.clear();
        m_imageName.clear();
        m_imageCrc = FleetRun::ColumnsOf({}).imageCrc;
        ShowImage();
    });
    connect(BtScan, &QPushButton::clicked, this, &FleetWindow::BtScanClick);
    connect(EdRange, &QLineEdit::returnPressed, this, &FleetWindow::BtScanClick);
    connect(BtHosts, &QPushButton::clicked, this, &FleetWindow::BtHostsClick);
    connect(BtRetry, &QPushButton::clicked, this, &FleetWindow::BtRetryClick);
    connect(BtCheck, &QPushButton::clicked, this, &FleetWindow::BtCheckClick);
    connect(BtUpdate, &QPushButton::clicked, this, &FleetWindow::BtUpdateClick);
    connect(BtStop, &QPushButton::clicked, this, &FleetWindow::BtStopClick);
    connect(BtReport, &QPushButton::clicked, this, &FleetWindow::BtReportClick);
    connect(Table, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { ShowRowLog(i.row()); });
    // The keyboard's double-click: Enter opens the current row's log.
    auto* open = new QShortcut(QKeySequence(Qt::Key_Return), Table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(open, &QShortcut::activated, this, [this] {
        if (Table->currentIndex().isValid())
            ShowRowLog(Table->currentIndex().row());
    });
}

void FleetWindow::ShowImage() {
    const QString name = m_image.isEmpty() ? QStringLiteral("内蔵データ") : m_imageName;
    STImage->setText(QStringLiteral("%1    CRC: %2").arg(name, Hex4(m_imageCrc)));
}

bool FleetWindow::Running() const {
    return m_run->Running();
}

bool FleetWindow::Scanning() const {
    return m_scanner && m_scanner->IsRunning();
}

bool FleetWindow::TakePortGuard() {
    // On failure, the warning names the program holding the port, when the system can tell.
    if (m_guard.Acquire())
        return true;
    QMessageBox::warning(this, kCaption, FleetRun::PortHeldText());
    return false;
}

// When FileQuestion is set, it answers in place of the file dialog, and the filter and `save` are
// not used.
QString FleetWindow::AskFile(const QString& caption, const QString& filter, bool save) {
    if (FileQuestion)
        return FileQuestion(caption);
    return save ? QFileDialog::getSaveFileName(this, caption, {}, filter)
                : QFileDialog::getOpenFileName(this, caption, {}, filter);
}

RolloutPolicy FleetWindow::Policy() const {
    RolloutPolicy p;
    p.canary = EdCanary->value();
    p.maxFailures = EdMaxFailures->value();
    // Surrounding spaces are trimmed so that a stray blank does not count as a version.
    p.expectVersion = EdExpect->text().trimmed();
    p.force = CBForce->isChecked();
    return p;
}

void FleetWindow::UpdateCommands() {
    // A scan and a run each hold the configuration port; neither starts beside the other.
    const bool busy = Running() || Scanning();
    for (QWidget* w :
         {static_cast<QWidget*>(BtCheck), static_cast<QWidget*>(BtUpdate), static_cast<QWidget*>(BtHosts),
          static_cast<QWidget*>(BtRetry), static_cast<QWidget*>(BtImage), static_cast<QWidget*>(BtBuiltIn),
          static_cast<QWidget*>(EdRange), static_cast<QWidget*>(BtReport)})
        w->setEnabled(!busy);
    // The scan button stays usable during a scan because it also cancels it.
    BtScan->setEnabled(!Running());
    BtStop->setEnabled(Running());
    // After the first stop, the button offers the immediate stop.
    BtStop->setText(Running() && m_run->Stops() > 0 ? QStringLiteral("すぐに停止(&T)")
                                                    : QStringLiteral("停止(&T)"));
    // Image drops are refused while busy, since a new image must not replace the one in use.
    setAcceptDrops(!busy);
}

// Skipped counts as OK and interrupted counts as NG. For example, 3 updated rows plus 1 skipped
// show as "OK 4".
void FleetWindow::UpdateSummary() {
    int ok = 0, ng = 0, running = 0, other = 0;
    for (int i = 0; i < m_model.rowCount(); ++i) {
        switch (m_model.Row(i).result) {
            case FleetResult::Ok:
            case FleetResult::Skipped:
                ++ok;
                break;
            case FleetResult::Ng:
            case FleetResult::Interrupted:
                ++ng;
                break;
            case FleetResult::Running:
                ++running;
                break;
            default:
                ++other;
        }
    }
    STSummary->setText(QStringLiteral("R/W %1台   実行中 %2   OK %3   NG %4")
                           .arg(m_model.rowCount())
                           .arg(running)
                           .arg(ok)
                           .arg(ng));
}

bool FleetWindow::LoadHostsFile(const QString& path) {
    QList<HostEntry> hosts;
    try {
        // A read error arrives as HostListError, whose text is shown. Hosts already in the table
        // are left as they are by AddRows.
        hosts = ReadHostsFile(path, -1);
    } catch (const HostListError& e) {
        QMessageBox::warning(this, kCaption,
                             QStringLiteral("ホストファイルを読み込めません。\n%1").arg(e.text));
        return false;
    }
    m_model.AddRows(RowsOf(hosts));
    return true;
}

bool FleetWindow::LoadRetryReport(const QString& path) {
    QList<HostEntry> hosts;
    try {
        hosts = ReadRetryHosts(path);
    } catch (const HostListError& e) {
        QMessageBox::warning(this, kCaption, QStringLiteral("レポートを読み込めません。\n%1").arg(e.text));
        return false;
    }
    // Clearing the accepted hash makes the image question come up again for this report.
    m_retryImageSha256.clear();
    if (!RetryImageAccepted(path))
        return false;
    m_retryPath = path;
    m_run->SetRetrySource(path);
    // Only the R/Ws to try again stay selected.
    m_model.SetAllSelected(false);
    QList<FleetRow> rows = RowsOf(hosts);
    m_model.AddRows(rows);
    for (const HostEntry& h : hosts) {
        // AddRows has just added any host that was missing, so Find returns a real row here.
        const int row = m_model.Find(h.address, h.port);
        m_model.setData(m_model.index(row, FleetModel::kColSelect), Qt::Checked, Qt::CheckStateRole);
    }
    statusBar()->showMessage(QStringLiteral("再試行するR/W: %1台").arg(hosts.size()));
    return true;
}

bool FleetWindow::RetryImageAccepted(const QString& path) {
    // Retried with another image than the report's, its R/Ws would end with other firmware than the
    // ones it updated: only when the user says so.
    const QString sha256 = FleetRun::ColumnsOf(m_image).imageSha256;
    // Once this image's hash has been accepted for the current report, the question is not asked
    // again until the image changes.
    if (sha256 == m_retryImageSha256)
        return true;
    ReportRecord record;
    QString unread;
    // The user is asked only when the report can be read and records another image; an unreadable
    // report passes without a question.
    if (record.Read(path, unread) && !record.OtherImage(path, sha256).isEmpty()) {
        const QString image = m_image.isEmpty() ? QStringLiteral("内蔵データ") : m_imageName;
        const QString text =
            QStringLiteral(
                "レポート「%1」は別のROMデータ（image_sha256 %2）で書き込んだものです。\n"
                "いまのROMデータ「%3」（CRC: %4、image_sha256 %5）で再試行すると、"
                "ほかのR/Wと違うファームウェアになります。\n"
                "このROMデータで再試行しますか？")
                .arg(QDir::toNativeSeparators(path), record.ImageSha256s().join(QStringLiteral(", ")), image,
                     Hex4(m_imageCrc), sha256);
        // "No" is the default button, so pressing Enter keeps the old choice.
        if (QMessageBox::warning(this, kCaption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
            return false;
    }
    m_retryImageSha256 = sha256;
    return true;
}

bool FleetWindow::LoadImage(const QString& path) {
    LoadUi ui(this);
    StringListMemo memo;
    TFlashWrRXCont cont(nullptr, &memo, tagMCUPara{}, &ui);
    // The controller starts from the embedded image before the file is loaded on top of it.
    cont.LoadImageData(EmbeddedFirmwareImage());
    try {
        if (!cont.LoadImageFile(path)) {
            QMessageBox::warning(
                this, kCaption,
                QStringLiteral("ROMデータを読み込めません: %1").arg(QFileInfo(path).fileName()));
            return false;
        }
    } catch (const std::exception& e) {
        QMessageBox::critical(this, kCaption, QString::fromUtf8(e.what()));
        return false;
    }
    // The buffer, name and CRC change together, and only after a successful load.
    m_image = cont.ImageBuffer;
    m_imageName = cont.ImageName;
    m_imageCrc = cont.ImageCrc();
    ShowImage();
    return true;
}

bool FleetWindow::SaveReport(const QString& path) {
    QString error;
    if (!m_run->SetReport(path, &error)) {
        QMessageBox::warning(this, kCaption, QStringLiteral("レポートを書き込めません: %1").arg(error));
        return false;
    }
    // The path is remembered only once the report has been written.
    m_reportPath = path;
    statusBar()->showMessage(QStringLiteral("レポート: %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void FleetWindow::BtHostsClick() {
    const QString path =
        AskFile(QStringLiteral("ホストファイル"), QStringLiteral("テキスト (*.txt);;すべて (*)"), false);
    if (!path.isEmpty())
        LoadHostsFile(path);
}

void FleetWindow::BtRetryClick() {
    const QString path =
        AskFile(QStringLiteral("前回のレポート"), QStringLiteral("CSV (*.csv);;すべて (*)"), false);
    if (!path.isEmpty())
        LoadRetryReport(path);
}

void FleetWindow::BtImageClick() {
    const QString path =
        AskFile(QStringLiteral("ROMデータ"), QStringLiteral("ROMデータ (*.hex *.HEX *.mot *.MOT)"), false);
    if (!path.isEmpty())
        LoadImage(path);
}

void FleetWindow::BtReportClick() {
    const QString path = AskFile(QStringLiteral("レポート保存"), QStringLiteral("CSV (*.csv)"), true);
    if (!path.isEmpty())
        SaveReport(path);
}

void FleetWindow::BtScanClick() {
    // The scan button both starts a scan and cancels the running one.
    if (Scanning())
        m_scanner->Cancel();
    else
        StartScan();
}

bool FleetWindow::StartScan() {
    if (Running() || Scanning())
        return false;
    ScanTargets targets;
    QString error;
    const QStringList ranges =
        EdRange->text().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    for (const QString& range : ranges)
        if (!targets.Add(range, &error))
            break;
    if (error.isEmpty())
        targets.Check(false, &error);
    if (!error.isEmpty()) {
        QMessageBox::warning(this, kCaption,
                             QStringLiteral("アドレス範囲が正しくありません。\n%1").arg(error));
        return false;
    }
    // The port is taken only after the ranges have been accepted, so a typing error never holds
    // it.
    if (!TakePortGuard())
        return false;
    m_scanner = std::make_unique<DeviceScanner>();
    connect(m_scanner.get(), &DeviceScanner::Progress, PBScan,
            [this](int settled, int total) { PBScan->setValue(total > 0 ? settled * 100 / total : 100); });
    connect(m_scanner.get(), &DeviceScanner::ServerFound, this, &FleetWindow::ServerFound);
    connect(m_scanner.get(), &DeviceScanner::Finished, this, &FleetWindow::ScanEnded);
    // A scanner that cannot start is discarded, and the warning names the program holding the
    // port.
    if (!m_scanner->Start(targets.Addresses())) {
        m_scanner.reset();
        QMessageBox::warning(this, kCaption, FleetRun::PortHeldText());
        return false;
    }
    PBScan->setValue(0);
    PBScan->setTextVisible(true);
    BtScan->setText(QStringLiteral("検索中止(&S)"));
    statusBar()->showMessage(QStringLiteral("検索中: %1アドレス").arg(targets.Count()));
    UpdateCommands();
    return true;
}

void FleetWindow::ServerFound(const FoundServer& server) {
    FleetRow row;
    row.address = server.AddressText();
    // The row's port comes from the spin box, with 0 leaving the choice to PortFor for this
    // address.
    row.port = PortFor(row.address, EdScanPort->value());
    m_model.AddRows({row});
    // Find returns the row whether AddRows added it or it was already there.
    const int index = m_model.Find(row.address, row.port);
    QString line = QStringLiteral("検索: X-Port 応答あり、シリアル速度 %1").arg(server.SpeedText());
    // Each detail is added only when the server reported it.
    for (const auto& [name, value] : {std::pair{QStringLiteral("ID"), server.id},
                                      std::pair{QStringLiteral("ファームウェア"), server.firmware},
                                      std::pair{QStringLiteral("MAC"), server.mac}})
        if (!value.isEmpty())
            line += QStringLiteral("、%1 %2").arg(name, value);
    // The line is posted rather than written directly, so it shows at the next refresh like every
    // other log line.
    m_model.Post(index, [line](FleetRow& r) { r.log << line; });
}

void FleetWindow::ScanEnded(bool cancelled) {
    const int found = int(m_scanner->Found().size());
    PBScan->setValue(100);
    BtScan->setText(QStringLiteral("検索(&S)"));
    statusBar()->showMessage(QStringLiteral("検索%1: X-Port %2台")
                                 .arg(cancelled ? QStringLiteral("中止") : QStringLiteral("終了"))
                                 .arg(found));
    // This slot runs inside the scanner's own signal, so the scanner is deleted later instead of
    // being destroyed mid-emission.
    m_scanner.release()->deleteLater();
    UpdateCommands();
    // The count is taken before the scanner is released.
    emit ScanFinished(found);
}

void FleetWindow::BtCheckClick() {
    StartRun(false);
}

void FleetWindow::BtUpdateClick() {
    const QList<int> rows = m_model.SelectedRows();
    if (rows.isEmpty()) {
        QMessageBox::information(this, kCaption, QStringLiteral("R/Wが選択されていません。"));
        return;
    }
    // The image may have changed since the report to retry was read.
    if (!m_retryPath.isEmpty() && !RetryImageAccepted(m_retryPath))
        return;
    const QString image = m_image.isEmpty() ? QStringLiteral("内蔵データ") : m_imageName;
    const QString text =
        QStringLiteral("ROMデータ「%1」（CRC: %2）を %3台のR/Wに書き込みます。よろしいですか？")
            .arg(image, Hex4(m_imageCrc))
            .arg(rows.size());
    // "No" is the default, so a stray Enter writes nothing.
    if (QMessageBox::question(this, kCaption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    StartRun(true, rows);
}

bool FleetWindow::StartRun(bool update, QList<int> rows) {
    if (Running() || Scanning())
        return false;
    // With no rows given, the selection is used, as for a check.
    if (rows.isEmpty())
        rows = m_model.SelectedRows();
    if (rows.isEmpty()) {
        QMessageBox::information(this, kCaption, QStringLiteral("R/Wが選択されていません。"));
        return false;
    }
    // The port is taken after the selection check, so a run that is refused early never holds it.
    if (!TakePortGuard())
        return false;
    FleetRun::Job job;
    job.rows = rows;
    job.update = update;
    job.policy = Policy();
    job.parallel = EdParallel->value();
    job.image = m_image;
    job.imageName = m_imageName;
    job.testPauseMs = TestPauseMs;
    QString error;
    if (!m_run->Start(job, &error)) {
        QMessageBox::warning(this, kCaption, error);
        return false;
    }
    statusBar()->showMessage(update ? QStringLiteral("アップデート中...") : QStringLiteral("R/W確認中..."));
    UpdateCommands();
    return true;
}

void FleetWindow::BtStopClick() {
    if (!Running())
        return;
    // The first stop only lets the running R/Ws finish, so it needs no question.
    if (m_run->Stops() == 0) {
        m_run->Stop();
        statusBar()->showMessage(
            QStringLiteral("停止中: 新しいR/Wは開始しません。実行中のR/Wは最後まで書き込みます。"));
    } else {
        // The immediate stop asks first, since it can leave R/Ws in boot mode in the middle of a
        // write.
        const QString text = QStringLiteral(
            "実行中のR/Wをすぐに停止しますか？\n書き込み途中のR/Wはブートモードのまま残ります"
            "（再書込みで復旧できます）。");
        if (QMessageBox::question(this, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
        m_run->Stop();
    }
    UpdateCommands();
}

void FleetWindow::RunEnded() {
    // Applies every posted change before the journal is compared with the rows.
    m_model.Refresh();
    // Rows cut off now (stopped at once) offer their re-write. One reading of the journal for all.
    QSet<QString> unfinished;
    for (const JournalRecord& last : m_journal.LastStates())
        if (IsUnfinished(last))
            unfinished.insert(QStringLiteral("%1:%2").arg(last.host).arg(last.port));
    for (int i = 0; i < m_model.rowCount(); ++i) {
        const FleetRow& r = m_model.Row(i);
        const bool cut = unfinished.contains(r.Label());
        // A post goes out only when a flag changes, so rows that are already right cause no
        // repaint.
        if (cut != r.cutOff)
            m_model.Post(i, [cut](FleetRow& row) { row.cutOff = cut; });
    }
    // Applies the flag changes now, so the tooltips are right when RunFinished goes out.
    m_model.Refresh();
    UpdateCommands();
    statusBar()->showMessage(QStringLiteral("終了しました"));
    emit RunFinished();
    // The close now finds no run active, so it is accepted.
    if (m_closeWhenDone)
        close();
}

void FleetWindow::Rewrite(int row) {
    // The roll-out re-writes an R/W whose cut-off update the journal knows, as the main window
    // does after its question.
    StartRun(true, {row});
}

FleetLogDialog* FleetWindow::ShowRowLog(int row) {
    if (row < 0 || row >= m_model.rowCount())
        return nullptr;
    auto* dialog = new FleetLogDialog(m_model, row, m_journal, this);
    // Each dialog deletes itself on close, and the dialog is the context of the Finished
    // connection, so that connection ends with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &FleetLogDialog::RewriteRequested, this, [this, row] { Rewrite(row); });
    dialog->SetRewriteEnabled(!Running());
    // The re-write button is enabled again once the run ends.
    connect(m_run.get(), &FleetRun::Finished, dialog,
            [this, dialog] { dialog->SetRewriteEnabled(!Running()); });
    dialog->show();
    return dialog;
}

void FleetWindow::closeEvent(QCloseEvent* event) {
    // With no run active, a close cancels any scan, gives up the port and is accepted.
    if (!Running()) {
        // A scan only asks: it ends with the window.
        if (Scanning())
            m_scanner->Cancel();
        m_guard.Release();
        event->accept();
        emit Closed();
        return;
    }
    event->ignore();
    // The first close during a run asks, then starts the first stop and closes once the run ends.
    if (m_run->Stops() == 0) {
        const QString text = QStringLiteral(
            "R/Wのアップデート中です。\n新しいR/Wは開始せず、実行中のR/Wが終わってから閉じますか？");
        if (QMessageBox::question(this, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
        m_closeWhenDone = true;
        m_run->Stop();
        UpdateCommands();
        return;
    }
    // Already stopping: a further close is the second stop.
    BtStopClick();
    m_closeWhenDone = true;
}

void FleetWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Drags are accepted only when no run is active and they carry files.
    if (!Running() && !DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void FleetWindow::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    event->acceptProposedAction();
    // The load runs after the drop event has returned, and the run state is checked again at that
    // moment. Only the first dropped file is loaded.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            if (!files.isEmpty() && !Running())
                LoadImage(files.first());
        },
        Qt::QueuedConnection);
}
