// vq7update: the VQ7 firmware update tool.

#include <QApplication>

#include "TRXProgAppForm.h"
#include "dialogs/TAboutBox.h"
#include "dialogs/UiLook.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vq7update"));
    QApplication::setApplicationVersion(QStringLiteral(VQ7_PRODUCT_VERSION));
    InstallJapaneseQtTexts();

    TRXProgAppForm form;
    new TAboutBox(&form);  // hidden until the Help menu asks for it; lives with the window
    form.show();
    return app.exec();
}
