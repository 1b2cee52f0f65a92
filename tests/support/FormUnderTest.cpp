#include "FormUnderTest.h"

#include <QPlainTextEdit>
#include <QTest>

#include "TestController.h"

namespace {
constexpr int kStartUpMs = 60000;  // the R/W search tries four speeds
}

FormUnderTest::FormUnderTest(const tagTCPIPPara& para, int reWriteMode) {
    // The tests' short pauses; the window made its controller in its constructor.
    FlashWrRXCont->ShortenPauses(kTestPauseMs);
    form.ResetWait = kTestPauseMs;
    form.ConnectionQuestion = [this, para, reWriteMode](tagTCPIPPara& asked, int& mode) {
        ++connectionQuestions;
        asked = para;
        mode = reWriteMode;
        return true;
    };
}

bool FormUnderTest::Show() {
    form.show();
    // The first showing's handler runs the check from the event loop; the suffix is added just
    // before it, and the wait here only looks again once that handler has returned.
    return QTest::qWaitFor([this] { return form.windowTitle().endsWith(TRXProgAppForm::kCaptionSuffix); },
                           kStartUpMs);
}

QStringList FormUnderTest::MemoLines() const {
    QStringList lines = form.SPTMemo->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
