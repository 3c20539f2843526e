// The generator, run again, makes the committed content: one preset and one
// song. What the generator decides itself comes out byte for byte; what
// passes through the Opus encoder comes out as close as two processors make
// it (the limits and their basis are in ContentComparison.cpp). A committed
// sample changed by a few percent, or a loop moved, still fails the check.

#include "tests/resources/ContentComparison.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

namespace {

// When this file is absent, SetUp skips the test, because the generator takes it as its source of
// sounds.
const char* const kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Runs the generator for `name` into `out`.
bool generate(const QString& name, const QString& out)
{
    // The generator's path comes from the environment. If the variable is unset the program name
    // is empty, the start fails and the wait below returns false.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(qEnvironmentVariable("VELMORA_CONTENTGEN"), {"--out", out, "--only", name, "--soundfont", kSoundFont});
    // The limit is 800 seconds, in milliseconds. When it runs out, the QProcess destructor kills
    // the generator as the function returns, so no stray process keeps writing into the folder.
    if (!p.waitForFinished(800000))
        return false;
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file that can't be read is recorded as a failure but does not stop the test. The caller then
// gets an empty instrument, which is why the test asserts that samples exist before it indexes
// them.
InstrumentData instrumentAt(const QString& path)
{
    QString why;
    const auto d = InstrumentCodec::read(contentcheck::fileBytes(path), InstrumentForm::Opus, &why);
    EXPECT_TRUE(d.has_value()) << path.toStdString() << ": " << why.toStdString();
    return d ? *d : InstrumentData{};
}

// Each line starts with a break and an indent, so the list sits below gtest's own message. An
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::ostringstream s;
    for (const std::string& l : lines)
        s << "\n  " << l;
    return s.str();
}

std::string described(const contentcheck::Figures& f)
{
    std::ostringstream s;
    s << "lowest signal to difference " << f.lowestSampleDb << " dB (worst window " << f.lowestWindowDb
      << " dB), largest level difference " << f.largestLevelDb << " dB, largest band difference "
      << f.largestBandShare << " of its allowance, largest pitch difference " << f.largestCents
      << " cents, " << f.movedLoops << " loops moved (worst committed seam " << f.worstMovedSeamRatio << ")";
    return s.str();
}

// The folder and the results are static, so they outlive the fixture object that gtest makes for
// each test. The generator therefore runs at most once per name in a pass over the suite.
class ContentRegeneration : public ::testing::Test {
protected:
    // Deleting the QTemporaryDir also removes the regenerated files. The results are cleared with
    // it, or a repeated run in the same process would believe in files that are gone. If every
    // test was skipped, out_ is still null and the delete does nothing.
    static void TearDownTestSuite()
    {
        delete out_;
        out_ = nullptr;
        made_.clear();
    }
    void SetUp() override
    {
        if (!QFile::exists(kSoundFont))
            GTEST_SKIP() << "fluid-soundfont-gm is not installed";
        source = qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/resources";
    }
    // Regenerates `name` once for all the tests that use it; false when the
    // generator failed.
    static bool regenerated(const QString& name)
    {
        if (!out_)
            out_ = new QTemporaryDir;
        // A failure is remembered too, so the next test that needs the same name fails at once
        // instead of waiting for the generator again.
        if (!made_.contains(name))
            made_.insert(name, generate(name, out_->path()));
        return made_.value(name);
    }
    // Empty until regenerated() has run, so the tests call that first and build their paths
    // afterwards.
    static QString made() { return out_ ? out_->path() : QString(); }

    QString source;
    static QTemporaryDir* out_;
    static QHash<QString, bool> made_;
};

QTemporaryDir* ContentRegeneration::out_ = nullptr;
QHash<QString, bool> ContentRegeneration::made_;

} // namespace

TEST_F(ContentRegeneration, OnePresetComesOutAsCommitted)
{
    // Stops here on failure, as there would be no file to compare.
    ASSERT_TRUE(regenerated("marimba"));
    std::vector<std::string> faults;
    contentcheck::Figures figures;
    contentcheck::compareFiles(made() + "/sounds/presets/marimba.vl2", source + "/sounds/presets/marimba.vl2",
                               "marimba.vl2", contentcheck::regenerationLimits(), faults, &figures);
    EXPECT_TRUE(faults.empty()) << joined(faults);
    // Printed on success as well, so the log shows how near to the limits a passing run came.
    std::printf("marimba.vl2: %s\n", described(figures).c_str());
}

