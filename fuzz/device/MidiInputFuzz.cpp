// Whatever arrives from an input, in whatever pieces: the decoder and the
// SysEx machines must stay inside each message, recover at the next F7, and
// a mapping rebuilt from the answers must go back out as valid SysEx.
//
// Input: chunks of <length byte> <bytes>, each one delivery.
#include "device/VelmoraMidiEngine.h"
#include "platform/FakeMidiBackend.h"
#include "platform/FakePacer.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vplat::FakePacer pacer;
    vplat::FakeMidiBackend backend;
    backend.setInputPorts({"Touch Board"});
    backend.setOutputPorts({"Touch Board"});
    VelmoraMidiEngine engine(nullptr, &backend, &pacer);
    engine.Init();

    std::vector<VelmoraSensorsState> states;
    int offsets = 0, notes = 0;
    QObject::connect(&engine, &VelmoraMidiEngine::UpdateStateFromSysEX,
                     [&](VelmoraSensorsState s) {
                         if (states.size() < 4)
                             states.push_back(s);
                     });
    QObject::connect(&engine, &VelmoraMidiEngine::SendTemporalOffset, [&](int o) { offsets += o == 0; });
    QObject::connect(&engine, &VelmoraMidiEngine::MidiPlay, [&](int c, int n, int v) {
        notes += c == 0 && n == 60 && v == 64;
    });

    size_t i = 0;
    while (i < size) {
        const size_t n = std::min<size_t>(data[i], size - i - 1);
        std::vector<unsigned char> m(data + i + 1, data + i + 1 + n);
        engine.midiProcess(&m);
        i += 1 + n;
    }

    // After an F7 everything reads normally again.
    offsets = notes = 0;
    for (std::vector<unsigned char> m : {std::vector<unsigned char>{0xF7},
                                         std::vector<unsigned char>{0xF0, 0x7D, 0x16, 0x40, 0xF7},
                                         std::vector<unsigned char>{0x90, 0x3C, 0x40}})
        engine.midiProcess(&m);
    if (offsets != 1 || notes != 1)
        std::abort();

    for (const VelmoraSensorsState& s : states) {
        backend.clearSent();
        engine.SendStateRemote(s, 0, 0.2f, false);
        engine.SendStateRemote(s, 0, 0.2f, true);
        engine.SendState(s, 0);
        for (const auto& sent : backend.sent()) {
            const auto& b = sent.bytes;
            if (b.size() < 4 || b.front() != 0xF0 || b.back() != 0xF7)
                std::abort();
            // The mapping's count byte is the state's own count; every
            // nibble and plain data byte must be a valid data byte.
            const bool count = b[2] == 0x02 && b.size() == 5;
            for (size_t k = 1; k + 1 < b.size(); ++k)
                if (!count && b[k] > (b[2] == 0x03 && k > 2 ? 0x0F : 0x7F))
                    std::abort();
        }
    }
    return 0;
}
