#pragma once
// The DSP primitives of the sound engine in one include.

#include "sound/dsp/ChorusFlanger.h"
#include "sound/dsp/Envelope.h"
#include "sound/dsp/Filters.h"
#include "sound/dsp/FractionalDelay.h"
#include "sound/dsp/Oscillators.h"
#include "sound/dsp/RealFft.h"
#include "sound/dsp/Reverb.h"
#include "sound/StereoFrame.h"
