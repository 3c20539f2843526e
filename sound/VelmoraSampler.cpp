/*
 * Plays a bank of stereo samples on a set of voices and mixes them through a delay, a reverb and a
 * preview. The GUI half edits `records` and `map`, picks voices from its own tables and posts
 * commands; the render half runs these in ProcessCommands() and then makes sound in RenderBlock()
 * or Output(). The bank crosses over as an indexed snapshot, and the playing state comes back
 * through atomics. CollectRetired() has to be called regularly, since it frees replaced snapshots
 * and sends a bank again that could not be sent before.
 */
#include "sound/VelmoraSampler.h"

#include "sound/dsp/FractionalDelay.h"
#include "sound/dsp/Reverb.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sequential identifiers land in distinct slots: multiplying by an odd
// constant permutes the low bits.
inline size_t slotOf(int32_t id, size_t mask)
{
    // The product wraps as unsigned arithmetic, and a negative identifier is converted first, so
    // every int32 value gives a slot within 0..mask.
    return size_t(uint32_t(id) * 2654435761u) & mask;
}

} // namespace

// Builds an open-addressing table from identifier to record position. Its size is a power of two
// of at least twice the record count: 3 or 4 records give 8 slots, 5 give 16, none give 2. So at
// least half of the slots stay -1, which is what ends the probing here and in find().
void VelmoraBankSnapshot::buildIndex()
{
    size_t size = 2;
    while (size < 2 * records.size())
        size <<= 1;
    idSlots.assign(size, -1);
    const size_t mask = size - 1;
    for (size_t k = 0; k < records.size(); ++k) {
        size_t i = slotOf(records[k].id, mask);
        // Steps over slots held by other identifiers; the mask wraps the probe from the last slot
        // to the first.
        while (idSlots[i] >= 0 && records[size_t(idSlots[i])].id != records[k].id)
            i = (i + 1) & mask;
        if (idSlots[i] < 0) // a repeated identifier keeps its first record
            idSlots[i] = int32_t(k);
    }
}

// Follows the same probe sequence as buildIndex(), so a stored identifier is met before the first
// free slot. The pointer returned is valid only as long as this snapshot.
const VelmoraBankSnapshot::Record* VelmoraBankSnapshot::find(int32_t wanted) const
{
    if (idSlots.empty())
        return nullptr;
    const size_t mask = idSlots.size() - 1;
    for (size_t i = slotOf(wanted, mask);; i = (i + 1) & mask) {
        const int32_t k = idSlots[i];
        if (k < 0)
            return nullptr;
        if (records[size_t(k)].id == wanted)
            return &records[size_t(k)];
    }
}

VelmoraSampler::VelmoraSampler(double r) : rate(r)
{
    for (int k = 0; k < kMaxVoices; ++k) {
        voiceNote[k] = -1;
        voiceStamp[k] = -1;
        voiceId[k] = 0;
        voiceState[k].store(0, std::memory_order_relaxed);
        voiceNoteNow[k].store(-1, std::memory_order_relaxed);
        voiceNormalNow[k].store(0.0f, std::memory_order_relaxed);
    }
    render.voices.reserve(size_t(voiceCount));
    for (int k = 0; k < voiceCount; ++k)
        render.voices.emplace_back(int(rate));
    render.reverbModel = std::make_unique<revmodel>();
    // The fourth value is the mix; at -1 reverbStep() leaves the reverb out of the path.
    render.reverbModel->Setup(0.5f, 0.5f, 0.8f, -1.0f, 0.0f);
    render.reverb = reverb;
    render.reverbSetUp = reverb;
    render.delay = std::make_unique<StereoDelay>();
    CreateStereoDelay(render.delay.get(), rate);
    // At 44100 Hz this is 0.001 per frame, so a mix ramp from -1 to 0 takes about 1000 frames, or
    // 23 ms.
    render.mixStep = float(rate * 2.267573696145125e-8);
    // Ready from the start, yet RenderBlock() and Output() stay silent until a bank with records
    // arrives.
    render.ready = true;
}

VelmoraSampler::~VelmoraSampler() = default;

// ---------------------------------------------------------------- GUI half

bool VelmoraSampler::post(const VelmoraSamplerCommand& c)
{
    int dropped = 0;
    const bool posted = post(c, dropped);
    logDropped(dropped);
    return posted;
}

// Sends the whole bank as a new snapshot; the frames are shared, not copied. When there is no room
// for another snapshot or the ring is full, bankDirty stays set and CollectRetired() tries again.
void VelmoraSampler::publishBank()
{
    // Retired snapshots still count in canAdopt(), so they are freed first.
    channel.collectRetired();
    if (!channel.canAdopt()) {
        bankDirty = true;
        return;
    }
    auto snapshot = std::make_unique<VelmoraBankSnapshot>();
    snapshot->records.reserve(records.size());
    snapshot->keep.reserve(records.size());
    for (const BankRecord& r : records) {
        // The snapshot holds a bare pointer to the frames, and the owner stored beside it keeps
        // them alive after the record has left the bank. Loop, start and base frequency are absent
        // because each VoiceStart carries them.
        snapshot->records.push_back({r.id, r.volume, r.frames->data(), int32_t(r.frames->size())});
        snapshot->keep.push_back(r.frames);
    }
    snapshot->buildIndex();
    VelmoraSamplerCommand c(VelmoraSamplerCommand::SwapBank);
    // Ownership is taken before posting, as the render thread may use the pointer as soon as the
    // command is queued. If the post is refused, abandon() frees the snapshot at once.
    c.bank = channel.adopt(std::move(snapshot));
    if (channel.post(c)) {
        bankDirty = false;
        banksPosted += 1;
    } else {
        channel.abandon(c.bank);
        bankDirty = true;
    }
}

