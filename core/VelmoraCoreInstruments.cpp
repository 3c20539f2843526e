// Instrument files: the whole file is parsed and checked first, so a bad
// file leaves the current instrument sounding; a good one replaces the
// sampler's content with the voices silenced and the output off.

#include "core/VelmoraCore.h"

#include "sound/VelmoraAudioEngine.h"
#include "sound/tracks/InstrumentCodec.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

// Carries complete instruments between disk files and the audio engine's sampler, in a raw and an
// Opus form that differ here in the form passed to the codec and in the log lines. A load parses
// into a local InstrumentData, passes the checks, and then hands mode, samples and optional
// parameters to the engine before telling the UI. A save runs the other way: the engine's current
// values are gathered into the same structure and given to the codec. Both directions end by
// storing the file name in currentSoundName, and they leave it alone when they fail.
void VelmoraCore::LoadSoundOpus(QString path)
{
    qDebug().noquote() << "loading with opus compression.. " << path;
    loadInstrument(path, true);
}

void VelmoraCore::LoadSound(QString path)
{
    qDebug().noquote() << "loading.. " << path;
    loadInstrument(path, false);
}

// The optional parts of a file are applied one by one, guarded by their flags. Where a flag is
// unset, no value is sent to the engine for that part, so new optional parts should follow the
// same pattern.
void VelmoraCore::loadInstrument(const QString& path, bool opus)
{
    InstrumentData parsed;
    QString why;
    switch (InstrumentCodec::readFile(path, opus ? InstrumentForm::Opus : InstrumentForm::Raw, &parsed, &why)) {
    // A file that cannot be opened is just logged, while the refusals below also send a status
    // message.
    case InstrumentCodec::LoadResult::NotOpened:
        qDebug() << "failed to open file";
        return;
    case InstrumentCodec::LoadResult::Refused:
        qDebug().noquote() << "instrument file refused: " + path << why;
        emit sendStatusMessage(QStringLiteral("Incompatible file"));
        return;
    case InstrumentCodec::LoadResult::Loaded:
        break;
    }
    InstrumentData* data = &parsed;
    // Taken before the samples are moved out of the structure, because the final status text still
    // needs the number.
    const int count = static_cast<int>(data->samples.size());
    // The limit is inclusive, so exactly kMaxSamples samples still load. This check has to stay
    // above the Panic call, the first step that changes the engine.
    if (count > VelmoraSampler::kMaxSamples) {
        qDebug().noquote() << "instrument file refused: " + path
                           << QStringLiteral("holds %1 samples, more than %2").arg(count).arg(VelmoraSampler::kMaxSamples);
        emit sendStatusMessage(QStringLiteral("Incompatible file"));
        return;
    }

    // From here on there is no early return. Adding one would leave the sampler switched off,
    // since the matching setSamplerReady(true) is the last statement.
    audioEngine->Panic();
    audioEngine->setSamplerReady(false);
    audioEngine->setSamplerMode(static_cast<VelmoraSamplerMode>(data->mode));
    qDebug().noquote().nospace() << "reading " << count << " samples";
    for (int i = 0; i < count; ++i) {
        VelmoraSampleMemory& record = data->samples[size_t(i)];
        if (opus) {
            qDebug().nospace() << "uncompressing sample " << i << " from Opus";
        } else {
            qDebug().nospace() << "name size: " << record.name.toUtf8().size();
            qDebug().nospace() << "reading " << record.frames.size() << " frames";
        }
        // Volumes sit in their own list and are paired with samples by index. With 3 samples and 2
        // stored volumes, samples 0 and 1 get theirs and sample 2 gets 1.0. This must happen
        // before the samples are moved to the engine.
        record.volume = data->hasVolumes && size_t(i) < data->volumes.size() ? data->volumes[size_t(i)] : 1.0f;
    }
    // The bank goes to the render thread whole, once.
    audioEngine->ReplaceSampleBank(std::move(data->samples));

    if (opus)
        qDebug() << "Loading meta";
    if (data->hasIdFeed)
        audioEngine->setSamplerIdFeed(data->idFeed);
    // This case wins over a stored envelope: the fallback goes to both the engine and the UI, so
    // the two agree, and no reverb is set.
    if (data->endedBeforeEnvelope) {
        const VelmoraEnvelope envelope = InstrumentCodec::fallbackEnvelope();
        audioEngine->setEnvelopeParameters(envelope);
        emit SendEnvelopeParameters(envelope);
    } else if (data->hasEnvelopeReverb) {
        if (opus)
            qDebug() << "Loading env & reverb";
        audioEngine->setEnvelopeParameters(data->envelope);
        emit SendEnvelopeParameters(data->envelope);
        audioEngine->setReverbParameters(data->reverb);
        emit SendReverbParameters(data->reverb);
    }
    if (data->hasVolumes && opus)
        qDebug() << "Loading sample vols"; // taken with the samples above
    if (data->hasWheelMode)
        audioEngine->setSamplerWheelMode(static_cast<VelmoraSamplerModwheelMode>(data->wheelMode));

    const QString status = QStringLiteral("Instrument loaded with ") + QString::number(count) + " samples";
    // Keeps the suffix but drops the folder, so "/sounds/pad.x" becomes "pad.x". It is set before
    // the signals so that a directly connected listener already reads the new name.
    currentSoundName = QFileInfo(path).fileName();
    emit SoundLoadComplete();
    emit sendStatusMessage(status);
    emitLayerView();
    emit ResetScroll();
    emit SendLoadedSoundName(currentSoundName);
    audioEngine->setSamplerReady(true);
}

