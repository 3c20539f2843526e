#pragma once
// How an open pop-down shows its choices.

#include <cstdint>

enum VelmoraUISelectionType : int32_t {
    VelmoraUISelectionList = 0,     // the list of every choice
    VelmoraUISelectionValueBox = 1  // one box with the first entry's value
};
