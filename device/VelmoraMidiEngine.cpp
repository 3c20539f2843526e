/*
 * Turns the instrument's MIDI input into sampler changes, signals and status texts, and sends
 * mappings and settings back as SysEx. Each input has a link whose intake either sounds a message
 * at once through the note road or refuses it; in both cases the message is later decoded by
 * midiProcess under deliveryMutex_. A message that already sounded arrives there with a record,
 * which takeSounded uses up so that nothing sounds twice. The counters for refused messages and
 * queued emissions, together with the SysEx flag, keep a newer message from overtaking an older
 * one. Outgoing data uses two dialects: whole bytes limited to 127, or bytes split into nibbles
 * with a header message before the data.
 */
#include "device/VelmoraMidiEngine.h"

#include "core/VelmoraMapping.h"
#include "device/VelmoraControllers.h"
#include "sound/VelmoraRtRing.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDevice, "velmora.device")

namespace {

// Names the instruments give their ports.
const char* const kInputDevices[] = {"Touch Board", "VLMR-BLE Bluetooth", "HARNEL MIDI JACK OUT EMD",
                                     "Launchkey 25 Launchkey MIDI"};
const char* const kOutputDevices[] = {"Touch Board", "VLMR-BLE Bluetooth", "HARNEL MIDI JACK IN EMD"};
// Always-present system ports of other platforms, left out of the listing.
const char* const kHiddenPorts[] = {"Network Session 1", "IAC Driver Bus 1"};

const char* const kInputClient = "RtMidi Input Client";
const char* const kOutputClient = "RtMidi Output Client";
const char* const kInputPortName = "RtMidi Input";
const char* const kOutputPortName = "RtMidi Output";
const unsigned kInputQueueLimit = 100;

// The nibble dialect waits this long after each message, the last one included; SendSettings waits
// the shorter pause below between its messages.
const int kNibblePauseMs = 20;
const int kPlainPauseMs = 8;
const unsigned char kSysExStart = 0xF0;
const unsigned char kSysExEnd = 0xF7;
const unsigned char kManufacturer = 0x7D;
const unsigned kWireSlots = 24;
// The same number as VelmoraNodeEmptySlot. On the wire it is split into the nibbles 6 and 4.
const unsigned char kEmptySlotType = 100;

// The backend decides what counts as a match, whereas hidden() below compares the whole name
// exactly.
template <size_t N>
bool matchesAny(const vplat::MidiBackend& backend, const std::string& port, const char* const (&names)[N])
{
    for (const char* n : names)
        if (backend.portMatches(port, n))
            return true;
    return false;
}

bool hidden(const std::string& port)
{
    for (const char* n : kHiddenPorts)
        if (port == n)
            return true;
    return false;
}

// Going through unsigned keeps negative input well defined: -1 gives 255 and 300 gives 44.
unsigned char lowByte(int v)
{
    return static_cast<unsigned char>(static_cast<unsigned>(v) & 0xFFu);
}

// A data byte inside SysEx must stay below 80: above it, the MIDI services
// read it as a status byte and the instrument gets a stray channel message.
unsigned char dataByte(unsigned v)
{
    // The mask works before the limit, so 200 becomes 127 while 300 first wraps to 44 and stays
    // 44.
    return static_cast<unsigned char>(std::min(v & 0xFFu, 0x7Fu));
}

// The high half goes first: 0x3C becomes 0x03, 0x0C. Both halves are below 0x10, so the full range
// 0..255 passes through SysEx without the limit that dataByte needs. collect() joins the halves in
// the same order.
void appendNibbles(std::vector<unsigned char>& message, unsigned char byte)
{
    message.push_back(static_cast<unsigned char>(byte >> 4));
    message.push_back(static_cast<unsigned char>(byte & 0x0F));
}

// Opens a message only; the caller appends the data and must close it with kSysExEnd.
std::vector<unsigned char> frame(unsigned char command)
{
    return {kSysExStart, kManufacturer, command};
}

float unitValue(int v)
{
    return static_cast<float>(static_cast<double>(v) * (1.0 / 127.0));
}

// Spreads 0..127 over -1..1: 0 gives -1, 127 gives 1 and 64 lands just above the middle at about
// 0.008.
float mixValue(int v)
{
    return static_cast<float>(static_cast<double>(static_cast<float>(v)) * (2.0 / 127.0) - 1.0);
}

// The value a node puts on the wire: the field its kind uses.
int wireValue(const VelmoraSensorNode& node)
{
    // The switch runs on the plain integer because a node read from a device can hold a kind
    // without an enumerator. Nodes built from a mapping answer carry the same value in all three
    // fields, so they send back what was received whatever their kind.
    switch (static_cast<int32_t>(node.type)) {
    case 0:
        return node.note;
    case 1:
    case 3:
    case 5:
        return node.control;
    case 2:
    case 4:
    case 6:
        return node.action;
    default:
        // Kinds without a value field send 0 rather than any field's bits.
        return 0;
    }
}

} // namespace

// One input of the engine: the road its real-time intake sounds into, the
// messages the intake refused that are still on their way, and the records
// of the ones it took, in order (real-time thread in, delivery thread out).
struct VelmoraMidiInputLink {
    explicit VelmoraMidiInputLink(VelmoraMidiEngine& e, vplat::MidiIn* in) : engine(e), input(in) {}

    // The link owns neither the engine nor the input. Both must outlive the time in which the
    // input can still call back with the link as its user pointer.
    VelmoraMidiEngine& engine;
    vplat::MidiIn* input;
    std::atomic<VelmoraNoteRoad*> road{nullptr};
    // Set once an intake has been installed: from then on every message the
    // input's callback brings was offered to it and refused.
    std::atomic<bool> counted{false};
    // Messages the intake refused and deliverRefused has not finished yet. While it is above zero
    // the intake refuses everything that follows, which keeps the order.
    std::atomic<int> refused{0};
    bool installed = false; // GUI thread
    // As many as the input's delivery queue can hold ahead of the delivery
    // thread; a full one makes the intake refuse. Each names the road that
    // wrote it.
    struct Sounded {
        VelmoraNoteRoad* road;
        VelmoraRoadRecord record;
    };
    // The intake pushes one record for each message it takes and deliverSounded pops one for each
    // it delivers, so records and messages pair up by order alone.
    VelmoraRtRing<Sounded, 256> records;
};

