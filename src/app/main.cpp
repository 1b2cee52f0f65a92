// vq7update: the VQ7 firmware update tool. `--fleet` opens the window for many R/Ws alone, without
// the connection dialog of the one-R/W window.

#include <QApplication>

#include "TRXProgAppForm.h"
#include "Translations.h"
#include "dialogs/TAboutBox.h"
#include "dialogs/UiLook.h"
#include "fleet/FleetWindow.h"
#include "journal/UpdateJournal.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vq7update"));
    QApplication::setApplicationVersion(QStringLiteral(VQ7_PRODUCT_VERSION));
    InstallJapaneseQtTexts();
    // The program's own messages beside the system's Japanese texts follow the user's language.
    InstallProgramTranslation(false);

    if (QApplication::arguments().contains(QStringLiteral("--fleet"))) {
        UpdateJournal journal;
        FleetWindow fleet(journal);
        fleet.show();
        return app.exec();
    }
    TRXProgAppForm form;
    new TAboutBox(&form);  // hidden until the Help menu asks for it; lives with the window
    form.show();
    return app.exec();
}
