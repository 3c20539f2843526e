#pragma once
// Counts the bytes held through operator new in this test binary, so tests
// can bound the memory a hostile input makes the reader take.

#include <cstddef>

namespace alloccount {
size_t current();
size_t peak();
void resetPeak();
} // namespace alloccount
