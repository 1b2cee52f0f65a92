#pragma once

#include <QStringList>

#include "MessageBoxCatcher.h"
#include "TRXProgAppForm.h"
#include "Types.h"

// The real main window as tests run it: the connection question answered with `para` (an address
// the test gives, never one proposed from this machine's adapters) and `reWriteMode`, every
// message box answered and recorded, and the tests' short pauses.
class FormUnderTest {
  public:
    FormUnderTest(const tagTCPIPPara& para, int reWriteMode);

    // Shows the window and returns once its start-up check has run.
    bool Show();
    // The log's lines; each ends with a line break, which starts no line of its own.
    QStringList MemoLines() const;
    // The lines logged from line `from` on.
    QStringList LinesFrom(int from) const { return MemoLines().mid(from); }

    MessageBoxCatcher boxes;
    TRXProgAppForm form;
    int connectionQuestions = 0;
};
