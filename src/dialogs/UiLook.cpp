#include "UiLook.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

QFont JapaneseFont(const QStringList& families, int pixelSize) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    return f;
}

QPixmap IconPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // The chip with its pins.
    p.setPen(QPen(QColor(90, 90, 90), 2));
    for (int y = 17; y <= 29; y += 4) {
        p.drawLine(QPointF(3, y), QPointF(7, y));
        p.drawLine(QPointF(25, y), QPointF(29, y));
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(40, 40, 48));
    p.drawRoundedRect(QRectF(7, 14, 18, 17), 2, 2);
    // The arrow: new firmware going in.
    QPainterPath arrow;
    arrow.moveTo(12, 1);
    arrow.lineTo(20, 1);
    arrow.lineTo(20, 9);
    arrow.lineTo(25, 9);
    arrow.lineTo(16, 19);
    arrow.lineTo(7, 9);
    arrow.lineTo(12, 9);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0, 60, 160), 1));
    p.setBrush(QColor(30, 120, 255));
    p.drawPath(arrow);
    return pm;
}

}  // namespace

QFont MinchoFont(int pixelSize) {
    return JapaneseFont({QStringLiteral("IPAexMincho"), QStringLiteral("IPAMincho"),
                         QStringLiteral("Noto Serif CJK JP"), QStringLiteral("serif")},
                        pixelSize);
}

QFont GothicFont(int pixelSize) {
    return JapaneseFont({QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"),
                         QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")},
                        pixelSize);
}

void SetClientSizeCentred(QWidget* w, int width, int height) {
    w->setFixedSize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) icon.addPixmap(IconPixmap(size));
    return icon;
}
