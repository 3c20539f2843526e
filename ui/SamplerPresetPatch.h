#pragma once
// The preset instruments of the window, one file each in the data folder's
// sounds/ folder.

#include <cstdint>

enum SamplerPresetPatch : int32_t {
    PresetEpiano = 0,
    PresetGuitar = 1,
    PresetBass = 2,
    PresetCelesta = 3,
    PresetMarimba = 4,
    PresetDrums = 5,
    PresetFlute = 6,
    PresetClarinet = 7,
    PresetFun = 8,
    PresetUserBank = 9,
    PresetChemical = 10,
    PresetOneLast = 11,
    PresetBell = 12,
    PresetRecorder = 13,
    PresetRecorderShort = 14,
    PresetVocalAa = 15,
    PresetVocalUu = 16,
    PresetVocalEe = 17,
    PresetVocalDum = 18,
    PresetVocalHaa = 19,
    PresetOcarina = 20,
    PresetObokano = 21,
    PresetAfricanDrum = 22,
    PresetInTheHouse = 23,
    PresetDarkJungle = 24
};