// Regular upkeep of the GUI half. The render thread only counts the blocks that guardBlock()
// silenced, so the logging happens here.
void VelmoraSampler::CollectRetired()
{
    channel.collectRetired();
    const uint32_t silenced = nonFiniteBlocks.load(std::memory_order_relaxed);
    if (silenced != nonFiniteLogged) {
        qDebug() << "sampler output was not a number:" << silenced - nonFiniteLogged
                 << "block(s) silenced, effects and voices cleared";
        nonFiniteLogged = silenced;
    }
    if (bankDirty)
        publishBank();
}

// Frees the slots of voices that ended by themselves. voiceState holds the playing flag in bit 0
// and the sequence number of the last start run above it. A slot is freed only if that number is
// also the last one posted. Say start 5 has ended, state 10, while start 6 waits in the ring: 10
// >> 1 is 5, not 6, so the slot stays taken.
void VelmoraSampler::syncVoiceSlots()
{
    for (int k = 0; k < voiceCount; ++k) {
        const uint32_t state = voiceState[k].load(std::memory_order_acquire);
        const bool playing = (state & 1u) != 0;
        const uint32_t ack = state >> 1;
        if (!playing && ack == (voiceSeq[k] & 0x7FFFFFFFu))
            voiceNote[k] = -1;
    }
}

// Gives for example "Note 60 to play sample 3 on voice 0", or an empty string while nothing is
// set.
QString VelmoraVoiceStatus::text() const
{
    if (!set)
        return QString();
    return QStringLiteral("Note %1 %2 %3 on voice %4")
        .arg(note)
        .arg(oneShot ? QStringLiteral("triggers sample") : QStringLiteral("to play sample"))
        .arg(id)
        .arg(voice);
}

void VelmoraSampler::logDropped(int count)
{
    for (int k = 0; k < count; ++k)
        qDebug() << "sampler command dropped: render thread not draining";
}

// Counts a refused command instead of logging it, so a caller that posts several can log them
// together at its end.
bool VelmoraSampler::post(const VelmoraSamplerCommand& c, int& dropped)
{
    if (channel.post(c))
        return true;
    dropped += 1;
    return false;
}

// Compares distances in Hz, not in semitones: for a note at 440 Hz, a row at 300 Hz (140 away)
// beats one at 600 Hz (160 away), though 600 is closer in pitch. The earlier row wins a tie, and
// an empty map gives null.
const VelmoraSampleMapEntry* VelmoraSampler::nearestRow(int note) const
{
    const double f = double(MidiToFreq(note));
    const VelmoraSampleMapEntry* best = nullptr;
    double bestDistance = 0.0;
    for (const VelmoraSampleMapEntry& e : map) {
        const double distance = std::fabs(f - e.baseFrequency);
        if (!best || distance < bestDistance) {
            best = &e;
            bestDistance = distance;
        }
    }
    return best;
}

// Searches from the end, so of several rows with this note the last one is used; null when there
// is none.
const VelmoraSampleMapEntry* VelmoraSampler::mappedRow(int note) const
{
    for (size_t i = map.size(); i-- > 0;)
        if (map[i].note == note)
            return &map[i];
    return nullptr;
}

// Takes the first voice by index that is free or already holds the note: with voices holding 60,
// nothing and 64, a start of 64 goes to voice 1, not 2. When no voice qualifies, the one with the
// lowest stamp, started longest ago, is stolen.
void VelmoraSampler::chooseVoice(int note, int velocity, bool oneShot, const VelmoraSampleMapEntry& row,
                                 int& dropped)
{
    // Without this, voices that have ended would still look taken and others would be stolen.
    syncVoiceSlots();
    int k = -1;
    for (int i = 0; i < voiceCount; ++i) {
        if (voiceNote[i] == -1 || voiceNote[i] == note) {
            k = i;
            break;
        }
    }
    const bool firstPass = k >= 0;
    if (!firstPass) {
        k = 0;
        for (int i = 1; i < voiceCount; ++i)
            if (voiceStamp[i] < voiceStamp[k])
                k = i;
    }

    VelmoraSamplerCommand c(VelmoraSamplerCommand::VoiceStart);
    c.voice = uint8_t(k);
    c.oneShot = oneShot ? 1 : 0;
    // Kept to 31 bits because runCommand() stores it shifted left by one, beside the playing flag;
    // 0x7FFFFFFF is followed by 0.
    c.start.seq = (voiceSeq[k] + 1) & 0x7FFFFFFFu;
    c.start.note = note;
    c.start.velocity = velocity;
    c.start.start = row.start;
    c.start.bend = bend;
    c.start.id = row.id;
    // The sample last given to this voice, so that the render half can go on reading it while the
    // old sound fades.
    c.start.previousId = voiceId[k];
    c.start.loop = row.loop;
    c.start.baseFrequency = row.baseFrequency;
    if (!post(c, dropped))
        return; // dropped: the tables keep describing what the voices do

    // A number recorded for a refused start would never be acknowledged, and syncVoiceSlots()
    // could not free the slot until a later start got through.
    voiceSeq[k] = c.start.seq;
    voiceNote[k] = note;
    voiceStamp[k] = stampCounter;
    voiceId[k] = row.id;
    stampCounter += 1;
    // A stolen voice leaves the previous status standing.
    if (firstPass) {
        voiceStatus.set = true;
        voiceStatus.oneShot = oneShot;
        voiceStatus.note = note;
        voiceStatus.id = row.id;
        voiceStatus.voice = k;
    }
}

void VelmoraSampler::playNow(int note, int velocity, int& dropped)
{
    if (!hasSamples)
        return;
    if (const VelmoraSampleMapEntry* row = nearestRow(note))
        chooseVoice(note, velocity, false, *row, dropped);
}

// Unlike playNow(), this needs a row with exactly this note, and does nothing without one.
// runCommand() starts a one-shot without passing on its base frequency.
void VelmoraSampler::playSingleNow(int note, int velocity, int& dropped)
{
    if (!hasSamples)
        return;
    if (const VelmoraSampleMapEntry* row = mappedRow(note))
        chooseVoice(note, velocity, true, *row, dropped);
}

