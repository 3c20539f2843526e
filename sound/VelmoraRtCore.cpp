/*
 * Gives the per-thread render flag its storage; it starts as false.
 */
#include "sound/VelmoraRtCore.h"

thread_local bool t_velmoraInRender = false;
