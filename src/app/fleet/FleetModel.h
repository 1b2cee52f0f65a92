#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMutex>
#include <QTimer>

#include <functional>
#include <vector>

#include "FleetRow.h"

// The fleet window's rows, one per R/W, owned here on the window's thread. Workers never touch a
// row: they post changes (any thread), and a timer applies what was posted a few times a second and
// tells the view once for all of it, so the table's work does not grow with the exchanges.
class FleetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        kColSelect,
        kColAddress,
        kColModel,
        kColRomBefore,
        kColStage,
        kColProgress,
        kColResult,
        kColRomAfter,
        kColTime,
        kColumnCount
    };
    // The progress column's percentage (-1: no bar).
    static constexpr int kPercentRole = Qt::UserRole + 1;
    static constexpr int kRefreshMs = 200;

    explicit FleetModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Replaces every row (nothing may run).
    void SetRows(const QList<FleetRow>& rows);
    // Adds the R/Ws not yet in the table; returns how many were new.
    int AddRows(const QList<FleetRow>& rows);
    const FleetRow& Row(int row) const { return m_rows.at(row); }
    int Find(const QString& address, int port) const;
    QList<int> SelectedRows() const;
    void SetAllSelected(bool selected);

    // A change of one row from any thread; it shows at the next refresh.
    void Post(int row, std::function<void(FleetRow&)> change);
    // Applies what was posted now and tells the view (the timer calls it; tests may too).
    void Refresh();

  private:
    QString Cell(const FleetRow& r, int column) const;

    QList<FleetRow> m_rows;
    QTimer m_refresh;
    QMutex m_mutex;
    std::vector<std::pair<int, std::function<void(FleetRow&)>>> m_posted;
};