// A backend passed in stays the caller's and must outlive the engine; with null the engine creates
// and owns one. The same null rule picks the platform pacer.
VelmoraMidiEngine::VelmoraMidiEngine(QObject* parent, vplat::MidiBackend* backend, vplat::Pacer* pacer)
    : QObject(parent), backend_(backend), pacer_(pacer ? pacer : &vplat::platformPacer())
{
    if (!backend_) {
        ownedBackend_ = vplat::createPlatformMidiBackend();
        backend_ = ownedBackend_.get();
    }
    multiDevice_ = false;
    midiIn_ = backend_->createIn(kInputClient, kInputQueueLimit);
    midiOut_ = backend_->createOut(kOutputClient);
    // makeLink uses the input straight away, so the input has to be created before this line.
    mainLink_ = makeLink(midiIn_.get());
    sysexOpen_ = false;
    commandState_ = 0;
    framingState_ = 0;
    velmora::registerMetaTypes();
}

VelmoraMidiEngine::~VelmoraMidiEngine()
{
    // No delivery may reach a destroyed engine: close every input and drop
    // its callback before the members go.
    closeExtras();
    // After Close() there is no main input left, hence the test.
    if (midiIn_)
        closeInput(*midiIn_, mainLink_.get());
}

void VelmoraMidiEngine::status(const QString& text)
{
    emit SendStatusMessage(text);
}

// The backend holds each link as a raw pointer, so closeInput has to take the callback and the
// intake away before clear() destroys the links.
void VelmoraMidiEngine::closeExtras()
{
    for (ExtraMidiPort& extra : extras_) {
        if (extra.output)
            extra.output->closePort();
        closeInput(*extra.input, extra.link.get());
    }
    // Each port object is a client of the MIDI services and a search may run
    // every second: delete them at once.
    extras_.clear();
}

// Searches again from the start: the first matching input becomes the main one and each further
// match gets an extra port of its own. Outputs are handled second because they are paired with the
// extras that the input pass has just collected.
void VelmoraMidiEngine::Init()
{
    status(QStringLiteral("Removing old port connections"));
    closeExtras();
    status(QStringLiteral("Searching for Devices..."));

    // Inputs.
    QString list;
    const unsigned inCount = midiIn_ ? midiIn_->getPortCount() : 0;
    if (inCount == 0) {
        list = QStringLiteral("No devices found");
    } else {
        list = QStringLiteral("MIDI IN Devices: ");
        bool found = false;
        for (unsigned i = 0; i < inCount; ++i) {
            const std::string name = midiIn_->getPortName(i);
            const QString qname = QString::fromStdString(name);
            if (!hidden(name))
                list += qname + QStringLiteral(", ");
            // Hiding a port affects just the listed text above; whether it is opened depends on
            // this match alone.
            if (!matchesAny(*backend_, name, kInputDevices))
                continue;
            if (!found) {
                found = true;
                status(QStringLiteral("connected to: ") + qname);
                midiIn_->openPort(i, kInputPortName);
            } else {
                ExtraMidiPort extra;
                extra.input = backend_->createIn(kInputClient, kInputQueueLimit);
                // The link comes before openPort, so the callback and the intake are in place when
                // the port brings its first message.
                extra.link = makeLink(extra.input.get());
                extra.input->openPort(i, kInputPortName);
                extra.name = qname;
                extra.portNumber = i;
                // Moving the entry, or growing the vector later, leaves the link object where it
                // is because it is held by a shared pointer. The raw pointer given to the backend
                // therefore stays valid.
                extras_.push_back(std::move(extra));
                status(QStringLiteral("Extra port connected to: ") + qname);
            }
        }
        // Ports that exist but match no known name give the same text as no ports at all; the
        // names gathered so far are discarded.
        if (!found)
            list = QStringLiteral("No devices found");
    }
    // Only the main input passes the instrument's SysEx answers; the extras
    // keep the default and drop them.
    if (midiIn_)
        midiIn_->ignoreTypes(false, true, true);
    status(list);

    // Outputs.
    const unsigned outCount = midiOut_ ? midiOut_->getPortCount() : 0;
    if (outCount == 0) {
        list = QStringLiteral("No devices found");
    } else {
        list = QStringLiteral("MIDI OUT Devices: ");
        bool found = false;
        // Index of the next extra input without an output. With two extra inputs and one further
        // matching output, the second extra keeps a null output, which SendToExtras and
        // closeExtras test for.
        size_t paired = 0;
        for (unsigned i = 0; i < outCount; ++i) {
            const std::string name = midiOut_->getPortName(i);
            const QString qname = QString::fromStdString(name);
            if (!hidden(name))
                list += qname + QStringLiteral(", ");
            if (!matchesAny(*backend_, name, kOutputDevices))
                continue;
            if (!found) {
                found = true;
                status(QStringLiteral("connected to: ") + qname);
                midiOut_->openPort(i, kOutputPortName);
            } else if (paired < extras_.size()) {
                // Paired with the extra inputs in order of discovery, not by name.
                ExtraMidiPort& extra = extras_[paired++];
                extra.output = backend_->createOut(kOutputClient);
                extra.output->openPort(i, kOutputPortName);
                status(QStringLiteral("Extra out also connected: ") + qname);
            }
        }
        if (!found)
            list = QStringLiteral("No devices found");
    }
    status(list);
}

// Only the output counts: an open input without an open output still answers false.
bool VelmoraMidiEngine::isMIDIConnected()
{
    return midiOut_ && midiOut_->isPortOpen();
}

void VelmoraMidiEngine::Close()
{
    if (midiIn_) {
        // Stop its deliveries before the object goes.
        closeInput(*midiIn_, mainLink_.get());
        midiIn_.reset();
        mainLink_.reset();
    }
    midiOut_.reset();
}

void VelmoraMidiEngine::DisconnectMIDI() {}

// Governs sending alone. Extra inputs that are open keep delivering their messages with this off.
void VelmoraMidiEngine::setMultiDevice(bool on)
{
    multiDevice_ = on;
}

// Without an open output the message is dropped and the caller is not told.
void VelmoraMidiEngine::MidiSend(std::vector<unsigned char> message)
{
    if (isMIDIConnected())
        midiOut_->sendMessage(&message);
}

// Sends nothing unless several devices are switched on, and skips extras that found no output to
// pair with.
void VelmoraMidiEngine::SendToExtras(std::vector<unsigned char>* message)
{
    if (!message || extras_.empty() || !multiDevice_)
        return;
    for (ExtraMidiPort& extra : extras_)
        if (extra.output)
            extra.output->sendMessage(message);
}

