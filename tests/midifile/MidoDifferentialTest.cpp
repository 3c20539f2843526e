// Reads generated files with our reader and with python3-mido and compares
// every track's events and absolute ticks.

#include "SmfBuilder.h"

#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace smftest;

namespace {

// The output format is shared with listing(): a change to either one must be made in both. The
// time of a mido message is the distance from the one before, hence the running sum.
const char* kScript = R"PY(
import sys
import mido
for path in sys.argv[1:]:
    f = mido.MidiFile(path)
    print('FILE', path)
    for i, track in enumerate(f.tracks):
        print('TRACK', i)
        tick = 0
        for msg in track:
            tick += msg.time
            print(tick, ' '.join('%02x' % b for b in msg.bytes()))
)PY";

// Returns the first interpreter that can import mido, or an empty string when neither can, which
// the test takes as a reason to skip.
std::string python()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import mido' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

// Collects the standard output of a shell command. If the pipe cannot be opened the result is
// empty, which then fails the caller's comparison.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got;
    // The byte count is passed on because fread() does not terminate the buffer.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

void vlq(Bytes& out, uint32_t value)
{
    // Groups are built from the low end, so the first one made is the last written and the only
    // one without 0x80. For 200 that is 48, then 81 in front. The loop runs once even for 0, which
    // needs one zero byte.
    Bytes groups;
    do {
        groups.insert(groups.begin(), static_cast<unsigned char>((value & 0x7F) | (groups.empty() ? 0 : 0x80)));
        value >>= 7;
    } while (value);
    out.insert(out.end(), groups.begin(), groups.end());
}

// A well-formed track body: channel messages with running status, tempo and
// text metas and sysex messages, ending in an end-of-track.
Bytes randomTrack(std::mt19937& rng, int events)
{
    Bytes body;
    // The status a reader would reuse at this point; 0 means none, as it equals no channel status.
    int running = 0;
    for (int i = 0; i < events; ++i) {
        // One delta in eight may reach 99999, which takes three length bytes; the others stay
        // below 200 and take one or two.
        const uint32_t delta = rng() % 8 == 0 ? rng() % 100000 : rng() % 200;
        vlq(body, delta);
        const int kind = static_cast<int>(rng() % 20);
        if (kind == 0) {
            // The last byte is at least 1, so the tempo is never zero. Braced lists evaluate left
            // to right, which keeps the random draws in a fixed order.
            body = body + Bytes{0xFF, 0x51, 0x03, (unsigned char)(rng() % 256), (unsigned char)(rng() % 256),
                                (unsigned char)(1 + rng() % 255)};
            // Meta and sysex events end running status, so the next channel message must write its
            // own.
            running = 0;
        } else if (kind == 1) {
            static const int kTextTypes[3] = {1, 3, 6};
            const int type = kTextTypes[rng() % 3];
            // A third of the texts are at least 130 long and need a two-byte length; the rest may
            // be empty.
            const size_t length = rng() % 3 == 0 ? 130 + rng() % 200 : rng() % 20;
            body = body + Bytes{0xFF, static_cast<unsigned char>(type)};
            vlq(body, static_cast<uint32_t>(length));
            for (size_t k = 0; k < length; ++k)
                body.push_back(static_cast<unsigned char>('a' + rng() % 26));
            running = 0;
        } else if (kind == 2) {
            const size_t length = 1 + rng() % 10;
            body.push_back(0xF0);
            // The length in the file includes the closing F7.
            vlq(body, static_cast<uint32_t>(length + 1));
            for (size_t k = 0; k < length; ++k)
                body.push_back(static_cast<unsigned char>(rng() % 128));
            body.push_back(0xF7);
            running = 0;
        } else {
            static const int commands[] = {0x80, 0x90, 0x90, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
            const int status = commands[rng() % 9] | static_cast<int>(rng() % 16);
            // A repeated status is left out three times in four, so both the short and the full
            // form occur.
            if (status != running || rng() % 4 == 0)
                body.push_back(static_cast<unsigned char>(status));
            running = status;
            // Patch changes and channel pressure carry one data byte, the other channel messages
            // two.
            const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            for (int k = 0; k < dataBytes; ++k)
                body.push_back(static_cast<unsigned char>(rng() % 128));
        }
    }
    return body + Bytes{0x00, 0xFF, 0x2F, 0x00};
}

// Prints what the reader found in the script's format. The event's tick goes out as it is, so it
// must already be absolute to match.
std::string listing(const std::string& path, const MidiFile& f)
{
    std::ostringstream out;
    out << "FILE " << path << "\n";
    for (int t = 0; t < f.getNumTracks(); ++t) {
        out << "TRACK " << t << "\n";
        for (int i = 0; i < f.getEventCount(t); ++i) {
            const MidiEvent& e = f.getEvent(t, i);
            out << e.tick;
            for (size_t k = 0; k < e.size(); ++k) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", e[k]);
                out << " " << hex;
            }
            out << "\n";
        }
    }
    return out.str();
}

TEST(MidoDifferential, SameEventsAndTicksPerTrack)
{
    const std::string py = python();
    if (py.empty())
        GTEST_SKIP() << "python3-mido is not installed; the differential test needs it";

    // The process id keeps test runs at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-mido-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string script = (dir / "list.py").string();
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << kScript;

    // The fixed seed makes a failing file come back on the next run.
    std::mt19937 rng(2024);
    std::string expected;
    std::string command = py + " " + script;
    for (int n = 0; n < 24; ++n) {
        const int tracks = n % 4 == 0 ? 1 : 1 + static_cast<int>(rng() % 6);
        std::vector<Bytes> bodies;
        for (int t = 0; t < tracks; ++t)
            bodies.push_back(randomTrack(rng, static_cast<int>(rng() % 400)));
        // A single track is written with 0 and several with 1, in line with the Standard MIDI File
        // formats.
        const Bytes bytes = file(tracks == 1 ? 0 : 1, 96 + static_cast<int>(rng() % 900), bodies);
        const std::string path = (dir / ("gen" + std::to_string(n) + ".mid")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        MidiFile f;
        ASSERT_EQ(f.read(path), 1) << path;
        // The text and the command line grow together, so the script visits the files in the order
        // expected here.
        expected += listing(path, f);
        command += " " + path;
    }
    // Python's errors are merged into the output, so a traceback shows up in the failed
    // comparison.
    const std::string theirs = run(command + " 2>&1");
    EXPECT_EQ(theirs, expected);
    std::filesystem::remove_all(dir);
}

} // namespace