// Frees the slots at once, without waiting for the voices to end. If such a voice still sounds
// when it is chosen again, runCommand() takes the steal path.
void VelmoraSampler::stopNow(int note, int& dropped)
{
    if (!hasSamples)
        return;
    for (int k = 0; k < voiceCount; ++k) {
        if (voiceNote[k] == note) {
            voiceNote[k] = -1;
            VelmoraSamplerCommand c(VelmoraSamplerCommand::VoiceStop);
            c.voice = uint8_t(k);
            post(c, dropped);
        }
    }
    // At -1 the wet part of the delay has gain 0 and the reverb is bypassed. Both targets are set
    // whether or not a voice held the note, and the render half ramps toward them.
    delayMixTarget.store(-1.0f, std::memory_order_relaxed);
    reverbMixTarget.store(-1.0f, std::memory_order_relaxed);
}

// Kind 2 reaches only the voices holding note `number`; the other kinds reach every voice. With
// the note on voices 1 and 3 the mask is 2 + 8 = 10.
void VelmoraSampler::changeNow(int number, int kind, int value, int& dropped)
{
    if (!hasSamples)
        return;
    syncVoiceSlots();
    VelmoraSamplerCommand c(VelmoraSamplerCommand::VoiceChange);
    // One bit per voice, so voiceCount may not exceed 32.
    uint32_t mask = 0;
    for (int k = 0; k < voiceCount; ++k)
        if (kind != 2 || voiceNote[k] == number)
            mask |= 1u << k;
    c.change = {mask, kind, number, value};
    post(c, dropped);
    // Kept for chooseVoice(), so that a note played while the bend is held starts with it.
    if (kind == 7)
        bend = value;
}

// The first argument is not used. Play(), PlaySingle(), Stop() and Change() differ from their
// ...Now() counterparts only in logging the refused commands afterwards.
void VelmoraSampler::Play(int, int note, int velocity)
{
    int dropped = 0;
    playNow(note, velocity, dropped);
    logDropped(dropped);
}

void VelmoraSampler::PlaySingle(int, int note, int velocity)
{
    int dropped = 0;
    playSingleNow(note, velocity, dropped);
    logDropped(dropped);
}

void VelmoraSampler::Stop(int, int note)
{
    int dropped = 0;
    stopNow(note, dropped);
    logDropped(dropped);
}

void VelmoraSampler::Change(int, int number, int kind, int value)
{
    int dropped = 0;
    changeNow(number, kind, value, dropped);
    logDropped(dropped);
}

// The identifier is looked up when the command runs, so a bank queued earlier is already in place
// by then.
void VelmoraSampler::PreviewPlay(int id)
{
    previewId = id;
    VelmoraSamplerCommand c(VelmoraSamplerCommand::PreviewStart);
    c.value = id;
    post(c);
}

void VelmoraSampler::PreviewStop()
{
    post(VelmoraSamplerCommand(VelmoraSamplerCommand::PreviewStop));
}

// The slots are freed here directly, so the next note finds every voice available before the
// render half has run KillAll.
void VelmoraSampler::Panic()
{
    for (int k = 0; k < voiceCount; ++k)
        voiceNote[k] = -1;
    post(VelmoraSamplerCommand(VelmoraSamplerCommand::KillAll));
}

void VelmoraSampler::setReady(bool on)
{
    VelmoraSamplerCommand c(VelmoraSamplerCommand::SetReady);
    c.value = on ? 1 : 0;
    post(c);
}

// Adds the record and its row together, so index i means the same sample in `records` and `map`.
// The methods that edit by index rely on this.
void VelmoraSampler::appendRecord(VelmoraSampleMemory record)
{
    BankRecord r;
    // The frames become shared and immutable, so snapshots can hold them without a copy. Only
    // frames and name are moved out of `record`; its other fields are still read below.
    r.frames = std::make_shared<const std::vector<StereoFrame>>(std::move(record.frames));
    r.baseFrequency = record.baseFrequency;
    r.loop = record.loop;
    r.name = std::move(record.name);
    r.note = record.note;
    r.start = record.start;
    r.id = record.id;
    r.volume = record.volume;
    records.push_back(std::move(r));

    VelmoraSampleMapEntry e;
    e.id = record.id;
    e.loop = record.loop;
    e.baseFrequency = record.baseFrequency;
    e.note = record.note;
    e.start = record.start;
    e.volume = record.volume;
    map.push_back(e);

    // Counting past the largest int32 would overflow, so the feed stops there.
    if (idFeed < std::numeric_limits<int32_t>::max())
        idFeed += 1;
    hasSamples = true;
}

// Identifier and volume are set here, whatever the caller filled in. Unless keepName is set, the
// identifier goes before the name: 3 and "kick" give "3 kick".
bool VelmoraSampler::AddSample(VelmoraSampleMemory record, bool keepName)
{
    if (records.size() >= size_t(kMaxSamples)) {
        qDebug() << "sample not added: the bank is full with" << kMaxSamples << "samples";
        return false;
    }
    record.id = idFeed;
    if (!keepName)
        record.name = QString::number(record.id) + QLatin1Char(' ') + record.name;
    record.volume = 1.0f;
    appendRecord(std::move(record));
    publishBank();
    return true;
}

// Publishes once after all samples are in, so the render thread never gets a half-filled bank.
// Identifiers run from 0 in the order given, while names and volumes stay as passed. With too many
// samples the old bank is left as it is.
bool VelmoraSampler::ReplaceBank(std::vector<VelmoraSampleMemory> samples)
{
    if (samples.size() > size_t(kMaxSamples)) {
        qDebug() << "bank not replaced:" << samples.size() << "samples, more than" << kMaxSamples;
        return false;
    }
    records.clear();
    map.clear();
    records.reserve(samples.size());
    map.reserve(samples.size());
    idFeed = 0;
    hasSamples = false;
    for (VelmoraSampleMemory& m : samples) {
        m.id = idFeed;
        appendRecord(std::move(m));
    }
    publishBank();
    return true;
}