// The pause is made even when no port took the message, so the time a transfer needs depends on
// its message count and not on the connections.
void VelmoraMidiEngine::sendNibbleMessage(std::vector<unsigned char> message)
{
    MidiSend(message);
    SendToExtras(&message);
    pacer_->pauseMs(kNibblePauseMs);
}

// ---- incoming ----

void VelmoraMidiEngine::deliver(std::vector<unsigned char>* message)
{
    // The SysEx parser and the half-built records are shared by all inputs. The lock keeps a
    // delivery from one input from mixing its bytes into that of another, and lets setNoteRoad
    // wait for a running delivery.
    std::lock_guard<std::mutex> lock(deliveryMutex_);
    midiProcess(message);
    publishSysExState();
}

void VelmoraMidiEngine::publishSysExState()
{
    // sysexOpen_ is a plain field used under the delivery lock. The intake does not take that
    // lock, so it reads this atomic copy, which has to be refreshed after each delivery.
    sysexClosed_.store(!sysexOpen_, std::memory_order_release);
}

// The callback is set before the intake because a message the intake refuses comes back through
// it. The returned pointer must be kept for as long as the input can call back.
std::shared_ptr<VelmoraMidiInputLink> VelmoraMidiEngine::makeLink(vplat::MidiIn* input)
{
    auto link = std::make_shared<VelmoraMidiInputLink>(*this, input);
    input->setCallback(&VelmoraMidiEngine::deliverRefused, link.get());
    installIntake(*link);
    return link;
}

void VelmoraMidiEngine::installIntake(VelmoraMidiInputLink& link)
{
    VelmoraNoteRoad* road = road_.load(std::memory_order_acquire);
    // Without a road, or with an intake already in place, nothing changes, so calling this again
    // is harmless.
    if (!road || link.installed)
        return;
    // The intake may run as soon as it is installed, so the road has to be visible before that.
    link.road.store(road, std::memory_order_release);
    // Counted before the intake can refuse anything, so no refusal goes
    // uncounted; the count never goes below zero.
    link.counted.store(true, std::memory_order_release);
    link.installed = link.input->setRealtimeIntake(&VelmoraMidiEngine::intake,
                                                   &VelmoraMidiEngine::deliverSounded, &link);
    // The input may decline an intake. The two fields then go back, so its messages take the plain
    // callback path and no refusals are counted down.
    if (!link.installed) {
        link.road.store(nullptr, std::memory_order_release);
        link.counted.store(false, std::memory_order_release);
    }
}

// counted stays set, because refused messages may still wait for delivery and must lower the
// count. Messages that arrive later without having been offered do no harm, as the countdown stops
// at zero.
void VelmoraMidiEngine::removeIntake(VelmoraMidiInputLink& link)
{
    if (link.installed)
        link.input->setRealtimeIntake(nullptr, nullptr, nullptr);
    link.installed = false;
    link.road.store(nullptr, std::memory_order_release);
}

// Stops the source first, then the real-time path, then the callback, so that nothing new enters
// while the later parts are taken away. A null link skips the middle step.
void VelmoraMidiEngine::closeInput(vplat::MidiIn& input, VelmoraMidiInputLink* link)
{
    input.closePort();
    if (link)
        link->engine.removeIntake(*link);
    input.cancelCallback();
}

template <typename F>
void VelmoraMidiEngine::forEachLink(F f) const
{
    if (mainLink_)
        f(*mainLink_);
    for (const ExtraMidiPort& extra : extras_)
        if (extra.link)
            f(*extra.link);
}

// Counts the inputs that accepted an intake; the others still work through the callback.
int VelmoraMidiEngine::realtimeInputs() const
{
    int n = 0;
    forEachLink([&n](const VelmoraMidiInputLink& link) { n += link.installed ? 1 : 0; });
    return n;
}

// Takes the intakes out, swaps the road, waits for a running delivery and only then puts the
// intakes back. With a null road installIntake returns early and sounds go out as signals. It must
// not be called from a slot that runs directly inside a delivery: that thread already holds the
// mutex, which is not recursive.
void VelmoraMidiEngine::setNoteRoad(VelmoraNoteRoad* road)
{
    // No intake may run into the road being replaced.
    forEachLink([this](VelmoraMidiInputLink& link) { removeIntake(link); });
    road_.store(road, std::memory_order_release);
    {
        // A delivery that read the old road runs under the lock; wait it out.
        std::lock_guard<std::mutex> lock(deliveryMutex_);
    }
    forEachLink([this](VelmoraMidiInputLink& link) { installIntake(link); });
}

// Translates a message into the changes the road can sound at once and returns their number, or -1
// when the message must take the delivery path. 0 is a valid result: controller 122 changes
// nothing in the sampler, so it is taken with no operation. A controller can need two entries, so
// ops must have room for them.
int VelmoraMidiEngine::roadOps(const unsigned char* m, size_t count, VelmoraRoadOp* ops)
{
    if (count < 3)
        return -1;
    // A start byte anywhere would open the SysEx parser in midiProcess, and the messages after it
    // would have to wait for that.
    for (size_t k = 0; k < count; ++k)
        if (m[k] == kSysExStart)
            return -1;
    const int channel = m[0] & 0x0F;
    const int d1 = m[1];
    const int d2 = m[2];
    auto change = [&](int n, int number, int kind, int value) {
        ops[n].kind = VelmoraRoadOp::Change;
        ops[n].channel = channel;
        ops[n].number = number;
        ops[n].changeKind = kind;
        ops[n].value = value;
    };
    switch (m[0] >> 4) {
    case 8:
    case 9:
        ops[0].kind = (m[0] >> 4) == 9 ? VelmoraRoadOp::Play : VelmoraRoadOp::Stop;
        ops[0].channel = channel;
        ops[0].number = d1;
        ops[0].value = d2;
        ops[0].changeKind = 0;
        return 1;
    case 10:
        change(0, d1, VelmoraChangeKind::kPolyAftertouch, d2);
        return 1;
    case 14:
        // Joins two 7-bit halves, low half first in the message: data bytes 0 and 64 give 64 * 128
        // + 0 = 8192, the middle of the range 0..16383.
        change(0, 0, VelmoraChangeKind::kPitchBend, d2 * 128 + d1);
        return 1;
    case 11:
        break;
    default:
        // Other kinds sound nothing here; refusing them leaves the decision to midiProcess.
        return -1;
    }
    // Controllers, as controlChange plays them.
    const VelmoraControllerUse use = velmoraControllerUse(d1, d2);
    // Recording and sound changes run on the GUI thread and alter what the next note does, so they
    // may not be sounded ahead of it.
    if (use.queued())
        return -1;
    // The order matches controlChange: the controller's own change first, the plain one last.
    // Controller 124 with value 50 gives a scratch change of 50 and then controller 124 at 50.
    int n = 0;
    if (use.changeKind != 0)
        change(n++, d1, use.changeKind, use.changeValue);
    if (use.plain)
        change(n++, d1, VelmoraChangeKind::kController, d2);
    return n;
}

