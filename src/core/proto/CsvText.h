#pragma once

#include <QString>
#include <QStringList>

// One field as a CSV line holds it, safe in a spreadsheet: a text that one would run as a formula
// (a leading =, +, -, @, tab or CR) starts with an apostrophe; control characters become spaces (so
// no field holds a line break); a field with a comma or a quote is quoted, its quotes doubled.
QString CsvField(const QString& text);

// One line of a CSV file as spreadsheets read it: its fields as CsvField writes them, joined by
// commas, the line ended by CR LF.
QString CsvLine(const QStringList& fields);
