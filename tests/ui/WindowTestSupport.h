#pragma once
// The main window under test: built on the fake MIDI backend (with the
// simulated instrument on "Touch Board" when asked), the manual audio output
// and the fake input, the fake pacer, in a temporary home and current
// directory. Widgets are found by their form names, the core and the dialogs
// as the window's Qt children.

#include "UiTestSupport.h"
#include "core/CoreTestSupport.h"

#include "core/MappingFile.h"
#include "core/VelmoraCore.h"
#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/FakeMidiBackend.h"
#include "platform/FakePacer.h"
#include "platform/ManualAudioOutput.h"
#include "platform/SimulatedDevice.h"
#include "ui/MainWindow.h"
#include "ui/VelmoraHandWidget.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWindow>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace windowtest {

using coretest::TempHome;

struct WindowOptions {
    bool device = true; // the simulated glove on "Touch Board"
    bool show = true;   // shown and exposed before the test goes on
    int deviceType = vplat::SimulatedDevice::Glove;
    vplat::SimulatedDevice::Dialect dialect = vplat::SimulatedDevice::Dialect::Nibbles;
};

// Runs the event loop for `ms` milliseconds.
inline void processEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

// Shows a top-level widget and runs the event loop until it is exposed and
// its layouts are settled (at most 5 s).
inline bool showAndExpose(QWidget& w)
{
    w.show();
    QElapsedTimer t;
    t.start();
    while (!(w.windowHandle() && w.windowHandle()->isExposed()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    processEventsFor(50);
    return w.windowHandle() && w.windowHandle()->isExposed();
}

// What the device shows of a node: its type and the value that type sends.
inline vplat::SimulatedDevice::Slot deviceSlotOf(const VelmoraSensorNode& n)
{
    int value = 0;
    switch (n.type) {
    case 0: value = n.note; break;
    case 1: case 3: case 5: value = n.control; break;
    case 2: case 4: case 6: value = n.action; break;
    default: break;
    }
    return {uint8_t(n.type), uint8_t(value)};
}

// The slots the glove holds after a state was sent: its first twelve
// sensors interleaved, the next six in order, the last six empty.
inline std::vector<vplat::SimulatedDevice::Slot> gloveSlotsOf(const VelmoraSensorsState& s)
{
    static const int order[18] = {0, 1, 2, 3, 8, 4, 9, 5, 10, 6, 11, 7, 12, 13, 14, 15, 16, 17};
    std::vector<vplat::SimulatedDevice::Slot> out;
    for (int k : order)
        out.push_back(deviceSlotOf(s.nodes.at(size_t(k))));
    for (int k = 0; k < 6; ++k)
        out.push_back({100, 0});
    return out;
}

// The pixel at a point of a widget, in the window's own rendering.
inline QColor pixelAt(QWidget& window, QWidget& w, QPoint at)
{
    const QImage image = window.grab().toImage();
    return image.pixelColor(w.mapTo(&window, at));
}

struct WindowRig {
    explicit WindowRig(WindowOptions o = {}) : device(o.deviceType, o.dialect)
    {
        midi.setClock(&pacer);
        device.attach(midi, "Touch Board");
        if (o.device)
            plugDevice();
        else
            unplugDevice();
        vplat::AudioBackends backends;
        out = new vplat::ManualAudioOutput;
        in = new vplat::FakeAudioInput;
        backends.out.reset(out);
        backends.in.reset(in);
        window = std::make_unique<MainWindow>(nullptr, &midi, &backends, &pacer);
        if (o.show)
            showAndExpose(*window);
    }
    ~WindowRig()
    {
        // The window (and its core) go before the doubles they use.
        window.reset();
    }

    void plugDevice()
    {
        midi.setInputPorts({"Touch Board"});
        midi.setOutputPorts({"Touch Board"});
    }
    void unplugDevice()
    {
        midi.setInputPorts({});
        midi.setOutputPorts({});
    }
    // Forgets what the device received so far.
    void clearDevice()
    {
        device.received.clear();
        device.receivedAt.clear();
        device.mapping.clear();
        pacer.clearPauses();
    }

    VelmoraCore& core()
    {
        auto* c = window->findChild<VelmoraCore*>();
        if (!c)
            throw std::runtime_error("the window has no core");
        return *c;
    }
    VelmoraHandWidget& hand() { return *get<VelmoraHandWidget>("widget"); }
    QString dataPath() { return core().getDataPath(); }

    // The window's child `name` of class T; throws when there is none.
    template <class T>
    T* get(const char* name)
    {
        T* o = window->findChild<T*>(QString::fromLatin1(name));
        if (!o)
            throw std::runtime_error(std::string("no child ") + name);
        return o;
    }
    // The window's only child dialog of class T.
    template <class T>
    T* dialog()
    {
        T* o = window->findChild<T*>(QString(), Qt::FindDirectChildrenOnly);
        if (!o)
            throw std::runtime_error("no such dialog");
        return o;
    }

    TempHome home;
    vplat::FakePacer pacer;
    vplat::FakeMidiBackend midi;
    vplat::SimulatedDevice device;
    vplat::ManualAudioOutput* out = nullptr; // owned by the audio engine
    vplat::FakeAudioInput* in = nullptr;     // owned by the audio engine
    std::unique_ptr<MainWindow> window;
};

} // namespace windowtest
