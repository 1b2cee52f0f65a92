// Firmware files dropped on the main window replace the image that the update writes.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPlainTextEdit>

#include <exception>

#include "DroppedFiles.h"
#include "TRXProgAppForm.h"
#include "controller/TFlashWrRXCont.h"

void TRXProgAppForm::SetUpDrops() {
    setAcceptDrops(true);
    // The log would take the drop as text; a file dropped anywhere in the window is for the window.
    SPTMemo->setAcceptDrops(false);
    SPTMemo->viewport()->setAcceptDrops(false);
}

void TRXProgAppForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_searching && !DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TRXProgAppForm::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    event->acceptProposedAction();
    // Loaded once the drop has finished, so a message box of the load does not hold up the drag's
    // source.
    QMetaObject::invokeMethod(
        this, [this, files] { DropFiles(files); }, Qt::QueuedConnection);
}

void TRXProgAppForm::DropFiles(const QStringList& files) {
    // Also a drop that was handed over just before the start-up search began.
    if (m_searching)
        return;
    try {
        WMDropFiles(files);
    } catch (const std::exception& e) {
        // A file that cannot be read: its message, and nothing else changes.
        ShowException(QString::fromUtf8(e.what()));
    }
}

void TRXProgAppForm::WMDropFiles(const QStringList& files) {
    raise();
    activateWindow();
    DropFileName = files.isEmpty() ? QString() : files.first();
    if (DropFileName.isEmpty() || !m_controller)
        return;
    const bool ok = m_controller->LoadImageFile(DropFileName);
    AddLog(ok ? QStringLiteral("OK: Read ROM Data") : QStringLiteral("NG: Read ROM Data"), 1);
}