// Sets the next identifier, raised above those in use: with 2 and 7 present, a feed of 5 becomes
// 8. The upper bound is never below the lower one, as std::clamp requires, and an identifier at
// the int32 limit is not incremented.
void VelmoraSampler::setIdFeed(int feed)
{
    const int32_t top = std::numeric_limits<int32_t>::max();
    int32_t above = 0;
    for (const BankRecord& r : records)
        above = std::max(above, r.id < top ? r.id + 1 : top);
    idFeed = std::clamp<int32_t>(feed, above, std::max(above, kMaxIdFeed));
}

int VelmoraSampler::getSampleAmount() const
{
    return int(records.size());
}

// Copies the frames too, so the caller can change the result without touching the bank. A bad
// index gives a default record.
VelmoraSampleMemory VelmoraSampler::getMemory(int i) const
{
    VelmoraSampleMemory m;
    if (i < 0 || size_t(i) >= records.size())
        return m;
    const BankRecord& r = records[size_t(i)];
    m.frames = *r.frames;
    m.baseFrequency = r.baseFrequency;
    m.loop = r.loop;
    m.name = r.name;
    m.note = r.note;
    m.start = r.start;
    m.id = r.id;
    m.volume = r.volume;
    return m;
}

// Needs k < records.size(). The caller removes the map row and publishes. When the last record
// goes, identifiers start from 0 again.
void VelmoraSampler::removeRecord(size_t k)
{
    records.erase(records.begin() + std::ptrdiff_t(k));
    if (records.empty()) {
        hasSamples = false;
        idFeed = 0;
    }
}

// Publishes an empty bank, in which every lookup gives null. The old frames live on until the
// render thread has retired the snapshots that hold them.
void VelmoraSampler::FlushMemory()
{
    hasSamples = false;
    records.clear();
    map.clear();
    idFeed = 0;
    publishBank();
}

void VelmoraSampler::FlushPrevious()
{
    if (records.empty())
        return;
    if (!map.empty())
        map.pop_back();
    removeRecord(records.size() - 1);
    publishBank();
}

void VelmoraSampler::FlushSelection(int i)
{
    if (i < 0 || size_t(i) >= map.size())
        return;
    // Row i and record i are the same sample. Removing them together keeps
    // the bank aligned even where a stale layer view has written another
    // identifier into the row.
    if (size_t(i) < records.size())
        removeRecord(size_t(i));
    map.erase(map.begin() + i);
    publishBank();
}

// Removes one sample, the last with this note. Row and record are searched separately, and nothing
// is removed unless both exist, so the two lists keep equal steps.
void VelmoraSampler::FlushByNote(int note)
{
    int r = -1;
    for (size_t i = map.size(); i-- > 0;)
        if (map[i].note == note) {
            r = int(i);
            break;
        }
    int k = -1;
    for (size_t i = records.size(); i-- > 0;)
        if (records[i].note == note) {
            k = int(i);
            break;
        }
    if (r < 0 || k < 0)
        return;
    removeRecord(size_t(k));
    map.erase(map.begin() + r);
    publishBank();
}

// The snapshot holds no notes, so nothing has to be published.
void VelmoraSampler::ChangeSampleMap(int id, int note)
{
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i].id != id)
            continue;
        map[i].note = note;
        if (i < records.size())
            records[i].note = note;
    }
}

// The volume is part of the snapshot, so a new one is needed; sounding voices take the new level
// when SwapBank looks up their records again.
void VelmoraSampler::setSampleVolume(int i, float v)
{
    if (i < 0 || size_t(i) >= records.size())
        return;
    records[size_t(i)].volume = v;
    publishBank();
}

// Sent with each voice start, so it applies from the next note on and needs no new snapshot.
void VelmoraSampler::setSampleBaseFrequency(int i, double f)
{
    if (i < 0 || size_t(i) >= records.size())
        return;
    records[size_t(i)].baseFrequency = f;
    if (size_t(i) < map.size())
        map[size_t(i)].baseFrequency = f;
}

// Goes by the row's identifier, not its position, as a layer view may have changed the identifier.
// The last matching record wins.
QString VelmoraSampler::getSampleName(int i) const
{
    if (records.empty() || i < 0 || size_t(i) >= map.size())
        return QStringLiteral("untitled");
    const int32_t id = map[size_t(i)].id;
    for (size_t k = records.size(); k-- > 0;)
        if (records[k].id == id)
            return records[k].name;
    return QStringLiteral("untitled");
}

VelmoraLayerView VelmoraSampler::getLayerView() const
{
    VelmoraLayerView v;
    v.valid = 1;
    v.mode = mode;
    v.entries = map;
    v.overviews.reserve(records.size());
    for (const BankRecord& r : records) {
        VelmoraSampleOverview o;
        const std::vector<StereoFrame>& f = *r.frames;
        const size_t n = f.size();
        // About 300 points; one per frame for samples under 300 frames.
        const size_t step = std::max<size_t>(1, size_t(float(n) * 0.0033333334f));
        // For 1000 frames the step is 3, giving 334 points, which is also what is reserved. The
        // step is truncated, so 599 frames still have step 1 and give 599 points.
        o.points.reserve(n / step + 1);
        // Each point is the absolute mean of both channels of a single frame; the frames in
        // between are not looked at.
        for (size_t i = 0; i < n; i += step)
            o.points.push_back(std::fabs((f[i].first + f[i].second) * 0.5f));
        o.frameCount = int32_t(n);
        v.overviews.push_back(std::move(o));
        v.names << r.name;
        v.ids.push_back(r.id);
    }
    return v;
}