// Runs on the real-time thread, so it takes no lock and works with atomics and local arrays. True
// leads the message to deliverSounded, false to deliverRefused, so each message is still decoded
// once for its signals and texts.
bool VelmoraMidiEngine::intake(void* user, const unsigned char* bytes, size_t count) noexcept
{
    auto& link = *static_cast<VelmoraMidiInputLink*>(user);
    VelmoraMidiEngine& e = link.engine;
    VelmoraNoteRoad* road = link.road.load(std::memory_order_acquire);
    VelmoraRoadOp ops[VelmoraNoteRoad::kMaxOps];
    VelmoraMidiInputLink::Sounded sounded;
    int n = -1;
    // Nothing may be waiting ahead of the message: a message refused here
    // and not yet delivered, an emission of the note road the GUI thread has
    // not run, an open SysEx message.
    const bool clear = road && link.refused.load(std::memory_order_acquire) == 0
        && e.queuedAhead_.load(std::memory_order_acquire) == 0
        && e.sysexClosed_.load(std::memory_order_acquire);
    if (clear)
        n = roadOps(bytes, count, ops);
    // Room for the record is checked before soundNow. If the sound were made first and the ring
    // turned out full, the message would count as refused and sound a second time on delivery.
    if (n >= 0 && link.records.size() < link.records.capacity() && road->soundNow(ops, n, sounded.record)) {
        sounded.road = road;
        link.records.push(sounded);
        return true;
    }
    // Raised before returning, so the next message already sees this one waiting and is refused
    // behind it.
    link.refused.fetch_add(1, std::memory_order_acq_rel);
    return false;
}

void VelmoraMidiEngine::deliverRefused(double, std::vector<unsigned char>* message, void* user)
{
    auto& link = *static_cast<VelmoraMidiInputLink*>(user);
    VelmoraMidiEngine& e = link.engine;
    std::lock_guard<std::mutex> lock(e.deliveryMutex_);
    e.midiProcess(message);
    e.publishSysExState();
    // Lowered only now, after whatever the message queued for the GUI
    // thread holds the road itself.
    if (link.counted.load(std::memory_order_acquire)) {
        // Takes one off without going below zero: 2 becomes 1, while 0 ends the loop at once. A
        // failed exchange reloads n, so the test runs again on the fresh count.
        int n = link.refused.load(std::memory_order_relaxed);
        while (n > 0 && !link.refused.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel))
            ;
    }
}

void VelmoraMidiEngine::deliverSounded(double, std::vector<unsigned char>* message, void* user)
{
    auto& link = *static_cast<VelmoraMidiInputLink*>(user);
    VelmoraMidiEngine& e = link.engine;
    std::lock_guard<std::mutex> lock(e.deliveryMutex_);
    VelmoraMidiInputLink::Sounded sounded{};
    // One record is taken even if the road has changed since, because skipping it would pair each
    // later message with the wrong record.
    const bool hasRecord = link.records.pop(sounded);
    // The road that sounded it may have gone since; another one has no
    // business with its record.
    const bool sameRoad = sounded.road && e.road_.load(std::memory_order_acquire) == sounded.road;
    // The mode holds for the whole message, since one controller can cause two changes and neither
    // may sound again. soundedRecord_ points at a local variable, so it has to be cleared before
    // this method returns.
    e.soundedMode_ = true;
    e.soundedRecord_ = hasRecord && sameRoad ? &sounded.record : nullptr;
    e.midiProcess(message);
    e.soundedMode_ = false;
    e.soundedRecord_ = nullptr;
    e.publishSysExState();
}

bool VelmoraMidiEngine::roadOpen() const
{
    return queuedAhead_.load(std::memory_order_acquire) == 0;
}

// Call this right after an emission that affects the sound. It closes the direct road until the
// GUI thread has run the queued slots, so a later note cannot pass an earlier change.
void VelmoraMidiEngine::holdRoadBehindQueue()
{
    // On the GUI thread the emission has already run.
    if (!road_.load(std::memory_order_acquire) || QThread::currentThread() == thread())
        return;
    // Raised here at once and lowered later on the engine's thread. Two emissions in a row make it
    // 2, and the road opens again when both lowering calls have run.
    queuedAhead_.fetch_add(1, std::memory_order_acq_rel);
    // Posted after the emission, so it runs after its slots.
    QMetaObject::invokeMethod(
        this, [this] { queuedAhead_.fetch_sub(1, std::memory_order_acq_rel); }, Qt::QueuedConnection);
}

// True means the message has already been dealt with by the intake, so the caller must neither
// sound nor emit it. The first call hands the record to the road; a second call for the same
// message finds none left and still answers true. With a record from a replaced road nothing is
// reported, yet the message stays silent.
bool VelmoraMidiEngine::takeSounded()
{
    if (!soundedMode_)
        return false;
    if (soundedRecord_) {
        if (VelmoraNoteRoad* road = road_.load(std::memory_order_acquire))
            road->sounded(*soundedRecord_);
        soundedRecord_ = nullptr;
    }
    return true;
}

// Tries three ways in turn: already sounded by the intake, straight into the road, or as a signal.
// noteStop and change follow the same pattern, which keeps notes and controllers in one order.
void VelmoraMidiEngine::notePlay(int channel, int note, int velocity)
{
    if (takeSounded())
        return;
    VelmoraNoteRoad* road = road_.load(std::memory_order_acquire);
    // roadOpen() is asked first because the road may not be used while an earlier emission waits
    // for the GUI thread. The road can also decline, and then the signal carries the note.
    if (road && roadOpen() && road->roadPlay(channel, note, velocity))
        return;
    emit MidiPlay(channel, note, velocity);
    holdRoadBehindQueue();
}

void VelmoraMidiEngine::noteStop(int channel, int note, int velocity)
{
    if (takeSounded())
        return;
    VelmoraNoteRoad* road = road_.load(std::memory_order_acquire);
    if (road && roadOpen() && road->roadStop(channel, note, velocity))
        return;
    emit MidiStop(channel, note, velocity);
    holdRoadBehindQueue();
}

