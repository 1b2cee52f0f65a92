/*
 * Lays out the wait window. A raised panel covers the whole 320×104 client area and holds a
 * centred message label, a sunken frame around a text-less progress bar, and a Cancel button. The
 * window hints leave a title bar without a close box. Nothing is connected to the button here.
 */
#include "TGuage1Dlg.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "UiLook.h"

TGuage1Dlg::TGuage1Dlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("変換実行中"));
    setFont(GothicFont(12));

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 320, 104);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);

    Label1 = new QLabel(Panel1);
    Label1->setGeometry(8, 16, 304, 20);
    Label1->setAlignment(Qt::AlignCenter);

    Panel2 = new QFrame(Panel1);
    Panel2->setGeometry(8, 42, 304, 22);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    ProgressBar1 = new QProgressBar(Panel2);
    // The bar sits 2 pixels inside its 304×22 frame, at 300×18, so the sunken border shows on
    // every side.
    ProgressBar1->setGeometry(2, 2, 300, 18);
    ProgressBar1->setTextVisible(false);

    Button1 = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    Button1->setGeometry(122, 70, 76, 26);

    SetClientSizeCentred(this, 320, 104);
}