bool VelmoraCore::SaveSoundOpus(QString path)
{
    qDebug().noquote() << "saving with opus compression .. to " << path;
    return saveInstrument(path, true);
}

bool VelmoraCore::SaveSound(QString path)
{
    qDebug().noquote() << "saving.. to " << path;
    return saveInstrument(path, false);
}

// Sets the flag of each optional part, so the loader can restore feed, envelope, reverb, volumes
// and wheel mode. Returns true only once the codec reports the file as saved.
bool VelmoraCore::saveInstrument(const QString& path, bool opus)
{
    InstrumentData data;
    data.mode = audioEngine->getSamplerMode();
    const int count = audioEngine->getSampleAmount();
    qDebug().noquote().nospace() << "writing " << count << " samples";
    // A negative count turned into size_t would ask for an enormous reservation, so it becomes 0.
    // The loop below then runs zero times too.
    data.samples.reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        data.samples.push_back(audioEngine->getSampleMemory(i));
        if (opus)
            qDebug().nospace() << "Compressing sample " << i << " to Opus";
        else
            qDebug().nospace() << "writing " << data.samples.back().frames.size() << " frames";
    }
    if (opus)
        qDebug() << "Writing pach meta";
    data.hasIdFeed = true;
    data.idFeed = audioEngine->getSamplerIdFeed();
    data.hasEnvelopeReverb = true;
    data.envelope = audioEngine->getEnvelopeParameters();
    data.reverb = audioEngine->getReverbParameters();
    data.hasVolumes = true;
    // One volume per sample in the same order, which is the pairing by index that loadInstrument
    // depends on.
    for (const VelmoraSampleMemory& s : data.samples)
        data.volumes.push_back(s.volume);
    data.hasWheelMode = true;
    data.wheelMode = audioEngine->getSamplerWheelMode();

    QString error;
    switch (InstrumentCodec::writeFile(path, data, opus ? InstrumentForm::Opus : InstrumentForm::Raw, &error)) {
    case InstrumentCodec::SaveResult::EncodeFailed:
        qDebug() << " Opus encode failed";
        return false;
    case InstrumentCodec::SaveResult::WriteFailed:
        qDebug().noquote() << "could not write to file.." << error;
        return false;
    case InstrumentCodec::SaveResult::Saved:
        break;
    }
    const QString status = QStringLiteral("Saved with ") + QString::number(count) + " samples";
    currentSoundName = QFileInfo(path).fileName();
    emit SoundSaveComplete();
    emit sendStatusMessage(status);
    if (opus)
        qDebug() << "file closed!";
    return true;
}

// Removes just the file: the sampler's content and currentSoundName stay as they are, and the
// outcome goes to the log.
void VelmoraCore::DeleteSound(QString path)
{
    if (QFile::remove(path))
        qDebug().noquote() << path << "removed successfull";
    else
        qDebug().noquote() << "failed to remove " << path;
}
