// Instrument files of any content: the reader refuses or parses, never reads
// out of bounds; what it parses writes back and reads again alike.

#include "sound/tracks/InstrumentCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the form.
    const InstrumentForm form = data[0] & 1 ? InstrumentForm::Raw : InstrumentForm::Opus;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const auto parsed = InstrumentCodec::read(bytes, form);
    if (!parsed || form != InstrumentForm::Raw)
        return 0;
    // The raw form is lossless: a second round gives the same bytes.
    const auto again = InstrumentCodec::write(*parsed, form);
    if (!again)
        __builtin_trap();
    const auto reparsed = InstrumentCodec::read(*again, form);
    if (!reparsed || InstrumentCodec::write(*reparsed, form) != again)
        __builtin_trap();
    return 0;
}
