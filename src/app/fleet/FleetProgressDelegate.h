#pragma once

#include <QStyledItemDelegate>

// Paints the progress column of the fleet table as a progress bar per running R/W, in the style's
// own look; every other cell as usual.
class FleetProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