// Writes an edited view back by position, as far as both lists reach, and never adds or removes
// rows. The row takes over the view's identifier while the record keeps its own. Only a changed
// volume needs a new snapshot, since the other values travel with the next voice start.
void VelmoraSampler::updateFromLayerView(const VelmoraLayerView& v)
{
    bool volumeChanged = false;
    for (size_t i = 0; i < v.entries.size() && i < map.size(); ++i) {
        const VelmoraSampleMapEntry& e = v.entries[i];
        map[i] = e;
        if (i < records.size()) {
            BankRecord& r = records[i];
            r.loop = e.loop;
            r.baseFrequency = e.baseFrequency;
            r.note = e.note;
            r.start = e.start;
            volumeChanged = volumeChanged || r.volume != e.volume;
            r.volume = e.volume;
        }
    }
    if (!v.entries.empty())
        mode = v.mode;
    if (volumeChanged)
        publishBank();
}

void VelmoraSampler::setEnvelopeAttack(int a)
{
    envelope.attack = a;
    UpdateEnvelopes();
}

void VelmoraSampler::setEnvelopeRelease(int r)
{
    envelope.release = r;
    UpdateEnvelopes();
}

void VelmoraSampler::setEnvelopeParameters(VelmoraEnvelope e)
{
    envelope = e;
    UpdateEnvelopes();
}

// Sends the whole envelope, so if one command is refused, the next change delivers all the values.
void VelmoraSampler::UpdateEnvelopes()
{
    VelmoraSamplerCommand c(VelmoraSamplerCommand::SetEnvelope);
    c.envelope = envelope;
    post(c);
}

void VelmoraSampler::setReverbParameters(VelmoraSamplerReverb r)
{
    reverb = r;
    VelmoraSamplerCommand c(VelmoraSamplerCommand::SetReverb);
    c.reverb = reverb;
    post(c);
}

void VelmoraSampler::setReverbAmount(float m)
{
    reverb.mix = m;
    VelmoraSamplerCommand c(VelmoraSamplerCommand::SetReverb);
    c.reverb = reverb;
    post(c);
}

VelmoraSamplerReverb VelmoraSampler::getReverbParameters() const
{
    VelmoraSamplerReverb r = reverb;
    // The render side writes its running mix into the record every frame.
    r.mix = reverbMixNow.load(std::memory_order_relaxed);
    return r;
}

void VelmoraSampler::setDelayMix(float m)
{
    // An atomic, not a command: only the latest target counts, and a full ring cannot lose it.
    delayMixTarget.store(m, std::memory_order_relaxed);
    qDebug() << "delay mix to : " << m;
}

void VelmoraSampler::setReverbMix(float m)
{
    reverbMixTarget.store(m, std::memory_order_relaxed);
    qDebug() << "reverb mix to : " << m;
}

void VelmoraSampler::setVolume(float v)
{
    masterTarget.store(v, std::memory_order_relaxed);
}

void VelmoraSampler::setWheelMode(VelmoraSamplerModwheelMode m)
{
    wheelMode = m;
    VelmoraSamplerCommand c(VelmoraSamplerCommand::SetWheelMode);
    c.value = m;
    post(c);
}

void VelmoraSampler::setDelayTime(unsigned int samples)
{
    VelmoraSamplerCommand c(VelmoraSamplerCommand::SetDelaySamples);
    c.delay = {samples, samples};
    post(c);
}

void VelmoraSampler::toggleStereoDelay(bool b)
{
    delayOn = b;
    delayOff = !b;
}

void VelmoraSampler::toggleReverb(bool b)
{
    reverbOn = b;
    reverbOff = !b;
}

// Note and position are separate atomics, so a pair may mix two publishes. The call also frees the
// slots of ended voices.
SamplerPlayHeads VelmoraSampler::getPlayHeads()
{
    syncVoiceSlots();
    SamplerPlayHeads heads;
    for (int k = 0; k < voiceCount; ++k) {
        if ((voiceState[k].load(std::memory_order_acquire) & 1u) == 0)
            continue;
        heads.heads.push_back({voiceNoteNow[k].load(std::memory_order_relaxed),
                               voiceNormalNow[k].load(std::memory_order_relaxed)});
    }
    return heads;
}

// ------------------------------------------------------------- render half

void VelmoraSampler::resolveRecords()
{
    // Looks up every cached pointer again, because those into the replaced snapshot dangle once it
    // is freed. Identifiers missing from the new bank give null, and Output() skips such voices.
    const VelmoraBankSnapshot* bank = render.bank;
    for (int k = 0; k < voiceCount; ++k) {
        render.current[k] = bank ? bank->find(render.id[k]) : nullptr;
        render.previous[k] = bank ? bank->find(render.voices[size_t(k)].previousId) : nullptr;
    }
    render.previewRecord = bank ? bank->find(render.previewId) : nullptr;
}

