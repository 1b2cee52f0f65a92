#include "UiLook.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

namespace {

// The Japanese families, best first, as Mincho and Gothic pairs; one list for every platform. The
// log's stage lines are padded counting a full-width character as two columns, which lines up only
// where a Latin letter or blank is exactly half as wide as a kana: the fixed-pitch families come
// first, the proportional ones only where none of those is installed.
struct FamilyPair {
    const char* mincho;
    const char* gothic;
};
constexpr FamilyPair kFamilies[] = {
    {"IPAMincho", "IPAGothic"},                          // Linux: fonts-ipafont
    {"Noto Sans Mono CJK JP", "Noto Sans Mono CJK JP"},  // Linux: fonts-noto-cjk (no fixed Mincho)
    {"ＭＳ 明朝", "ＭＳ ゴシック"},                      // Windows, Japanese names
    {"MS Mincho", "MS Gothic"},                          // ... and their ASCII names
    {"Meiryo", "Meiryo"},  // proportional from here on; Windows without the MS faces
    {"IPAexMincho", "IPAexGothic"},
    {"Noto Serif CJK JP", "Noto Sans CJK JP"},
    {"serif", "sans-serif"},
};

QFont JapaneseFont(const char* FamilyPair::*style, int pixelSize) {
    QStringList families;
    for (const FamilyPair& pair : kFamilies) families << QString::fromUtf8(pair.*style);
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
    return JapaneseFont(&FamilyPair::mincho, pixelSize);
}

QFont GothicFont(int pixelSize) {
    return JapaneseFont(&FamilyPair::gothic, pixelSize);
}

bool InstallJapaneseQtTexts() {
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/qtbase_ja.qm")) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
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
