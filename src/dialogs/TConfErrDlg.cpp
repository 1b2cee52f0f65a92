/*
 * Lays out the write-error settings dialog at fixed positions: a blue re-write check box, a
 * read-only, unwrapped memo with the recovery steps, and Set and Cancel buttons that accept and
 * reject. It keeps no state beyond its widgets; the caller reads the check box after the dialog
 * closes.
 */
#include "TConfErrDlg.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "UiLook.h"

TConfErrDlg::TConfErrDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("書き込みエラー時の設定"));
    setFont(GothicFont(12));

    CBReWrite = new QCheckBox(QStringLiteral("再書き込みを行う"), this);
    CBReWrite->setGeometry(16, 12, 300, 22);
    QPalette blue = CBReWrite->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    CBReWrite->setPalette(blue);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(16, 42, 328, 166);
    Memo1->setFont(GothicFont(13));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The memo's base takes the palette's button colour, so the read-only instructions look like
    // part of the dialog rather than an input field.
    QPalette face = Memo1->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    Memo1->setPalette(face);
    // The indented lines begin with one ideographic space.
    Memo1->setPlainText(
        QStringLiteral("書き込みに失敗した場合\n"
                       "　・上のチェックボックスにチェックをいれる\n"
                       "　・R/Wの電源を入れ直す\n"
                       "　・再度書き込みを行う\n"
                       "\n"
                       "ベリファイに失敗した場合\n"
                       "　・上のチェックボックスにチェックをいれない\n"
                       "　・R/Wの電源を入れ直す\n"
                       "　・再度書き込みを行う"));

    OKBtn = new QPushButton(QStringLiteral("設定"), this);
    OKBtn->setGeometry(180, 220, 78, 26);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setGeometry(266, 220, 78, 26);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    SetClientSizeCentred(this, 360, 258);
}