// Reached through ProcessCommands() and not from RenderBlock(), so the bank and the record
// pointers cannot change in the middle of a block.
void VelmoraSampler::runCommand(const VelmoraSamplerCommand& c)
{
    Render& r = render;
    switch (c.type) {
    case VelmoraSamplerCommand::VoiceStart: {
        const int k = c.voice;
        if (k >= voiceCount)
            break;
        VelmoraSamplerVoice& v = r.voices[size_t(k)];
        const VelmoraSamplerCommand::Start& s = c.start;
        // A voice that still sounds is not restarted at once: it fades its old sound from the
        // previous record, then goes on with the new one.
        if (v.isPlaying()) {
            // A second steal during a fade replaces the queued note; the
            // sound that is fading out stays the one already fading.
            const bool fading = v.stealIsPending();
            if (c.oneShot)
                v.VoiceStealStart(s.velocity, s.loop, s.start, s.bend);
            else
                v.VoiceStealStart(s.note, s.velocity, s.baseFrequency, s.loop, s.start, s.bend);
            // Say a voice sounding sample 4 is stolen for 7 and, during the fade, for 9. The
            // second command names 7 as previous, but 4 is what still fades, so the previous
            // record stays 4.
            if (!fading) {
                v.previousId = s.previousId;
                r.previous[k] = r.bank ? r.bank->find(s.previousId) : nullptr;
            }
        } else if (c.oneShot) {
            v.TriggerSingle(s.velocity, s.loop, s.start);
        } else {
            v.Play(s.note, s.velocity, s.baseFrequency, s.loop, s.start, s.bend);
        }
        // TriggerSingle() is not given the note, which the play heads need.
        if (c.oneShot)
            v.setPlayHeadNote(s.note);
        r.id[k] = s.id;
        r.current[k] = r.bank ? r.bank->find(s.id) : nullptr;
        voiceNoteNow[k].store(v.note(), std::memory_order_relaxed);
        // Acknowledges the start to syncVoiceSlots(): number 6 on a playing voice is stored as 13.
        // The release order makes the note stored above visible to whoever acquires this value.
        voiceState[k].store((s.seq << 1) | (v.isPlaying() ? 1u : 0u), std::memory_order_release);
        break;
    }
    case VelmoraSamplerCommand::VoiceStop:
        if (c.voice < voiceCount)
            r.voices[c.voice].Stop();
        break;
    case VelmoraSamplerCommand::KillAll:
        for (VelmoraSamplerVoice& v : r.voices)
            v.KillVoice();
        // Otherwise the delay and the reverb would go on sounding after the voices are cut.
        clearEffects();
        break;
    case VelmoraSamplerCommand::VoiceChange:
        for (int k = 0; k < voiceCount; ++k)
            if (c.change.mask & (1u << k))
                r.voices[size_t(k)].Change(c.change.kind, c.change.number, c.change.value);
        break;
    case VelmoraSamplerCommand::SetEnvelope:
        for (VelmoraSamplerVoice& v : r.voices)
            v.setEnvelope(c.envelope);
        break;
    case VelmoraSamplerCommand::SetReverb:
        r.reverb = c.reverb;
        r.reverbModel->Setup(r.reverb.roomSize, r.reverb.damp, r.reverb.width, r.reverb.mix, 0.0f);
        // Remembers what the model was set up with, so reverbStep() can tell when Setup() is
        // needed again.
        r.reverbSetUp = r.reverb;
        break;
    case VelmoraSamplerCommand::SetWheelMode:
        for (VelmoraSamplerVoice& v : r.voices)
            v.setWheelMode(VelmoraSamplerModwheelMode(c.value));
        break;
    case VelmoraSamplerCommand::SetDelaySamples:
        SetStereoDelaySamples(r.delay.get(), c.delay.b, c.delay.a);
        break;
    case VelmoraSamplerCommand::PreviewStart:
        // The identifier is kept besides the pointer so that resolveRecords() can find the sample
        // again after a bank swap.
        r.previewId = c.value;
        r.previewPosition = 0;
        r.previewOn = true;
        r.previewRecord = r.bank ? r.bank->find(c.value) : nullptr;
        break;
    case VelmoraSamplerCommand::PreviewStop:
        r.previewOn = false;
        break;
    case VelmoraSamplerCommand::SetReady:
        r.ready = c.value != 0;
        break;
    case VelmoraSamplerCommand::SwapBank: {
        const VelmoraBankSnapshot* old = r.bank;
        r.bank = c.bank;
        resolveRecords();
        // Has to come last: once retired, the old snapshot may be freed at any time, so no pointer
        // into it may remain.
        channel.retire(old);
        break;
    }
    }
}

// Updates the playing flag and leaves the acknowledged number alone: 13 becomes 12 when the voice
// has ended. Since ProcessCommands() calls this after the drain, an end within a block is seen
// after the next drain.
void VelmoraSampler::PublishState()
{
    for (int k = 0; k < voiceCount; ++k) {
        const VelmoraSamplerVoice& v = render.voices[size_t(k)];
        const uint32_t state = voiceState[k].load(std::memory_order_relaxed);
        const uint32_t now = (state & ~1u) | (v.isPlaying() ? 1u : 0u);
        if (now != state)
            voiceState[k].store(now, std::memory_order_release);
        voiceNoteNow[k].store(v.note(), std::memory_order_relaxed);
        voiceNormalNow[k].store(v.getPlayNormal(), std::memory_order_relaxed);
    }
    reverbMixNow.store(render.reverbMixCurrent, std::memory_order_relaxed);
}

void VelmoraSampler::ProcessCommands()
{
    channel.drain([this](const VelmoraSamplerCommand& c) { runCommand(c); });
    PublishState();
}

namespace {

// Moves by at most one step and lands exactly on the target: from 0 toward 1 in steps of 0.4 it
// gives 0.4, 0.8, 1. The exact comparisons in effectsAtRest() depend on this.
inline void rampToward(float& current, float target, float step)
{
    if (current < target) {
        current += step;
        if (current > target)
            current = target;
    } else if (current > target) {
        current -= step;
        if (current < target)
            current = target;
    }
}

} // namespace

// Makes a single frame in the plain way. RenderBlock() does the same mixing in chunks, so a change
// to the signal path belongs in both.
StereoFrame VelmoraSampler::Output()
{
    Render& r = render;
    // Voices, ramps and the preview all stand still while this returns silence.
    if (!r.ready || !r.bank || r.bank->records.empty())
        return StereoFrame{};

    double sumFirst = 0.0;
    double sumSecond = 0.0;
    for (int k = 0; k < voiceCount; ++k) {
        VelmoraSamplerVoice& v = r.voices[size_t(k)];
        if (!v.isPlaying())
            continue;
        const VelmoraBankSnapshot::Record* rec = v.stealIsPending() ? r.previous[k] : r.current[k];
        if (!rec)
            continue;
        const StereoFrame f = v.output(rec->frames, rec->frameCount);
        // The volume is squared into a gain, so 0.5 plays at 0.25, about -12 dB.
        const double vol2 = double(rec->volume) * double(rec->volume);
        sumFirst += double(f.first) * vol2;
        sumSecond += double(f.second) * vol2;
    }
    return effects(sumFirst, sumSecond);
}

