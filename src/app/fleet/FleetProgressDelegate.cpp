/*
 * Draws the progress column as a bar in the style's own look for rows whose kPercentRole is 0 or
 * more, and hands every other cell to the base delegate.
 */
#include "FleetProgressDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include "FleetModel.h"

void FleetProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const int percent = index.data(FleetModel::kPercentRole).toInt();
    // The model gives -1 for rows that are not running, so those cells fall back to the plain
    // text, which Cell leaves empty.
    if (index.column() != FleetModel::kColProgress || percent < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    // The bar is inset 2 px on each side so it does not touch the grid lines.
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.state = option.state | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    bar.palette = option.palette;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percent;
    bar.text = QStringLiteral("%1%").arg(percent);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    const QWidget* widget = option.widget;
    // Without a widget, the application's style draws the bar.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}