TEST_F(ContentRegeneration, OneSongComesOutAsCommitted)
{
    ASSERT_TRUE(regenerated("amazinggrace"));
    std::vector<std::string> faults;
    contentcheck::Figures figures;
    contentcheck::compareFolders(made() + "/music/amazinggrace", source + "/music/amazinggrace", "amazinggrace",
                                 contentcheck::regenerationLimits(), faults, &figures);
    EXPECT_TRUE(faults.empty()) << joined(faults);
    std::printf("amazinggrace: %s\n", described(figures).c_str());
}

// The regenerated files against committed ones changed after the fact: each
// change is reported, naming the file and the field.
TEST_F(ContentRegeneration, ACommittedChangeIsCaught)
{
    ASSERT_TRUE(regenerated("marimba"));
    ASSERT_TRUE(regenerated("amazinggrace"));
    const QString flute = "/music/amazinggrace/inst_0_flute.vl2";
    const QString marimba = "/sounds/presets/marimba.vl2";
    const InstrumentData madeFlute = instrumentAt(made() + flute);
    ASSERT_FALSE(madeFlute.samples.empty());
    // Three of the cases below move the loop points of this sample, which tests the loop check
    // only if the sample is looped.
    ASSERT_NE(madeFlute.samples[3].loop.loop, 0);

    // A gain of 0.97 is 20 * log10(0.97) = -0.26 dB, and 1.03 is +0.26 dB.
    const auto scaled = [](std::vector<StereoFrame>& frames, float gain) {
        for (StereoFrame& f : frames) {
            f.first *= gain;
            f.second *= gain;
        }
    };
    // White noise at 3 % of the sample's own RMS level.
    const auto noisy = [](std::vector<StereoFrame>& frames) {
        // The squares of both channels are summed, so dividing by twice the frame count gives the
        // mean square. The factor sqrt(3) makes up for the RMS of the uniform noise, which leaves
        // noise about 30.5 dB below the sample.
        double energy = 0.0;
        for (const StereoFrame& f : frames)
            energy += double(f.first) * f.first + double(f.second) * f.second;
        const float amount = float(0.03 * std::sqrt(energy / (2.0 * double(frames.size()))) * std::sqrt(3.0));
        // The fixed seed gives the same noise in every run. The unsigned product wraps modulo
        // 2^32, which the sequence relies on.
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, as many as a float holds exactly.
            return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f; // uniform in [-1, 1): RMS 1/sqrt(3)
        };
        for (StereoFrame& f : frames) {
            f.first += amount * next();
            f.second += amount * next();
        }
    };
    // The path in `file` is valid under both the regenerated and the committed root. `change`
    // alters only the committed side, in memory.
    const struct Case {
        const char* what;
        QString file;
        std::function<void(InstrumentData&)> change;
        const char* expected; // in the fault's text
    } cases[] = {
        {"audio 3 % quieter", marimba, [&](InstrumentData& d) { scaled(d.samples[5].frames, 0.97f); },
         "sample 5 \"marimba C4\" audio level"},
        {"audio 3 % louder", flute, [&](InstrumentData& d) { scaled(d.samples[2].frames, 1.03f); },
         "sample 2 \"flute C3\" audio level"},
        {"3 % noise", marimba, [&](InstrumentData& d) { noisy(d.samples[5].frames); }, "sample 5 \"marimba C4\" audio"},
        {"3 % noise", flute, [&](InstrumentData& d) { noisy(d.samples[2].frames); }, "sample 2 \"flute C3\" audio band"},
        {"a tenth of a second of silence", marimba,
         [](InstrumentData& d) { std::fill_n(d.samples[5].frames.begin() + 2000, 4410, StereoFrame{}); },
         "sample 5 \"marimba C4\" audio"},
        {"a tenth of a second out of place", marimba,
         [](InstrumentData& d) {
             auto& f = d.samples[5].frames;
             // Moves 4410 frames, 0.1 s at 44100 Hz, 100 frames earlier. The ranges overlap, but
             // the target starts before the source, so a forward copy reads each frame before
             // overwriting it.
             std::copy(f.begin() + 20100, f.begin() + 24510, f.begin() + 20000);
         },
         "sample 5 \"marimba C4\" audio"},
        {"loop end 100 frames later", flute, [](InstrumentData& d) { d.samples[3].loop.loopEnd += 100; },
         "sample 3 \"flute E3\" loop"},
        {"loop end 2000 frames later", flute, [](InstrumentData& d) { d.samples[3].loop.loopEnd += 2000; },
         "more than the loop fitting moves a point"},
        {"loop start 100 frames earlier", flute, [](InstrumentData& d) { d.samples[3].loop.loopStart -= 100; },
         "sample 3 \"flute E3\" loop"},
        {"base frequency 1 cent higher", flute,
         [](InstrumentData& d) { d.samples[0].baseFrequency *= std::pow(2.0, 1.0 / 1200.0); },
         "sample 0 \"flute E2\" base frequency"},
        {"note", marimba, [](InstrumentData& d) { d.samples[1].note += 1; }, "sample 1 \"marimba G#2\" note"},
        {"envelope", flute, [](InstrumentData& d) { d.envelope.release += 1; }, "envelope release"},
        {"reverb", marimba, [](InstrumentData& d) { d.reverb.mix += 0.01f; }, "reverb mix"},
        {"volume", flute, [](InstrumentData& d) { d.volumes[1] *= 0.99f; }, "volume 1"},
        {"sample dropped", marimba, [](InstrumentData& d) { d.samples.pop_back(); }, "sample count"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below. A failed ASSERT ends the whole test, so later cases
        // do not run.
        SCOPED_TRACE(c.what);
        // Read afresh for each case, so that changes do not add up.
        InstrumentData committed = instrumentAt(source + c.file);
        ASSERT_FALSE(committed.samples.empty());
        c.change(committed);
        std::vector<std::string> faults;
        const std::string file = c.file.section('/', -1).toStdString();
        contentcheck::compareInstruments(instrumentAt(made() + c.file), committed, file,
                                         contentcheck::regenerationLimits(), faults);
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(faults.front().find(file + " "), std::string::npos) << faults.front();
        // One change can raise several faults, so the expected text may be in any of them.
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                                [&](const std::string& f) { return f.find(c.expected) != std::string::npos; }))
            << joined(faults);
    }

    // A stem 3 % quieter, and the MIDI file with one byte changed.
    const QString stem = "/music/amazinggrace/3_Bass.VTRACK";
    vtracks::StemData quieter = vtracks::decodeStem(contentcheck::fileBytes(source + stem));
    scaled(quieter.frames, 0.97f);
    std::vector<std::string> faults;
    contentcheck::compareStems(vtracks::decodeStem(contentcheck::fileBytes(made() + stem)), quieter, "3_Bass.VTRACK",
                               contentcheck::regenerationLimits(), faults);
    // Only the level may be reported: a plain gain must not also count as some other difference.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("3_Bass.VTRACK audio level: committed -0.26"), std::string::npos) << faults[0];

    // The byte is changed in a temporary copy, which leaves the source tree as it was.
    QTemporaryDir changed;
    const QString midi = changed.path() + "/amazinggrace.mid";
    ASSERT_TRUE(QFile::copy(source + "/music/amazinggrace/amazinggrace.mid", midi));
    {
        // The inner scope closes the file, which flushes the new byte to disk before the
        // comparison reads it.
        QFile f(midi);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(40));
        // Overwrites one byte in place, so the length stays 1147 and only the content differs.
        ASSERT_TRUE(f.putChar(0x7f));
    }
    // Drops the stem's fault, so the count below is the MIDI file's alone.
    faults.clear();
    contentcheck::compareFiles(made() + "/music/amazinggrace/amazinggrace.mid", midi, "amazinggrace.mid",
                               contentcheck::regenerationLimits(), faults);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("amazinggrace.mid: regenerated 1147 bytes, committed 1147, first difference at byte 40"),
              std::string::npos)
        << faults[0];
}