namespace {

// Hands over the volume already squared, as in Output(). The last field tells a missing record
// from one without frames.
VelmoraSamplerVoice::Source sourceOf(const VelmoraBankSnapshot::Record* rec)
{
    if (!rec)
        return {nullptr, 0, 0.0, false};
    return {rec->frames, rec->frameCount, double(rec->volume) * double(rec->volume), true};
}

} // namespace

// Works in chunks of at most kChunk frames, the length the chunk buffers have to hold; with a
// kChunk of 64, 150 frames would run as 64, 64 and 22. The voices are summed into chunkMix, with
// the two channels interleaved, before the effects run.
void VelmoraSampler::RenderBlock(float* left, float* right, unsigned count)
{
    Render& r = render;
    if (!r.ready || !r.bank || r.bank->records.empty()) {
        for (unsigned i = 0; i < count; ++i)
            left[i] = right[i] = 0.0f;
        return;
    }
    for (unsigned done = 0; done < count;) {
        const int n = int(std::min<unsigned>(count - done, kChunk));
        for (int i = 0; i < n; ++i)
            chunkMix[2 * i] = chunkMix[2 * i + 1] = 0.0;
        for (int k = 0; k < voiceCount; ++k) {
            VelmoraSamplerVoice& v = r.voices[size_t(k)];
            if (!v.isPlaying())
                continue;
            // A silent voice adds nothing, so the next sounding one can run
            // beside this one.
            int m = k + 1;
            while (m < voiceCount && !r.voices[size_t(m)].isPlaying())
                ++m;
            // accumulatePair() may refuse; it must then have added nothing, because voice k is
            // mixed alone below.
            if (m < voiceCount &&
                v.accumulatePair(r.voices[size_t(m)], sourceOf(r.current[k]),
                                 sourceOf(r.previous[k]), sourceOf(r.current[m]),
                                 sourceOf(r.previous[m]), n, chunkMix)) {
                // Voice m is done as well and those between are silent, so the loop goes on after
                // m.
                k = m;
                continue;
            }
            v.accumulate(sourceOf(r.current[k]), sourceOf(r.previous[k]), n, chunkMix);
        }
        // Asked anew for each chunk, so a target changed during one chunk takes effect in the
        // next.
        if (effectsAtRest()) {
            restingEffects(left + done, right + done, n);
            done += unsigned(n);
            continue;
        }
        // The effects in stages over the chunk: the reverb's combs then run
        // over all the chunk's frames at once, each frame still going through
        // the same operations in the same order as in effects().
        int tankCount = 0;
        for (int i = 0; i < n; ++i) {
            float master2;
            chunkDry[i] = masterAndDelay(chunkMix[2 * i], chunkMix[2 * i + 1], master2);
            chunkReverb[i] = reverbStep();
            if (chunkReverb[i]) {
                // The mix may ramp through the chunk, so the gains are kept per frame. Only frames
                // with the reverb on are packed: if it is on for frames 2 and 3, they become tank
                // entries 0 and 1.
                chunkGains[i] = r.reverbModel->gains();
                tankIn[tankCount++] = chunkDry[i];
            }
            // Computed here with this frame's master gain, but added after the reverb, which the
            // preview does not pass through.
            chunkPreview[i] = previewStep(master2, chunkPreviewFrame[i]);
        }
        r.reverbModel->processTank(tankIn, tankA, tankB, tankCount);
        // i walks all frames and k only the packed ones, so k advances just where the reverb was
        // on.
        for (int i = 0, k = 0; i < n; ++i) {
            StereoFrame f = chunkDry[i];
            if (chunkReverb[i]) {
                f = revmodel::mixTank(f, tankA[k], tankB[k], chunkGains[i]);
                ++k;
            }
            if (chunkPreview[i]) {
                f.first += chunkPreviewFrame[i].first;
                f.second += chunkPreviewFrame[i].second;
            }
            // The second channel goes to the left buffer and the first to the right, as in
            // restingEffects(); the two places have to agree.
            left[done + unsigned(i)] = f.second;
            right[done + unsigned(i)] = f.first;
        }
        done += unsigned(n);
    }
    guardBlock(left, right, count);
}

// True when no gain can change during the next chunk and no preview runs, so restingEffects() may
// use constant values.
bool VelmoraSampler::effectsAtRest() const
{
    const Render& r = render;
    const VelmoraSamplerReverb& set = r.reverbSetUp;
    return !r.previewOn && r.masterCurrent == masterTarget.load(std::memory_order_relaxed) &&
           r.delayMixCurrent == delayMixTarget.load(std::memory_order_relaxed) &&
           r.reverbMixCurrent == reverbMixTarget.load(std::memory_order_relaxed) &&
           set.mix == r.reverbMixCurrent && set.roomSize == r.reverb.roomSize &&
           set.damp == r.reverb.damp && set.width == r.reverb.width;
}

