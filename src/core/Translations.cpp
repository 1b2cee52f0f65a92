#include "Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace {
bool Install(const QString& path) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(path) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}
}  // namespace

bool InstallProgramTranslation(bool withQtTexts) {
    // The first language the user asks for decides: "ja" anywhere in the list but first means the
    // user reads another language better.
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty() || QLocale(languages.first()).language() != QLocale::Japanese)
        return false;
    if (withQtTexts)
        Install(QStringLiteral(":/i18n/qtbase_ja.qm"));
    return Install(QStringLiteral(":/i18n/vq7_ja.qm"));
}
