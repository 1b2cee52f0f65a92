// Arbitrary bytes arriving from the device for any command: the first input byte picks the wait
// the controller is in, the rest is what the receive ring holds. The inquiry decoders of the test
// menu then read whatever the wait accepted. The clock runs fast so that every wait times out at
// once instead of after its real time-out.

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

#include "controller/TFlashWrRXCont.h"
#include "platform/Ticks.h"
#include "proto/BootDecode.h"
#include "proto/XPortFrames.h"

namespace {


using Decoder = QStringList (*)(const quint8*, int);
constexpr Decoder kDecoders[] = {
    BootDecode::SupportDevice, BootDecode::ClockMode, BootDecode::MulRatio, BootDecode::OpFreq,
    BootDecode::AreaList,      BootDecode::ProgSize,  BootDecode::DataArea, BootDecode::DataAreaInfo,
    BootDecode::BootStatus,    BootDecode::Sum};

TFlashWrRXCont* g_cont = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static quint32 now = 0;
    Ticks::SetSource([] { return now += 700; });
    static CountingMemo memo;
    g_cont = new TFlashWrRXCont(nullptr, &memo, tagMCUPara{}, nullptr);
    g_cont->SetUi(nullptr);
    g_cont->DispDebugInfo = 1;  // every log line built, dumps included
    g_cont->DispRecInfo = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    TFlashWrRXCont& c = *g_cont;
    c.Rx.Flush();
    c.Rx.Write(data + 1, int(qMin<size_t>(size - 1, 1 << 20)));
    const quint8 pick = data[0];
    quint8 frame[258 + 16] = {};  // the callers' inquiry buffer, with a guard
    int len = 0;
    quint8 status = 0;
    switch (pick % 6) {
        case 0:
            c.WaitRxByte(quint8(pick | 0x06), 1000);
            break;
        case 1:
            c.WaitRxCount(1000, (pick >> 3) + 1);
            break;
        case 2:
            c.WaitLockBitStatus(1000, status);
            break;
        case 3:
            if (c.WaitRxLongFrame(0x52, 3000, len))
                if (!(len <= TFlashWrRXCont::kRespBufSize))
                    abort();
            break;
        default: {
            // Inquiry answers: the response code is whatever the answer starts with.
            const quint8 code = size > 1 ? data[1] : 0;
            if (c.WaitRxFrame(code, 1000, len, frame)) {
                if (!(len <= 258))
                    abort();
                for (Decoder d : kDecoders) d(frame, len);
            }
            break;
        }
    }
    // The decoders also take answers that never passed a wait, cut anywhere.
    const int raw = int(qMin<size_t>(size - 1, 300));
    for (Decoder d : kDecoders) d(data + 1, raw);
    BootDecode::LockBitStatus(pick);
    return 0;
}
