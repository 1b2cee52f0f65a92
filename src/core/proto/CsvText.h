#pragma once

#include <QString>
#include <QStringList>

// One line of a CSV file as spreadsheets read it: fields joined by commas, a field with a comma, a
// quote or a line break quoted (its quotes doubled), the line ended by CR LF.
QString CsvLine(const QStringList& fields);
