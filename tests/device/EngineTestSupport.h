/*
 * Turns what the engine emits and sends into text that tests can compare as strings. A test feeds
 * bytes to the engine, directly or through a fake port, then reads the signal log or the hex of
 * the sent messages. Ports must be opened before anything can arrive through them, while direct
 * feeding needs no connection. With direct connections the log is complete once the emitting call
 * returns; with queued ones the event loop has to run first.
 */
#pragma once
// Shared pieces of the device-link tests: an engine on the fake backend and
// the fake pacer, and an ordered log of every signal it emits.

#include "device/VelmoraMidiEngine.h"
#include "platform/FakeMidiBackend.h"
#include "platform/FakePacer.h"

#include <QObject>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace devicetest {

using Bytes = std::vector<unsigned char>;

// Nine significant digits tell any two different float values apart, so comparing the strings is
// as strict as comparing the floats, while 0.5 still prints as "0.5".
inline std::string num(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// Upper case, two digits a byte and single spaces between, the form that bytes() reads back. An
// empty message gives an empty string.
inline std::string hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        if (!s.empty())
            s += ' ';
        s += buf;
    }
    return s;
}

// Parses "F0 7D 01 05 F7".
inline Bytes bytes(const std::string& text)
{
    Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Each byte needs two digits, since the position moves on by two whatever was read. Text
        // that does not start with a hex digit makes stoul throw, so a typing error in a test does
        // not pass as data. Empty text gives an empty message.
        out.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Every signal of the engine, in emission order, as one line each:
// "MidiPlay 0 60 0", "text NoteOn: ...", "SendControlValue 0.5", ...
class SignalLog : public QObject {
public:
    // The type decides which thread fills the log. A direct connection appends on the emitting
    // thread, a queued one on the thread the log lives in. The vectors have no lock, so tests in
    // which several threads emit at once need the queued type.
    explicit SignalLog(VelmoraMidiEngine& e, Qt::ConnectionType type = Qt::DirectConnection)
    {
        using E = VelmoraMidiEngine;
        // The slots below capture this helper and the next by value, because they run long after
        // the constructor has returned and its locals are gone.
        auto add = [this](std::string s) { events.push_back(std::move(s)); };
        auto i = [](int v) { return std::to_string(v); };
        // The "text " prefix is what signalsOnly() and texts() sort by, so no signal's line may
        // start with it.
        connect(&e, &E::SendStatusMessage, this, [=](QString t) { add("text " + t.toStdString()); }, type);
        connect(&e, &E::MidiPlay, this, [=](int c, int n, int v) { add("MidiPlay " + i(c) + " " + i(n) + " " + i(v)); }, type);
        connect(&e, &E::MidiStop, this, [=](int c, int n, int v) { add("MidiStop " + i(c) + " " + i(n) + " " + i(v)); }, type);
        connect(&e, &E::MidiChange, this, [=](int c, int n, int t, int v) {
            add("MidiChange " + i(c) + " " + i(n) + " " + i(t) + " " + i(v));
        }, type);
        connect(&e, &E::SendControlValue, this, [=](float v) { add("SendControlValue " + num(v)); }, type);
        connect(&e, &E::ActionNextSound, this, [=] { add("ActionNextSound"); }, type);
        connect(&e, &E::ActionPrevSound, this, [=] { add("ActionPrevSound"); }, type);
        connect(&e, &E::setDeviceType, this, [=](int t) { add("setDeviceType " + i(t)); }, type);
        connect(&e, &E::ActionStartRec, this, [=](int n) { add("ActionStartRec " + i(n)); }, type);
        connect(&e, &E::ActionEndRec, this, [=] { add("ActionEndRec"); }, type);
        // The line names only the node count and the octave; the full state goes into states for
        // tests that need the other fields.
        connect(&e, &E::UpdateStateFromSysEX, this, [=](VelmoraSensorsState s) {
            states.push_back(s);
            add("UpdateStateFromSysEX " + i(static_cast<int>(s.nodes.size())) + " nodes, octave " + i(s.octave));
        }, type);
        connect(&e, &E::SendTemporalOffset, this, [=](int o) { add("SendTemporalOffset " + i(o)); }, type);
        connect(&e, &E::PassDeviceVersionNumber, this, [=](int v) { add("PassDeviceVersionNumber " + i(v)); }, type);
        connect(&e, &E::MIDISamplerDelayMix, this, [=](float m) { add("MIDISamplerDelayMix " + num(m)); }, type);
        connect(&e, &E::MIDISamplerReverbMix, this, [=](float m) { add("MIDISamplerReverbMix " + num(m)); }, type);
        connect(&e, &E::RecReady, this, [=](bool on) { add(std::string("RecReady ") + (on ? "true" : "false")); }, type);
    }

    // The log without the status texts.
    std::vector<std::string> signalsOnly() const
    {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.compare(0, 5, "text ") != 0)
                out.push_back(e);
        return out;
    }
    // Gives the status texts in order with the five characters of the prefix cut off: "text
    // NoteOn: ..." comes back as "NoteOn: ...".
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.compare(0, 5, "text ") == 0)
                out.push_back(e.substr(5));
        return out;
    }
    // Signals still waiting in the event queue are not affected and will be logged afterwards, so
    // a test with a queued log should process events first.
    void clear()
    {
        events.clear();
        states.clear();
    }

    std::vector<std::string> events;
    std::vector<VelmoraSensorsState> states;
};

