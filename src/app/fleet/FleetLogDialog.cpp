/*
 * Shows one fleet row's live log and this PC's update history for the row's address and port. It
 * offers a rewrite when the run listed first did not finish. The log follows the model: every
 * dataChanged whose range covers the row refreshes it. The history is read from the journal at
 * construction by ReloadHistory. The rewrite button disables itself and emits RewriteRequested,
 * and SetRewriteEnabled turns it back on.
 */
#include "FleetLogDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "FleetModel.h"
#include "journal/UpdateJournal.h"
#include "proto/HexText.h"
#include "workflow/Recovery.h"

namespace {

// A record at the end stage shows its result, with the failed stage's text added when there is
// one. Any other record belongs to a run that stopped partway and shows the stage it last reached.
QString ResultOf(const JournalRecord& r) {
    if (r.stage == QLatin1String(kJournalEnd))
        return r.failedStage.isEmpty() ? r.result
                                       : r.result + QLatin1Char(' ') + FleetStageText(r.failedStage);
    return QStringLiteral("途中（%1）").arg(JournalStageName(r.stage));
}

QString ImageNameText(const QString& name) {
    // The journal's name "built-in" is shown as the built-in data label; any other name is shown
    // as stored.
    return name == QLatin1String("built-in") ? QStringLiteral("内蔵データ") : name;
}

}  // namespace

FleetLogDialog::FleetLogDialog(FleetModel& model, int row, const UpdateJournal& journal, QWidget* parent)
    : QDialog(parent), m_model(model), m_row(row), m_journal(journal) {
    setWindowTitle(QStringLiteral("%1 のログ").arg(model.Row(row).Label()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("ログ"), this));
    SPTLog = new QPlainTextEdit(this);
    SPTLog->setReadOnly(true);
    SPTLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(SPTLog, 2);
    layout->addWidget(new QLabel(QStringLiteral("このPCでのアップデート履歴"), this));
    History = new QTableWidget(0, 6, this);
    History->setHorizontalHeaderLabels({QStringLiteral("日時"), QStringLiteral("結果"),
                                        QStringLiteral("機種"), QStringLiteral("更新前"),
                                        QStringLiteral("更新後"), QStringLiteral("ROMデータ")});
    History->verticalHeader()->setVisible(false);
    History->setEditTriggers(QAbstractItemView::NoEditTriggers);
    History->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    History->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(History, 1);
    STCutOff = new QLabel(this);
    STCutOff->setWordWrap(true);
    layout->addWidget(STCutOff);
    auto* buttons = new QHBoxLayout;
    BtRewrite = new QPushButton(QStringLiteral("再書込み(&W)"), this);
    BtClose = new QPushButton(QStringLiteral("閉じる"), this);
    buttons->addWidget(BtRewrite);
    buttons->addStretch(1);
    buttons->addWidget(BtClose);
    layout->addLayout(buttons);
    resize(720, 520);

    connect(BtClose, &QPushButton::clicked, this, &QDialog::close);
    connect(BtRewrite, &QPushButton::clicked, this, [this] {
        // Disabled at once so that further clicks ask for no more rewrites until the owner calls
        // SetRewriteEnabled.
        BtRewrite->setEnabled(false);
        emit RewriteRequested();
    });
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // Only changes whose row range includes this dialog's row redraw the log.
                if (from.row() <= m_row && m_row <= to.row())
                    ShowLog();
            });
    ShowLog();
    ReloadHistory();
}

void FleetLogDialog::ShowLog() {
    const QStringList& lines = m_model.Row(m_row).log;
    // Redraws only when the line count differs from the last drawing, and then replaces the whole
    // text.
    if (lines.size() == m_shownLines)
        return;
    m_shownLines = lines.size();
    QScrollBar* bar = SPTLog->verticalScrollBar();
    // The view jumps to the new end only if it was already at the end before the redraw.
    const bool atEnd = bar->value() == bar->maximum();
    SPTLog->setPlainText(lines.join(QLatin1Char('\n')));
    if (atEnd)
        bar->setValue(bar->maximum());
}

void FleetLogDialog::ReloadHistory() {
    const FleetRow& row = m_model.Row(m_row);
    // The last line of each update tells everything about it.
    QMap<QString, JournalRecord> runs;
    QStringList order;
    // Only records with this row's host and port count. Runs are listed in reverse order of first
    // appearance, and each keeps its last record. Example: A1, B1, A2 gives the order B, A, with A
    // shown from A2.
    for (const JournalRecord& r : m_journal.ReadAll()) {
        if (r.host != row.address || r.port != row.port)
            continue;
        if (!runs.contains(r.run))
            order.prepend(r.run);
        runs[r.run] = r;
    }
    History->setRowCount(int(order.size()));
    for (int i = 0; i < order.size(); ++i) {
        const JournalRecord& r = runs.value(order.at(i));
        const QStringList cells = {
            r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            ResultOf(r),
            r.model,
            r.romBefore,
            r.romAfter,
            QStringLiteral("%1 (CRC %2)").arg(ImageNameText(r.imageName), Hex4(r.imageCrc))};
        for (int c = 0; c < cells.size(); ++c) History->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    // Only the first listed run is checked. With no records there is neither a question nor a
    // button.
    const bool cut = !order.isEmpty() && IsUnfinished(runs.value(order.first()));
    // The main window's question after its search, answered here by the button.
    if (cut)
        STCutOff->setText(ResumeQuestion(ResumeOfferFor(runs.value(order.first()))));
    STCutOff->setVisible(cut);
    BtRewrite->setVisible(cut);
}

void FleetLogDialog::SetRewriteEnabled(bool enabled) {
    BtRewrite->setEnabled(enabled);
}
