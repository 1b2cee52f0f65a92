/*
 * Backs the fleet table, keeping its rows in m_rows on the window's thread and turning each
 * FleetRow into cell text, a check state, a bar percentage, a tooltip or an alignment when a view
 * calls data(). Workers never write m_rows: Post queues a change under m_mutex, and Refresh, which
 * the timer started in the constructor calls every kRefreshMs, swaps the queue out, applies each
 * change, trims long logs and sends one dataChanged for every row touched. SetRows and AddRows
 * reshape the list with reset or insert notifications. SetRows also drops pending posts, because
 * their row numbers would point into the old list.
 */
#include "FleetModel.h"

#include <QHash>
#include <QMutexLocker>

#include <algorithm>

namespace {

// Keeps a row's log from growing without end over a long run; the full record is the journal.
constexpr int kMaxLogLines = 5000;

// One decimal place, so 12.345 seconds reads "12.3 秒".
QString Seconds(double s) {
    return QStringLiteral("%1 秒").arg(s, 0, 'f', 1);
}

}  // namespace

// The table is built once, on the first call. A name it does not hold comes back unchanged, so
// stages already named in the window's words pass through as they are.
QString FleetStageText(const QString& stage) {
    static const QHash<QString, QString> kWords = {
        {QStringLiteral("check"), QStringLiteral("R/W確認")},
        {QStringLiteral("udp"), QStringLiteral("UDPポート")},
        {QStringLiteral("image"), QStringLiteral("ROMデータ")},
        {QStringLiteral("update"), QStringLiteral("アップデート")},
        {QStringLiteral("version"), QStringLiteral("バージョン")},
        {QStringLiteral("ROM Version"), QStringLiteral("ROMバージョン")},
    };
    return kWords.value(stage, stage);
}

// Only NG and interrupted rows carry their stage. For example, NG at stage "udp" reads "NG
// UDPポート", and NG with no stage reads just "NG".
QString FleetResultText(const FleetRow& row) {
    const auto withStage = [&row](const QString& word) {
        return row.stage.isEmpty() ? word : word + QLatin1Char(' ') + FleetStageText(row.stage);
    };
    switch (row.result) {
        case FleetResult::NotRun:
            return QStringLiteral("未実行");
        case FleetResult::Waiting:
            return QStringLiteral("待機中");
        case FleetResult::Running:
            return QStringLiteral("実行中");
        case FleetResult::Ok:
            return QStringLiteral("OK");
        case FleetResult::Ng:
            return withStage(QStringLiteral("NG"));
        case FleetResult::Skipped:
            return QStringLiteral("SKIP");
        case FleetResult::Interrupted:
            return withStage(QStringLiteral("中断"));
    }
    // Reached only when `result` holds a value outside the enumerators; the cell is then blank.
    return {};
}

// The timer runs for the model's whole life, even when nothing is posted, because Refresh also
// repaints running rows whose time keeps counting.
FleetModel::FleetModel(QObject* parent) : QAbstractTableModel(parent) {
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &FleetModel::Refresh);
    m_refresh.start();
}

// A flat table: any valid parent (a child index) has no rows beneath it.
int FleetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FleetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// The stage and progress columns stay blank unless the row is running. The time column counts live
// from `start` while running and shows the stored `seconds` once ended. For example, a row started
// 2500 ms ago shows "2.5 秒".
QString FleetModel::Cell(const FleetRow& r, int column) const {
    switch (column) {
        case kColAddress:
            return r.Label();
        case kColModel:
            return r.model;
        case kColRomBefore:
            return r.romBefore;
        case kColStage:
            return r.Running() ? FleetStageText(r.stage) : QString();
        case kColProgress:
            // A running stage with percent -1 (no progress known) leaves the cell empty rather
            // than showing "-1%".
            return r.Running() && r.percent >= 0 ? QStringLiteral("%1%").arg(r.percent) : QString();
        case kColResult:
            return FleetResultText(r);
        case kColRomAfter:
            return r.romAfter;
        case kColTime:
            // A null start means the row never began, so the time column stays empty instead of
            // showing "0.0 秒".
            if (r.start.isNull())
                return {};
            return Seconds(r.Running() ? r.start.msecsTo(QDateTime::currentDateTime()) / 1000.0 : r.seconds);
        default:
            return {};
    }
}

