/*
 * Keeps each wait window in a list, where its handle is its position plus one and destroying it
 * only sets a flag, so handles stay unique and never 0. Show and destroy calls with an unknown
 * handle do nothing. The connection question is counted, keeps the record it started from, and is
 * answered from the stored choice.
 */
#include "TestUi.h"

int TestUi::OpenWaitWindows() const {
    return int(std::count_if(waitWindows.cbegin(), waitWindows.cend(),
                             [](const WaitWindow& w) { return !w.destroyed; }));
}

int TestUi::CreateWaitWindow() {
    WaitWindow w;
    w.handle = int(waitWindows.size()) + 1;  // never 0, which a null UI returns
    waitWindows.append(w);
    return w.handle;
}

TestUi::WaitWindow* TestUi::Find(int handle) {
    for (WaitWindow& w : waitWindows)
        if (w.handle == handle)
            return &w;
    return nullptr;
}

void TestUi::ShowWaitWindow(int handle, const QString& caption, const QString& label) {
    if (WaitWindow* w = Find(handle)) {
        w->caption = caption;
        w->label = label;
        ++w->shows;
    }
}

void TestUi::DestroyWaitWindow(int handle) {
    if (WaitWindow* w = Find(handle))
        w->destroyed = true;
}

bool TestUi::AskConnection(tagTCPIPPara& para, int& reWriteMode) {
    ++connectionQuestions;
    askedWith = para;
    if (!m_answer)
        return false;
    para = *m_answer;
    reWriteMode = m_reWriteMode;
    return true;
}