// An engine on the fake backend and pacer, with its signal log.
struct EngineRig {
    // The order of these members matters: the engine holds pointers to the backend and the pacer,
    // and the log connects to the engine. Each is built after what it uses and destroyed before
    // it.
    vplat::FakePacer pacer;
    vplat::FakeMidiBackend backend;
    VelmoraMidiEngine engine{nullptr, &backend, &pacer};
    SignalLog log{engine};

    EngineRig() { backend.setClock(&pacer); }

    // Finds and opens "Touch Board" in both directions.
    void connectTouchBoard()
    {
        backend.setInputPorts({"Touch Board"});
        backend.setOutputPorts({"Touch Board"});
        // The port names must be set before this call, which searches them. What the search sends,
        // logs, pauses or signals is then cleared, so that a test sees only its own effects.
        engine.Init();
        backend.clearSent();
        backend.clearLog();
        pacer.clearPauses();
        log.clear();
    }

    // Goes past the ports and their filters straight into the decoder. The copy is there because
    // midiProcess takes a pointer to a non-const vector.
    void feed(const Bytes& message)
    {
        Bytes m = message;
        engine.midiProcess(&m);
    }

    // Messages sent on the outputs, as hex.
    std::vector<std::string> sentHex() const
    {
        std::vector<std::string> out;
        for (const auto& s : backend.sent())
            out.push_back(hex(s.bytes));
        return out;
    }
};

// Sets action, control and note explicitly, so the constructor's own choices for them never show
// through.
inline VelmoraSensorNode node(int index, int type, int action, int control, int note)
{
    VelmoraSensorNode n(index, static_cast<VelmoraSensorNodeType>(type));
    n.action = action;
    n.control = control;
    n.note = note;
    n.extra = -1;
    return n;
}

// A state of `count` note nodes with notes first, first + 1, ...
inline VelmoraSensorsState noteState(int count, int first, int scaleSize = 7)
{
    // For example, noteState(24, 48) gives indexes 0 to 23 with notes 48 to 71. Only the nodes and
    // the scale size are set; the octave, key and preset keep their defaults.
    VelmoraSensorsState s;
    for (int k = 0; k < count; ++k)
        s.nodes.push_back(node(k, 0, 0, 0, first + k));
    s.scaleSize = scaleSize;
    return s;
}

} // namespace devicetest
