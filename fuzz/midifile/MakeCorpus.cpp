// Writes the seed corpora of the MIDI file, binasc text and learn fuzz
// targets into <folder>/<target>/: small files of every form the reader
// knows, well-formed and slightly broken.
//
//   midifile_make_corpus fuzz/corpus

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the low count bytes of value, highest first: 480 in 2 bytes gives 01 E0. count must not
// exceed 4, or the shift would reach the width of value.
void be(Bytes& out, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The track count and chunk lengths come from the vectors, so they always agree with the data.
// Track contents go in unchecked, which lets a seed be broken inside a track while its chunk stays
// well formed.
Bytes smf(int format, int division, const std::vector<Bytes>& tracks)
{
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    be(out, static_cast<uint32_t>(format), 2);
    be(out, static_cast<uint32_t>(tracks.size()), 2);
    be(out, static_cast<uint32_t>(division), 2);
    for (const Bytes& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        be(out, static_cast<uint32_t>(t.size()), 4);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Takes the left side by value and extends that copy, so shared pieces such as kEot can be
// appended without being changed.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Delta time 0, then the end-of-track meta event with its length of 0.
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

void write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories(dir);
    // Binary mode keeps each 0x0A byte as it is on platforms that translate line ends; trunc lets
    // a second run replace the old seeds.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Goes through the byte version, so the \n and \r\n in the text seeds reach the file exactly as
// written.
void write(const std::filesystem::path& dir, const std::string& name, const std::string& text)
{
    write(dir, name, Bytes(text.begin(), text.end()));
}

// A learn-style song: a tempo track and parts with chords, overlaps and
// notes of length 0.
Bytes song(const Bytes& tempo)
{
    // The length byte 0x03 is fixed here, so tempo must hold exactly three bytes or the rest of
    // the track is misread.
    const Bytes t0 = Bytes{0x00, 0xFF, 0x03, 0x05, 't', 'e', 'm', 'p', 'o', 0x00, 0xFF, 0x51, 0x03} + tempo + kEot;
    // Deltas of 0x80 and up take two bytes: 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter
    // note. Events without a status byte reuse the last one, and velocity 0 ends a note. Note 62
    // starts twice before its single stop, and 65 starts and stops on the same tick.
    const Bytes t1 = Bytes{0x00, 0xFF, 0x03, 0x04, 'l', 'e', 'a', 'd', 0x00, 0x90, 60, 100, 0x00, 64, 90,
                           0x83, 0x60, 60, 0, 0x00, 0x80, 64, 0, 0x10, 0x90, 62, 80, 0x10, 62, 81,
                           0x20, 0x80, 62, 0, 0x00, 0x90, 65, 70, 0x00, 0x90, 65, 0} + kEot;
    const Bytes t2 = Bytes{0x00, 0xC1, 0x05, 0x81, 0x00, 0x91, 40, 100, 0x8F, 0x00, 0x81, 40, 0,
                           0x00, 0xB1, 64, 127, 0x60, 0xB1, 64, 0} + kEot;
    return smf(1, 480, {t0, t1, t2});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::filesystem::path read = root / "midifile_read_fuzz";
    const std::filesystem::path text = root / "binasc_text_fuzz";
    const std::filesystem::path learn = root / "learn_core_fuzz";

    // 0x90 is given once and the three later events rely on it.
    const Bytes running = Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x60, 0x3C, 0x00, 0x00, 0x3E, 0x00} + kEot;
    // The text's length 0x81 0x00 means 128 and must match the run of 'x' added below; the F0
    // length of 5 counts the closing F7.
    const Bytes kinds = Bytes{0x00, 0xF0, 0x05, 0x7D, 0x01, 0x02, 0x03, 0xF7, 0x00, 0xF7, 0x01, 0x01,
                              0x00, 0xF8, 0x00, 0xFE, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xD0, 0x10,
                              0x00, 0xA0, 0x3C, 0x20, 0x00, 0xFF, 0x01, 0x81, 0x00}
        + Bytes(128, 'x') + kEot;
    const Bytes format1 = smf(1, 96, {Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20} + kEot, running, kinds});
    write(read, "format0_running_status.mid", smf(0, 480, {running}));
    write(read, "format1_message_kinds.mid", format1);
    // An SMPTE division: the high byte 0xE7 is -25 as a signed byte, for 25 frames a second, and
    // 0x28 is 40 ticks per frame.
    write(read, "smpte_division.mid", smf(1, 0xE728, {kEot}));
    write(read, "no_tracks.mid", smf(1, 0, {}));
    write(read, "no_end_of_track.mid", smf(0, 480, {Bytes{0x00, 0x90, 1, 2, 0x10, 0x80, 1, 0}}));
    // The length bytes claim 33554431 bytes of text, but only one follows.
    write(read, "cut_meta.mid", smf(0, 480, {Bytes{0x00, 0xFF, 0x05, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}}));
    // The first delta is the largest that four bytes can hold, 268435455; the second still has its
    // continuation bit set after four bytes.
    write(read, "long_delta.mid", smf(0, 480, {Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8} + kEot}));
    // The header and first track take 14 + 19 = 33 bytes, so the cut falls inside the second
    // track's length field.
    write(read, "truncated.mid", Bytes(format1.begin(), format1.begin() + 40));
    write(read, "hex_words.txt",
          "4d 54 68 64 00 00 00 06 00 00 00 01 01 e0\n\"MTrk\" 4'13\nv0 90 3c 40 v480 80 3c 00 v0 ff 2f 00\n");
    // The chunk lengths are written by hand and must follow the words: t120 gives 3 bytes and p0.5
    // gives 2, making 11 and 15.
    write(read, "binasc_forms.txt",
          "\"MThd\" 4'6 2'1 2'2 2'480\n\"MTrk\" 4'11\nv0 ff 51 03 t120\nv0 ff 2f 00\n"
          "\"MTrk\" 4'15\nv0 e0 p0.5 v0 c0 '5 v96 b0 '64 '127\nv0 ff 2f 00\n");

    write(text, "hex_and_binary.txt", "4d 54 68 64 ; comment\n10 100 1,1 11,0 11111111\n# note\n00 zz 01\n");
    write(text, "decimal.txt", "'255 '-1 1'300 2'300 2u'300 u2'300 4'-1 '1.0 u'1.0 8'1.0\n3'-1 8'1 2'1.5 '1..0\n");
    write(text, "midi_words.txt", "v0 v128 v480 v268435455 t120 t-120 t0 p0 p1 p-1 p0.5 p+nan\n");
    write(text, "strings.txt", "\"MThd\" \"a\\\"b\" \"ab\"cd +A + +AB\n\"abc\r\n");

    // 0x08CD9B is 576923 microseconds, about 104 bpm. Its last two bytes are above 0x7F, so
    // reading them as signed chars would give another tempo.
    write(learn, "song_signed_tempo.mid", song({0x08, 0xCD, 0x9B}));
    write(learn, "song_zero_tempo.mid", song({0x00, 0x00, 0x00}));
    write(learn, "song_negative_tempo.mid", song({0xFF, 0xFF, 0xFF}));
    write(learn, "many_tracks.mid",
          smf(1, 480, {kEot, running, running, running, running, running, running, running, running, running,
                       running, running, running, running, running, running, running, running, running}));
    return 0;
}