void VelmoraMidiEngine::change(int channel, int number, int kind, int value)
{
    if (takeSounded())
        return;
    VelmoraNoteRoad* road = road_.load(std::memory_order_acquire);
    if (road && roadOpen() && road->roadChange(channel, number, kind, value))
        return;
    emit MidiChange(channel, number, kind, value);
    holdRoadBehindQueue();
}

void VelmoraMidiEngine::midicallback(double, std::vector<unsigned char>* message, void*)
{
    deliver(message);
}

// Decodes one message for both delivery paths; the caller must hold deliveryMutex_. Whether the
// sound is still to be made is decided further down, in notePlay, noteStop and change.
void VelmoraMidiEngine::midiProcess(std::vector<unsigned char>* message)
{
    if (!message || message->empty())
        return;
    const std::vector<unsigned char>& m = *message;
    const int s = m[0] >> 4;
    // Each byte passes the SysEx parser, which ignores everything until a start byte. A long SysEx
    // may therefore arrive in several pieces.
    for (unsigned char b : m)
        parseSysEx(b);
    // While the instrument's SysEx is open nothing else is decoded.
    if (sysexOpen_)
        return;
    // Leaves notes on and off, poly aftertouch, controllers and pitch bend. This also ends a piece
    // that has just closed a SysEx, whether it began with 0xF0 (s is 15) or with a data byte (s is
    // below 8).
    if (s < 8 || s > 14 || s == 12 || s == 13)
        return;
    if (m.size() < 3)
        return;

    const int channel = m[0] & 0x0F;
    const int d1 = m[1];
    const int d2 = m[2];
    const QString ch = QString::number(channel);
    switch (s) {
    case 8:
        noteStop(channel, d1, d2);
        status(QStringLiteral("NoteOff: Channel:") + ch + QStringLiteral(" Note:") + QString::number(d1)
               + QStringLiteral(" Vol:") + QString::number(d2));
        break;
    case 9:
        // A velocity of 0 stays a note on; the sampler receives it as such.
        notePlay(channel, d1, d2);
        status(QStringLiteral("NoteOn: Channel:") + ch + QStringLiteral(" Note:") + QString::number(d1)
               + QStringLiteral(" Vol:") + QString::number(d2));
        break;
    case 10:
        emit SendControlValue(unitValue(d2));
        change(channel, d1, VelmoraChangeKind::kPolyAftertouch, d2);
        status(QStringLiteral("Poly Aftertouch: Channel:") + ch + QStringLiteral("Note:") + QString::number(d1)
               + QStringLiteral("Value:") + QString::number(d2));
        break;
    case 11:
        controlChange(channel, d1, d2);
        break;
    case 14: {
        // The largest value is 127 * 128 + 127 = 16383, so the division by 16384 stays just below
        // 1 and the middle, 8192, gives 0.5.
        const int value = d2 * 128 + d1;
        emit SendControlValue(static_cast<float>(static_cast<double>(value) * (1.0 / 16384.0)));
        change(channel, 0, VelmoraChangeKind::kPitchBend, value);
        status(QStringLiteral("PitchBend: Channel:") + ch + QStringLiteral("Value:") + QString::number(value));
        break;
    }
    default:
        break;
    }
}

// Works in three steps: the action, the controller's own change, then the plain controller.
// Controller 127 with value 3 switches reverse on, reports it and then goes out as controller 127
// with value 3.
void VelmoraMidiEngine::controlChange(int channel, int c, int v)
{
    const VelmoraControllerUse use = velmoraControllerUse(c, v);
    switch (use.action) {
    case VelmoraControllerUse::NoAction:
        break;
    case VelmoraControllerUse::RecReadyOn:
        // The readiness flag changes no sound, so the road is not held behind it, unlike the
        // actions below.
        emit RecReady(true);
        break;
    case VelmoraControllerUse::RecReadyOff:
        emit RecReady(false);
        break;
    case VelmoraControllerUse::EndRec:
        qCDebug(lcDevice) << "midi rec end received";
        // The emission comes before the hold: the lowering call has to stand behind it in the GUI
        // thread's queue.
        emit ActionEndRec();
        holdRoadBehindQueue();
        break;
    case VelmoraControllerUse::StartRec:
        qCDebug(lcDevice) << "midi rec start received. note: " << v;
        emit ActionStartRec(v);
        holdRoadBehindQueue();
        break;
    case VelmoraControllerUse::PrevSound:
        emit ActionPrevSound();
        holdRoadBehindQueue();
        status(QStringLiteral("Action:  Previous Sound"));
        break;
    case VelmoraControllerUse::NextSound:
        emit ActionNextSound();
        holdRoadBehindQueue();
        status(QStringLiteral("Action:  Next Sound"));
        break;
    }

    if (use.changeKind != 0) {
        // The change carries changeValue, not v: for reverse the message values 3 and 4 have
        // become 1 and 0.
        change(channel, c, use.changeKind, use.changeValue);
        switch (use.changeKind) {
        case VelmoraChangeKind::kScratch:
            emit SendControlValue(unitValue(v));
            status(QStringLiteral("Scratch: ") + QString::number(v));
            break;
        case VelmoraChangeKind::kSpeedDown:
            emit SendControlValue(unitValue(v));
            status(QStringLiteral("Speed Down: ") + QString::number(v));
            break;
        case VelmoraChangeKind::kSpeedUp:
            emit SendControlValue(unitValue(v));
            status(QStringLiteral("Speed Up: ") + QString::number(v));
            break;
        case VelmoraChangeKind::kReverse:
            status(use.changeValue ? QStringLiteral("Action:  Reverse on") : QStringLiteral("Action:  Reverse off"));
            break;
        default:
            break;
        }
    }
    // Controller 122 ends here, as it carries the readiness flag and nothing else.
    if (!use.plain)
        return;

    // Every controller but 122 also goes out as a plain controller.
    const QString text = QStringLiteral("Control: Channel:") + QString::number(channel) + QStringLiteral("CC#:")
        + QString::number(c) + QStringLiteral("Value:") + QString::number(v);
    emit SendControlValue(unitValue(v));
    status(text);
    change(channel, c, VelmoraChangeKind::kController, v);
    if (c == 121)
        emit MIDISamplerReverbMix(mixValue(v));
    else if (c == 120)
        emit MIDISamplerDelayMix(mixValue(v));
}

// Also runs for a message that closes before a manufacturer byte came. Clearing the nibble
// position keeps the leftovers of a cut record out of the next one.
void VelmoraMidiEngine::endSysExMessage()
{
    framingState_ = 0;
    sysexOpen_ = false;
    // Every message starts with a command byte; a record cut short is dropped.
    commandState_ = 0;
    nibblePosition_ = 0;
}

