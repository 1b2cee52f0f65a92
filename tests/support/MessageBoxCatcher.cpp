/*
 * A 5 ms timer scans the top-level widgets and answers each visible message box once.
 */
#include "MessageBoxCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {
constexpr int kLookMs = 5;
constexpr char kAnswered[] = "vq7AnsweredByTest";
}  // namespace

MessageBoxCatcher::MessageBoxCatcher() {
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::Look);
    m_timer.start(kLookMs);
}

void MessageBoxCatcher::Look() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // The property marks a box that has already been handled, so a box still visible while it
        // closes is not recorded or clicked twice.
        if (!box || !box->isVisible() || box->property(kAnswered).toBool())
            continue;
        box->setProperty(kAnswered, true);
        texts << box->text();
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else
            box->done(QMessageBox::Ok);
    }
}
