/*
 * Builds the fixed-size, always-on-top result window of one firmware update. It has a maroon
 * instruction line over a centred blue stage label, and a "確認" button that accepts the dialog. The
 * constructor only lays the controls out; the caller fills both labels.
 */
#include "TConfirm1Dlg.h"

#include <QLabel>
#include <QPushButton>

#include "UiLook.h"

namespace {
constexpr int kClientWidth = 313;
constexpr int kClientHeight = 190;
const QColor kMaroon(0x80, 0x00, 0x00);

// Only the WindowText role of a copy of the label's palette changes, so the label's other roles
// keep their inherited colours.
void SetTextColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
}  // namespace

TConfirm1Dlg::TConfirm1Dlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("マイコンへの書き込み"));
    setFont(GothicFont(12));

    Label2 = new QLabel(this);
    // The instruction is nineteen full-width characters: it needs nearly the whole width.
    Label2->setGeometry(4, 8, kClientWidth - 4, 22);
    Label2->setFont(GothicFont(16));
    SetTextColour(Label2, kMaroon);

    Label1 = new QLabel(this);
    Label1->setGeometry(8, 40, 297, 97);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(GothicFont(12));
    SetTextColour(Label1, Qt::blue);

    OKBtn = new QPushButton(QStringLiteral("確認"), this);
    OKBtn->setGeometry(119, 152, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Fixing the size keeps the hand-placed geometries valid, since the window cannot be resized.
    SetClientSizeCentred(this, kClientWidth, kClientHeight);
}
