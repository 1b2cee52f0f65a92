#pragma once

#include <QStringList>

class QMimeData;

// The dropped items that are files on this machine, in the order they were dropped.
QStringList DroppedFiles(const QMimeData* mime);
