// Lists arbitrary bytes in every binasc style with fuzzed settings and checks
// the round trips: the hex and both listings give back every input, the
// ASCII listing holds exactly the input's words, and the MIDI listings, with
// and without comments, of a well-formed file (the input read and written
// again, texts of any bytes included) give back its bytes.
//
// Input: three setting bytes (style bits, row width, line length), then the
// bytes to list.

#include "midifile/Binasc.h"
#include "midifile/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string listing(Binasc binasc, const std::string& input, int* result = nullptr)
{
    std::istringstream in(input);
    std::ostringstream out;
    const int r = binasc.readFromBinary(out, in);
    if (result)
        *result = r;
    return out.str();
}

std::string backToBytes(const std::string& text)
{
    Binasc binasc;
    std::istringstream in(text);
    std::ostringstream out;
    if (!binasc.writeToBinary(out, in))
        __builtin_trap(); // a listing always converts
    return out.str();
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7F) {
            word += static_cast<char>(c);
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

// Whether a tempo's six-digit text gives its microseconds back.
bool listableTempo(int micro)
{
    std::ostringstream text;
    text << 60000000.0 / micro;
    const double bpm = std::strtod(text.str().c_str(), nullptr);
    return static_cast<long>(60000000.0 / bpm + 0.5) == micro;
}

// A meta message keeps the length bytes it was read with; the listing writes
// the length as a number, which converts back to its shortest form. Store it
// in that form, so the file is one the listing can give back.
void shortestMetaLength(MidiEvent& e)
{
    if (e.size() < 3 || e[0] != 0xFF)
        return;
    size_t end = 2;
    uint64_t length = 0;
    while (end < e.size() && end < 7) {
        length = (length << 7) | (e[end] & 0x7F);
        if (!(e[end++] & 0x80))
            break;
    }
    std::vector<unsigned char> vlq{static_cast<unsigned char>(length & 0x7F)};
    for (uint64_t v = length >> 7; v; v >>= 7)
        vlq.insert(vlq.begin(), static_cast<unsigned char>(0x80 | (v & 0x7F)));
    if (vlq.size() == end - 2)
        return;
    e.erase(e.begin() + 2, e.begin() + static_cast<std::ptrdiff_t>(end));
    e.insert(e.begin() + 2, vlq.begin(), vlq.end());
}

// Tempos that six digits cannot hold are the listing's one documented loss:
// set them to 120 bpm. Texts keep every byte they have.
void makeListable(MidiFile& file)
{
    for (int t = 0; t < file.getTrackCount(); ++t) {
        for (int i = 0; i < file[t].size(); ++i) {
            MidiEvent& e = file[t][i];
            shortestMetaLength(e);
            if (e.isTempo() && (e.getTempoMicro() == 0 || !listableTempo(e.getTempoMicro()))) {
                e[3] = 0x07;
                e[4] = 0xA1;
                e[5] = 0x20;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cerr.rdbuf(nullptr); // the library's reports are not wanted here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int flags = data[0];
    const int lineBytes = static_cast<int>(data[1]) * 2 - 20; // some at or below 0
    const int lineLength = static_cast<int>(data[2]) - 20;
    const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);

    Binasc any;
    any.setBytes(flags & 1);
    any.setComments(flags & 2);
    any.setMidi(flags & 4);
    any.setLineBytes(lineBytes);
    any.setLineLength(lineLength);
    int result = 0;
    const std::string text = listing(any, input, &result);
    if ((flags & 4) && result == 0 && !text.empty())
        __builtin_trap(); // a failed MIDI listing writes nothing

    Binasc hex;
    hex.setLineBytes(lineBytes);
    Binasc both = hex;
    both.setCommentsOn();
    if (!input.empty() && backToBytes(listing(hex, input)) != input)
        __builtin_trap();
    if (backToBytes(listing(both, input)) != input)
        __builtin_trap();

    Binasc ascii;
    ascii.setBytesOff();
    ascii.setLineLength(lineLength);
    if (words(listing(ascii, input)) != words(input))
        __builtin_trap();

    MidiFile file;
    std::istringstream in(input);
    if (file.read(in) == 1) {
        makeListable(file);
        std::ostringstream smf;
        if (file.write(smf) == 1) {
            for (int comments = 0; comments < 2; ++comments) {
                Binasc midi;
                midi.setMidiOn();
                midi.setComments(comments);
                int listed = 0;
                const std::string text = listing(midi, smf.str(), &listed);
                if (listed != 1 || backToBytes(text) != smf.str())
                    __builtin_trap();
            }
        }
    }
    return 0;
}