// Follows the framing byte by byte: 0 waits for a start, 1 waits for the manufacturer byte, 2 and
// 3 pass payload on. For F0 7D 01 05 F7 the first two bytes move the state to 2, 01 becomes the
// command, 05 is its data and F7 resets everything.
void VelmoraMidiEngine::parseSysEx(unsigned char b)
{
    switch (framingState_) {
    case 0:
        if (b == kSysExStart) {
            framingState_ = 1;
            sysexOpen_ = true;
        }
        break;
    case 1:
        // Anything up to our manufacturer byte is skipped.
        if (b == kManufacturer)
            framingState_ = 2;
        else if (b == kSysExEnd)
            endSysExMessage();
        break;
    default:
        if (b == kSysExEnd) {
            endSysExMessage();
        } else if (b != kSysExStart && b != kManufacturer) {
            // Repeated start and manufacturer bytes do not count as payload. Nibbles never reach
            // these values, being at most 0x0F.
            framingState_ = 3;
            addToBuffer(b);
        }
        break;
    }
}

// Gathers two nibbles for each wanted byte and answers true once decoded_ is filled. The nibbles 3
// and 12 give 3 * 16 + 12 = 60. On false the caller returns with the command still set, so the
// next byte comes back to the same record.
bool VelmoraMidiEngine::collect(unsigned char b, unsigned bytes)
{
    if (nibblePosition_ < sizeof nibbles_)
        nibbles_[nibblePosition_] = b;
    ++nibblePosition_;
    if (nibblePosition_ < 2 * bytes)
        return false;
    for (unsigned k = 0; k < bytes && 2 * k + 1 < sizeof nibbles_; ++k)
        decoded_[k] = static_cast<unsigned char>((nibbles_[2 * k] << 4) | nibbles_[2 * k + 1]);
    // Ready for a further record at once, since a mapping consists of many of them.
    nibblePosition_ = 0;
    return true;
}

// The first byte selects the command and the following ones are its data. Leaving the switch by
// break marks the command as finished, so the next byte is a new command; leaving by return keeps
// it in force.
void VelmoraMidiEngine::addToBuffer(unsigned char b)
{
    qCDebug(lcDevice) << "Input byte: " << b;
    qCDebug(lcDevice) << "SysEx state " << commandState_;
    if (commandState_ == 0) {
        commandState_ = b;
        qCDebug(lcDevice) << "SysEx state changed to " << b;
        return;
    }

    switch (commandState_) {
    case 0x01:
        qCDebug(lcDevice) << "Got version info  response : " << b;
        emit PassDeviceVersionNumber(b);
        break;
    case 0x02:
        // No state holds more nodes than the program's largest one.
        nodeCount_ = std::min<unsigned>(b, VelmoraMapping::kNodeCount);
        // A new answer starts over and drops the nodes of one that was not completed. An announced
        // count of 0 completes no node, so no state is emitted for it.
        nodeIndex_ = 0;
        nibblePosition_ = 0;
        extraNodesLogged_ = false;
        receivedState_.nodes.clear();
        receivedState_.nodes.reserve(nodeCount_);
        qCDebug(lcDevice) << "Getting sensors. expecting " << b << " nodes";
        if (b > nodeCount_)
            qCWarning(lcDevice) << "Mapping answer announces" << b << "nodes; taking" << nodeCount_;
        break;
    case 0x03: {
        // Four nibbles make a node, type first: 0, 0, 3, 12 is a note node with the value 60.
        if (!collect(b, 2))
            return;
        if (nodeIndex_ >= nodeCount_) {
            // Beyond the announced count (or without an answer header): the
            // state is complete, so the node is dropped.
            if (!extraNodesLogged_)
                qCWarning(lcDevice) << "Mapping node beyond the announced" << nodeCount_ << "ignored";
            extraNodesLogged_ = true;
            break;
        }
        const int t = decoded_[0];
        const int v = decoded_[1];
        qCDebug(lcDevice) << "Got node " << nodeIndex_ << " type:" << t << " note: " << v;
        VelmoraSensorNode node(static_cast<int>(nodeIndex_), static_cast<VelmoraSensorNodeType>(t));
        // The message holds a single value. Storing it in all three fields gives the right result
        // whichever one the kind uses.
        node.action = v;
        node.control = v;
        node.note = v;
        node.extra = 0;
        receivedState_.nodes.push_back(node);
        ++nodeIndex_;
        // Runs exactly when the count is reached. The index then stays at the count, so further
        // nodes are dropped until the next header resets it.
        if (nodeIndex_ >= nodeCount_)
            finishMapping();
        break;
    }
    case 0x05:
    case 0x09:
        // A header's data byte is not used; what matters is that the data command after it starts
        // on a clean nibble position.
        nibblePosition_ = 0;
        qCDebug(lcDevice) << "Getting settings. expecting " << 6 << " bytes";
        break;
    case 0x06:
        if (!collect(b, 3))
            return;
        receivedCalibration_.setCalibFromSysEx(VelmoraCalibrationSysEx(decoded_[0], decoded_[1], decoded_[2]));
        qCDebug(lcDevice) << "got calibration general settings from stream";
        break;
    case 0x07:
        nibblePosition_ = 0;
        // Remembered for the next data command: 0 stores into the velocity fields and 1 into the
        // control fields. Data for another index is read and discarded.
        curveIndex_ = b;
        qCDebug(lcDevice) << "Getting curve" << b << ". expecting " << 4 << " bytes";
        break;
    case 0x08:
        if (!collect(b, 2))
            return;
        if (curveIndex_ == 0) {
            receivedCalibration_.velocityMapType = decoded_[0];
            receivedCalibration_.velocityScalar = decoded_[1];
            qCDebug(lcDevice) << "got velocity curve data";
        } else if (curveIndex_ == 1) {
            receivedCalibration_.controlMapType = decoded_[0];
            receivedCalibration_.ccScalar = decoded_[1];
            qCDebug(lcDevice) << "got at curve data";
        }
        break;
    case 0x0A:
        if (!collect(b, 3))
            return;
        receivedCalibration_.setSettingsFromBytes(VelmoraSettingsBytes(decoded_[0], decoded_[1], decoded_[2]));
        qCDebug(lcDevice) << "got device general settings from stream";
        break;
    case 0x0E:
        qCDebug(lcDevice) << "Got device type response : " << b;
        emit setDeviceType(b);
        break;
    case 0x0F:
        nibblePosition_ = 0;
        qCDebug(lcDevice) << "Getting TH settings. expecting " << 4 << " bytes";
        break;
    case 0x10:
        if (!collect(b, 2))
            return;
        receivedCalibration_.atThreshold = decoded_[0];
        receivedCalibration_.releaseThreshold = decoded_[1];
        qCDebug(lcDevice) << "got TH settings. from stream";
        break;
    case 0x11:
        nibblePosition_ = 0;
        qCDebug(lcDevice) << "Getting AT settings. expecting " << 4 << " bytes";
        break;
    case 0x12:
        if (!collect(b, 2))
            return;
        receivedCalibration_.noteSendType = decoded_[0];
        receivedCalibration_.ccNumber = decoded_[1];
        qCDebug(lcDevice) << "got AT settings. from stream";
        break;
    case 0x13:
        nibblePosition_ = 0;
        qCDebug(lcDevice) << "Getting General settings. expecting " << 4 << " bytes";
        break;
    case 0x14:
        if (!collect(b, 2))
            return;
        receivedCalibration_.atDelay = decoded_[0];
        receivedCalibration_.midiChannel = decoded_[1];
        qCDebug(lcDevice) << "got General settings. from stream";
        break;
    case 0x16:
        qCDebug(lcDevice) << "Got Temporal offset: " << (int(b) - 64);
        // The byte is centred on 64: 64 means no offset, 65 is +1 and 63 is -1.
        emit SendTemporalOffset(int(b) - 64);
        break;
    default:
        // Unknown commands stay in force until the message ends.
        return;
    }
    // Reached by break only, once a command has all its data. One message may therefore carry
    // several commands.
    commandState_ = 0;
}

