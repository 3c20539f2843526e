// Binasc text to bytes on arbitrary text: it must end, and a conversion
// that reports success must have produced nothing from a failed word, so a
// second conversion of the same text gives the same bytes and result.

#include "midifile/Binasc.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Binasc binasc;
    std::istringstream in1(text), in2(text);
    std::ostringstream out1, out2;
    const int r1 = binasc.writeToBinary(out1, in1);
    const int r2 = binasc.writeToBinary(out2, in2);
    if (r1 != r2 || out1.str() != out2.str())
        __builtin_trap();

    // Line by line gives the same bytes as the whole text.
    std::istringstream lines(text);
    std::ostringstream out3;
    std::string line;
    int number = 0;
    int all = 1;
    while (std::getline(lines, line)) {
        const size_t nul = line.find('\0');
        if (nul != std::string::npos)
            line.resize(nul);
        all &= binasc.processLine(out3, line, ++number);
    }
    if (all != r1 || out3.str() != out1.str())
        __builtin_trap();
    return 0;
}