QVariant FleetModel::data(const QModelIndex& index, int role) const {
    // Guards against a view asking for a row beyond the list, such as between a reset and its
    // repaint.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FleetRow& r = m_rows.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Cell(r, index.column());
        case Qt::CheckStateRole:
            if (index.column() == kColSelect)
                return r.selected ? Qt::Checked : Qt::Unchecked;
            return {};
        case kPercentRole:
            // Ended or waiting rows give -1, so the delegate never draws a stale bar left from a
            // finished run.
            return r.Running() ? r.percent : -1;
        case Qt::ToolTipRole:
            // The cut-off hint shows on every column of the row, not only one cell.
            if (r.cutOff)
                return QStringLiteral("前回のアップデートが途中で終わっています（ダブルクリックで再書込み）");
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == kColTime)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

// Vertical headers and roles other than display fall back to the base class.
QVariant FleetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList kHeaders = {
        QStringLiteral("選択"),     QStringLiteral("アドレス:ポート"),
        QStringLiteral("機種"),     QStringLiteral("更新前"),
        QStringLiteral("段階"),     QStringLiteral("進捗"),
        QStringLiteral("結果"),     QStringLiteral("更新後"),
        QStringLiteral("所要時間"),
    };
    // The header order follows the Column enum; a section past the list gets an empty string from
    // value().
    return kHeaders.value(section);
}

Qt::ItemFlags FleetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == kColSelect)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Only the checkbox is writable. Any value other than Qt::Checked, a partial check included,
// clears the selection. The change notifies just this one cell.
bool FleetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kColSelect || role != Qt::CheckStateRole)
        return false;
    m_rows[index.row()].selected = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

void FleetModel::SetRows(const QList<FleetRow>& rows) {
    {
        // Pending posts are cleared first, under the lock, so that a change queued for an old row
        // number cannot land on the new row that takes its place.
        QMutexLocker lock(&m_mutex);
        m_posted.clear();
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// Duplicates are judged by address and port, against both the table and the batch itself. For
// example, [A:9004, A:9004, B:10777] with A already present adds only B and returns 1. New rows go
// at the end, so existing row numbers, and any posts aimed at them, stay valid.
int FleetModel::AddRows(const QList<FleetRow>& rows) {
    QList<FleetRow> fresh;
    for (const FleetRow& r : rows) {
        const bool known = Find(r.address, r.port) >= 0 ||
                           std::any_of(fresh.cbegin(), fresh.cend(),
                                       [&](auto& f) { return f.address == r.address && f.port == r.port; });
        if (!known)
            fresh << r;
    }
    if (fresh.isEmpty())
        return 0;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + fresh.size() - 1));
    m_rows += fresh;
    endInsertRows();
    return int(fresh.size());
}

// A linear search that returns the first match, or -1 when no row has that address and port.
int FleetModel::Find(const QString& address, int port) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).address == address && m_rows.at(i).port == port)
            return i;
    return -1;
}

QList<int> FleetModel::SelectedRows() const {
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).selected)
            rows << i;
    return rows;
}

void FleetModel::SetAllSelected(bool selected) {
    for (FleetRow& r : m_rows) r.selected = selected;
    // An empty table sends no signal, since index(0, …) would not be valid.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, kColSelect), index(int(m_rows.size()) - 1, kColSelect),
                         {Qt::CheckStateRole});
}

// Only the queueing happens under the lock; the change itself runs later, inside Refresh on the
// model's thread. The row number is checked there, not here.
void FleetModel::Post(int row, std::function<void(FleetRow&)> change) {
    QMutexLocker lock(&m_mutex);
    m_posted.emplace_back(row, std::move(change));
}

// The queue is swapped out under the lock so that changes run without holding it. Posts that
// arrive meanwhile wait for the next tick.
void FleetModel::Refresh() {
    decltype(m_posted) posted;
    {
        QMutexLocker lock(&m_mutex);
        posted.swap(m_posted);
    }
    // first starts at the row count and last at -1, so if no row is touched, last stays below 0
    // and no signal goes out.
    int first = int(m_rows.size());
    int last = -1;
    const auto touch = [&](int row) {
        first = qMin(first, row);
        last = qMax(last, row);
    };
    for (auto& [row, change] : posted) {
        // Changes for rows that no longer exist are dropped, including the -1 that FleetRun posts
        // for a host it cannot map.
        if (row < 0 || row >= m_rows.size())
            continue;
        FleetRow& r = m_rows[row];
        change(r);
        // Drops the oldest lines: a log of 5003 lines loses its first 3.
        if (r.log.size() > kMaxLogLines)
            r.log.remove(0, r.log.size() - kMaxLogLines);
        touch(row);
    }
    // A running R/W's time goes on without news from it.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).Running())
            touch(i);
    // One signal spans every column of every row from the first touched to the last. Touching rows
    // 2 and 7 repaints rows 2 through 7.
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
}
