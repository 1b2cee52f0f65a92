/*
 * Builds the About dialog at fixed positions: a sunken panel holding the program icon, product
 * name, version line and a two-line description, with an OK button that accepts. The first box
 * made registers itself in the global AboutBox and clears it again when destroyed.
 */
#include "TAboutBox.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "UiLook.h"
#include "platform/Platform.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setFont(GothicFont(12));

    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 304, 142);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(10, 10, 48, 48);
    ProgramIcon->setPixmap(::ProgramIcon().pixmap(48, 48));

    ProductName = new QLabel(QStringLiteral("VQ7ファームウェアアップデートツール"), Panel1);
    ProductName->setGeometry(70, 16, 226, 20);
    Version = new QLabel(Panel1);
    Version->setGeometry(70, 42, 226, 20);
    Comments =
        new QLabel(QStringLiteral("VQ7X-N417W4 R/W のファームウェアを\nLAN 経由で書き換えます。"), Panel1);
    Comments->setGeometry(10, 80, 286, 48);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(122, 158, 76, 26);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    SetClientSizeCentred(this, 320, 194);
    FormCreate();
    // A later box leaves the pointer alone, so AboutBox keeps naming the first one.
    if (!AboutBox)
        AboutBox = this;
}

TAboutBox::~TAboutBox() {
    if (AboutBox == this)
        AboutBox = nullptr;
}

// The version text comes from the platform at creation, so the label is set once and never
// refreshed.
void TAboutBox::FormCreate() {
    // Three blanks before "Version", one after; nothing after the version itself.
    Version->setText(QStringLiteral("VQ7Update   Version ") + Platform::GetProductVersion());
}