// The answer brings types and values but nothing about a scale, so those fields get fixed values
// and a scale size of 0. This also clears what an earlier answer left behind.
void VelmoraMidiEngine::finishMapping()
{
    VelmoraSensorsState& s = receivedState_;
    // The octave comes from node 12; a shorter answer keeps the default octave.
    s.octave = s.nodes.size() > 12 ? s.nodes[12].note / 12 - 1 : 4;
    s.key = 0;
    s.headerWord = 0;
    s.stateIndex = 0;
    s.scalePreset = VelmoraScaleMajor;
    s.intervals.fill(0);
    s.scaleSize = 0;
    qCDebug(lcDevice) << "received octave nro : " << s.octave;
    emit UpdateStateFromSysEX(s);
}

// ---- plain dialect ----

void VelmoraMidiEngine::SendState(VelmoraSensorsState state, int)
{
    // The glove's first twelve sensors in its own order. The same order
    // serves every state; nodes the state lacks are sent as 0.
    static const unsigned kOrder[12] = {0, 1, 2, 3, 8, 4, 9, 5, 10, 6, 11, 7};
    // Sends the notes in a single message of 16 bytes: three to open it, twelve notes and the end
    // byte.
    std::vector<unsigned char> message = frame(0x07);
    QString text = QStringLiteral("Sending sysex to Corvane: ");
    for (unsigned k : kOrder) {
        // The note is sent whatever the node's kind. Through lowByte and dataByte a negative note
        // such as -1 becomes 255 and then 127.
        const unsigned char b = k < state.nodes.size() ? dataByte(lowByte(state.nodes[k].note)) : 0;
        message.push_back(b);
        text += QLatin1Char(' ') + QString::number(b);
    }
    message.push_back(kSysExEnd);
    MidiSend(message);
    status(text + QStringLiteral(".. success?"));
}

// Spreads the calibration over ten messages with nine pauses of 8 ms between them, 72 ms in all.
// Command bytes have their own meaning in this dialect: 0x05 carries a value here but is a header
// in the nibble dialect.
void VelmoraMidiEngine::SendSettings(VelmoraCalibration calib)
{
    const VelmoraCalibrationBytes c = calib.getCalibAsBytes();
    const VelmoraSettingsBytes st = calib.getSettingsAsBytes();
    auto message = [](unsigned char command, std::initializer_list<unsigned> data) {
        std::vector<unsigned char> m = frame(command);
        for (unsigned b : data)
            m.push_back(dataByte(b));
        m.push_back(kSysExEnd);
        return m;
    };
    // Takes 20 entries in a row: from 3 it covers 3..22 and from 24 it covers 24..43. Entries 0 to
    // 2, 23 and 44 travel in messages of their own.
    auto curve = [&c](unsigned char command, int from) {
        std::vector<unsigned char> m = frame(command);
        for (int i = from; i < from + 20; ++i)
            m.push_back(dataByte(c[i]));
        m.push_back(kSysExEnd);
        return m;
    };
    qCDebug(lcDevice) << "sending key on th : " << c[1];
    const std::vector<unsigned char> messages[] = {
        message(0x10, {c[0]}),     message(0x05, {c[1]}),      message(0x06, {c[2]}),
        message(0x0C, {st.byte(0)}), message(0x08, {st.byte(1)}), message(0x0D, {st.byte(2)}),
        curve(0x03, 3),            message(0x0E, {c[23]}),     curve(0x04, 24),
        message(0x0F, {c[44]}),
    };
    const size_t count = sizeof messages / sizeof messages[0];
    for (size_t k = 0; k < count; ++k) {
        MidiSend(messages[k]);
        if (k + 1 < count)
            pacer_->pauseMs(kPlainPauseMs);
    }
    status(QStringLiteral("Sending sysex to Corvane: .. success?"));
}

void VelmoraMidiEngine::SendCalibration(VelmoraCalibration) {}

void VelmoraMidiEngine::SendDefaultSettings() {}

// ---- nibble dialect ----

