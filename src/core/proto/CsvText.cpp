#include "proto/CsvText.h"

QString CsvField(const QString& text) {
    QString f = text;
    // A spreadsheet runs these as a formula (or, after a tab or CR, as the next cell's). Device
    // texts reach these files as the devices sent them.
    static const QString kFormulaStart = QStringLiteral("=+-@\t\r");
    if (!f.isEmpty() && kFormulaStart.contains(f.front()))
        f.prepend(QLatin1Char('\''));
    for (QChar& c : f)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    if (!f.contains(QLatin1Char(',')) && !f.contains(QLatin1Char('"')))
        return f;
    return QLatin1Char('"') + f.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString CsvLine(const QStringList& fields) {
    QStringList quoted;
    for (const QString& f : fields) quoted << CsvField(f);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}
