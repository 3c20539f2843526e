/*
 * Assembles a file as a run of chunks: a header first, then one chunk per track body in the order
 * given. Every multi-byte number goes through one big-endian writer, and the track count and chunk
 * lengths are taken from the bodies themselves. A body is copied unchanged, so its delta times and
 * end-of-track event must already be in it.
 */
#pragma once
// Builds Standard MIDI File bytes for tests from raw track bodies, so reader
// fixtures never depend on our own text converter or writer.

#include <cstdint>
#include <string>
#include <vector>

namespace smftest {

using Bytes = std::vector<unsigned char>;

// Appends the low `count` bytes, highest first: 480 with count 2 gives 01 E0.
inline void be(Bytes& out, uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// `length` changes only the declared size; six bytes of fields follow whatever it says.
inline Bytes header(int format, int tracks, int division, uint32_t length = 6)
{
    Bytes out = {'M', 'T', 'h', 'd'};
    be(out, length, 4);
    be(out, static_cast<uint64_t>(format), 2);
    be(out, static_cast<uint64_t>(tracks), 2);
    be(out, static_cast<uint64_t>(division), 2);
    return out;
}

inline Bytes chunk(const Bytes& body)
{
    Bytes out = {'M', 'T', 'r', 'k'};
    be(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes file(int format, int division, const std::vector<Bytes>& bodies)
{
    Bytes out = header(format, static_cast<int>(bodies.size()), division);
    for (const Bytes& b : bodies) {
        const Bytes c = chunk(b);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

} // namespace smftest