void VelmoraMidiEngine::SendStateRemote(VelmoraSensorsState state, int, float, bool matto)
{
    struct Slot {
        unsigned char type;
        unsigned char value;
    };
    const Slot empty{kEmptySlotType, 0};
    Slot table[kWireSlots];
    // Entries past the state's nodes are filled as empty, so the reordering below can read any
    // index of the table.
    for (unsigned k = 0; k < kWireSlots; ++k)
        table[k] = k < state.nodes.size()
            ? Slot{lowByte(state.nodes[k].type), lowByte(wireValue(state.nodes[k]))}
            : empty;

    // Wire order: the glove interleaves its first twelve sensors, the mat
    // keeps its order; sensors 18..23 are never sent.
    static const unsigned kGlove[18] = {0, 1, 2, 3, 8, 4, 9, 5, 10, 6, 11, 7, 12, 13, 14, 15, 16, 17};
    Slot wire[kWireSlots];
    // On the glove, slot 4 carries sensor 8 and slot 5 carries sensor 4; on the mat slot 4 carries
    // sensor 4. Slots 18 and up are empty in both.
    for (unsigned k = 0; k < kWireSlots; ++k)
        wire[k] = k < 18 ? table[matto ? k : kGlove[k]] : empty;
    if (matto)
        qCDebug(lcDevice) << "matto send";

    status(QStringLiteral("Sending sensor mapping"));
    const size_t n = state.nodes.size();
    std::vector<unsigned char> header = frame(0x02);
    // Announces the state's own node count, and the loop sends exactly that many messages. A state
    // of 24 nodes needs 25 messages with the header, which at 20 ms each pause for half a second.
    header.push_back(lowByte(static_cast<int>(n)));
    header.push_back(kSysExEnd);
    sendNibbleMessage(header);
    for (size_t i = 0; i < n; ++i) {
        // A state from the instrument may announce more nodes than the
        // slot table holds: those go out as empty slots.
        const Slot s = i < kWireSlots ? wire[i] : empty;
        qCDebug(lcDevice) << "node: " << i << "| type: " << s.type << "| number: " << s.value;
        std::vector<unsigned char> m = frame(0x03);
        // A note node with note 60 becomes F0 7D 03 00 00 03 0C F7.
        appendNibbles(m, s.type);
        appendNibbles(m, s.value);
        m.push_back(kSysExEnd);
        sendNibbleMessage(m);
    }
    status(QStringLiteral("Sending sysex to Brelvox: .. success?"));
}

// Sends three header and data pairs: the thresholds, the velocity curve and the control curve. The
// commands are the ones addToBuffer reads in an answer, so a change to the layout has to be made
// on both sides.
void VelmoraMidiEngine::SendCalibrationRemote(VelmoraCalibration calib, float)
{
    const VelmoraCalibrationSysEx th = calib.getCalibAsSysEx();
    const unsigned char velType = lowByte(calib.velocityMapType);
    const unsigned char velScalar = VelmoraCalibration::scalerByte(calib.velocityScalar);
    qCDebug(lcDevice) << "vel scalar: " << velScalar;
    qCDebug(lcDevice) << "vel type: " << velType;

    sendNibbleMessage({kSysExStart, kManufacturer, 0x05, 0x00, kSysExEnd});
    std::vector<unsigned char> m = frame(0x06);
    for (int k = 0; k < 3; ++k)
        appendNibbles(m, th.byte(k));
    m.push_back(kSysExEnd);
    sendNibbleMessage(m);

    // The data byte names the curve for the 0x08 message that follows: 0 for velocity here, 1 for
    // control below. The order of header and data therefore matters.
    sendNibbleMessage({kSysExStart, kManufacturer, 0x07, 0x00, kSysExEnd});
    m = frame(0x08);
    appendNibbles(m, velType);
    appendNibbles(m, velScalar);
    m.push_back(kSysExEnd);
    sendNibbleMessage(m);

    sendNibbleMessage({kSysExStart, kManufacturer, 0x07, 0x01, kSysExEnd});
    m = frame(0x08);
    appendNibbles(m, lowByte(calib.controlMapType));
    appendNibbles(m, VelmoraCalibration::scalerByte(calib.ccScalar));
    m.push_back(kSysExEnd);
    sendNibbleMessage(m);

    status(QStringLiteral("Sending calibration sysex to Brelvox: .. success?"));
}

// The header 0x09 and the data command 0x0A match the cases in addToBuffer. Three bytes as nibbles
// give a data message of 3 + 6 + 1 = 10 bytes.
void VelmoraMidiEngine::SendSettingsRemote(VelmoraCalibration calib, float)
{
    const VelmoraSettingsBytes st = calib.getSettingsAsSysEx();
    qCDebug(lcDevice) << "Sending controltype: " << st.byte(0);
    sendNibbleMessage({kSysExStart, kManufacturer, 0x09, 0x00, kSysExEnd});
    std::vector<unsigned char> m = frame(0x0A);
    for (int k = 0; k < 3; ++k)
        appendNibbles(m, st.byte(k));
    m.push_back(kSysExEnd);
    qCDebug(lcDevice) << "sending " << m.size() << " bytes of data";
    sendNibbleMessage(m);
    status(QStringLiteral("Sending sysex settings to Brelvox: .. success?"));
}

void VelmoraMidiEngine::SendBendSettingsRemote(VelmoraBendSettings bends, float)
{
    for (int half = 0; half < 2; ++half) {
        // The six values go out in two halves: the header with 0 comes before values 0 to 2, the
        // header with 1 before values 3 to 5.
        sendNibbleMessage({kSysExStart, kManufacturer, 0x0B, static_cast<unsigned char>(half), kSysExEnd});
        std::vector<unsigned char> m = frame(0x0C);
        for (int k = 0; k < 3; ++k)
            appendNibbles(m, bends[half * 3 + k]);
        m.push_back(kSysExEnd);
        qCDebug(lcDevice) << "sending " << m.size() << " bytes of data";
        sendNibbleMessage(m);
    }
    status(QStringLiteral("Sending sysex bend settings to Brelvox: .. success?"));
}

// Follows the same header and data pattern with the commands 0x18 and 0x19. The nibbles let each
// of the three bytes use its full range.
void VelmoraMidiEngine::SendGyroSettingsRemote(VelmoraGyroSettings gsettings, float)
{
    sendNibbleMessage({kSysExStart, kManufacturer, 0x18, 0x00, kSysExEnd});
    std::vector<unsigned char> m = frame(0x19);
    for (int k = 0; k < 3; ++k) {
        qCDebug(lcDevice) << "byte: " << gsettings.byte(k);
        appendNibbles(m, gsettings.byte(k));
    }
    m.push_back(kSysExEnd);
    qCDebug(lcDevice) << "sending " << m.size() << " bytes of data";
    sendNibbleMessage(m);
    status(QStringLiteral("Sending sysex gyro settings to Brelvox: .. success?"));
}

// Goes to the main output alone, without SendToExtras, so extra devices are not asked. The pause
// keeps the spacing of the nibble dialect for whatever is sent next.
void VelmoraMidiEngine::SendDeviceInfoRequest()
{
    MidiSend({kSysExStart, kManufacturer, 0x0D, kSysExEnd});
    pacer_->pauseMs(kNibblePauseMs);
}

void VelmoraMidiEngine::SendDeviceVersionRequest() {}

void VelmoraMidiEngine::SendWriteCommand() {}