void VelmoraSampler::restingEffects(float* left, float* right, int n)
{
    // effects() with every ramp at its target and the reverb set up: the
    // gains hold for the whole chunk, and the delay and the reverb run over
    // it in passes.
    Render& r = render;
    // reverbStep() is not called on this path, so the running mix is stored here.
    r.reverb.mix = r.reverbMixCurrent;
    const float master2 = r.masterCurrent * r.masterCurrent;
    const float m = r.delayMixCurrent;
    const float dry = std::min(1.0f - m, 1.0f);
    const float wet = std::min(1.0f + m, 1.0f);
    for (int i = 0; i < n; ++i)
        chunkDry[i] = StereoFrame{float(chunkMix[2 * i]) * master2, float(chunkMix[2 * i + 1]) * master2};
    // tankIn serves as the delay's output buffer here; the reverb below reads chunkDry instead.
    ProcessStereoDelayBlock(r.delay.get(), chunkDry, tankIn, n);
    for (int i = 0; i < n; ++i) {
        // Same order of operations as in masterAndDelay(), so that changing paths between chunks
        // does not alter the sound.
        chunkDry[i].first = chunkDry[i].first * dry * dry + tankIn[i].first * wet * wet;
        chunkDry[i].second = chunkDry[i].second * dry * dry + tankIn[i].second * wet * wet;
    }
    if (r.reverb.mix > -1.0f) {
        r.reverbModel->processTank(chunkDry, tankA, tankB, n);
        const revmodel::Gains g = r.reverbModel->gains();
        for (int i = 0; i < n; ++i) {
            const StereoFrame f = revmodel::mixTank(chunkDry[i], tankA[i], tankB[i], g);
            left[i] = f.second;
            right[i] = f.first;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            left[i] = chunkDry[i].second;
            right[i] = chunkDry[i].first;
        }
    }
}

void VelmoraSampler::clearEffects()
{
    InitFractionalDelay(&render.delay->lineA);
    InitFractionalDelay(&render.delay->lineB);
    render.reverbModel->mute();
}

// Silences the whole block if a single value is infinite or NaN. Voices, filters and effects are
// reset too, since a bad value in their memory would come back in later blocks.
void VelmoraSampler::guardBlock(float* left, float* right, unsigned count)
{
    // x * 0 is 0 for every finite x and NaN otherwise, so one sum tells.
    float probe = 0.0f;
    for (unsigned i = 0; i < count; ++i)
        probe += left[i] * 0.0f + right[i] * 0.0f;
    // A sum of -0 also equals 0, so negative samples pass; NaN equals nothing.
    if (probe == 0.0f)
        return;
    for (unsigned i = 0; i < count; ++i)
        left[i] = right[i] = 0.0f;
    for (VelmoraSamplerVoice& v : render.voices) {
        v.KillVoice();
        v.clearFilterMemory();
    }
    clearEffects();
    nonFiniteBlocks.fetch_add(1, std::memory_order_relaxed);
}

// The master level, the delay, the reverb and the preview over one frame of
// summed voices.
inline StereoFrame VelmoraSampler::effects(double sumFirst, double sumSecond)
{
    float master2;
    StereoFrame mix = masterAndDelay(sumFirst, sumSecond, master2);
    // Has to be called on every frame, even while the reverb is off, because it also moves the mix
    // ramp.
    if (reverbStep())
        mix = render.reverbModel->Process(mix);
    StereoFrame add;
    if (previewStep(master2, add)) {
        mix.first += add.first;
        mix.second += add.second;
    }
    return mix;
}

// Returns the squared master level in master2 so that the preview follows the same level.
inline StereoFrame VelmoraSampler::masterAndDelay(double sumFirst, double sumSecond,
                                                  float& master2)
{
    Render& r = render;
    rampToward(r.masterCurrent, masterTarget.load(std::memory_order_relaxed), r.masterStep);
    master2 = r.masterCurrent * r.masterCurrent;
    StereoFrame mix{float(sumFirst) * master2, float(sumSecond) * master2};

    rampToward(r.delayMixCurrent, delayMixTarget.load(std::memory_order_relaxed), r.mixStep);
    // At -1 only the dry sound remains, at 0 both parts have full gain, at 1 only the delayed one
    // remains. At 0.5 dry is 0.5, squared to 0.25, while wet stays 1.
    const float m = r.delayMixCurrent;
    const float dry = std::min(1.0f - m, 1.0f);
    const float wet = std::min(1.0f + m, 1.0f);
    // Runs even when the wet gain is 0, so the lines already hold recent sound when the mix rises.
    const StereoFrame d = ProcessStereoDelay(r.delay.get(), mix);
    mix.first = mix.first * dry * dry + d.first * wet * wet;
    mix.second = mix.second * dry * dry + d.second * wet * wet;
    return mix;
}

inline bool VelmoraSampler::reverbStep()
{
    Render& r = render;
    rampToward(r.reverbMixCurrent, reverbMixTarget.load(std::memory_order_relaxed), r.mixStep);
    // The ramped mix replaces whatever a SetReverb command brought. While it moves, the comparison
    // below fails and Setup() runs on each frame; once it rests, Setup() is skipped.
    r.reverb.mix = r.reverbMixCurrent;
    if (r.reverb.mix != r.reverbSetUp.mix || r.reverb.roomSize != r.reverbSetUp.roomSize ||
        r.reverb.damp != r.reverbSetUp.damp || r.reverb.width != r.reverbSetUp.width) {
        r.reverbModel->Setup(r.reverb.roomSize, r.reverb.damp, r.reverb.width, r.reverb.mix, 0.0f);
        r.reverbSetUp = r.reverb;
    }
    return r.reverb.mix > -1.0f;
}

// Plays the sample once, one stored frame per output frame, without repitching or looping. When it
// returns false, `add` is left untouched.
inline bool VelmoraSampler::previewStep(float master2, StereoFrame& add)
{
    Render& r = render;
    if (!r.previewOn)
        return false;
    const VelmoraBankSnapshot::Record* p = r.previewRecord;
    // A preview of an unknown or empty sample ends at once.
    if (!p || r.previewPosition < 0 || r.previewPosition >= p->frameCount) {
        r.previewOn = false;
        return false;
    }
    const StereoFrame f = p->frames[r.previewPosition];
    const float g = p->volume * p->volume * master2;
    add = StereoFrame{f.first * g, f.second * g};
    r.previewPosition += 1;
    // Turned off together with the last frame, so effectsAtRest() can hold again from the next
    // chunk.
    if (r.previewPosition >= p->frameCount)
        r.previewOn = false;
    return true;
}
