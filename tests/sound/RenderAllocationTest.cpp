// Counts heap operations made on a thread while it is inside a render call.
// The whole binary's operator new and delete are replaced for that.

#include "SoundFixtures.h"

#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/VelmoraRtCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_renderHeapCalls{0};

inline void noteCall()
{
    if (t_velmoraInRender)
        g_renderHeapCalls.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t n)
{
    noteCall();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a)
{
    noteCall();
    const std::size_t align = std::size_t(a);
    const std::size_t size = ((n ? n : 1) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, size))
        return p;
    throw std::bad_alloc();
}

void release(void* p)
{
    if (!p)
        return;
    noteCall();
    std::free(p);
}
} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try { return allocate(n); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try { return allocate(n); } catch (...) { return nullptr; }
}
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

TEST(RenderAllocationGuard, CountsWhatARenderCallAllocates)
{
    const long before = g_renderHeapCalls.load();
    {
        VelmoraRenderScope scope;
        int* volatile p = new int(3);
        delete p;
    }
    EXPECT_EQ(g_renderHeapCalls.load() - before, 2);
    int* volatile q = new int(4); // outside a render call: not counted
    delete q;
    EXPECT_EQ(g_renderHeapCalls.load() - before, 2);
}

TEST(RenderAllocationGuard, FullSamplerLoadRendersWithoutHeapOperations)
{
    vplat::AudioBackends backends = soundtest::manualBackends(nullptr);
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    vplat::ManualAudioOutput out;
    out.open(44100, &Sound_Module_AuCallBackProc, &engine);
    out.setKeepOutput(false);

    engine.AddSampleMemory(soundtest::loopedSine(44100, 400, 100), false);
    VelmoraSampleMemory second = soundtest::loopedSine(44100, 100, 250);
    second.baseFrequency = 176.4;
    engine.AddSampleMemory(second, false);
    engine.setSamplerDelayMix(0.0f);
    engine.setSamplerReverbMix(0.0f);
    engine.setSamplerWheelMode(VelmoraModwheelFilter);
    out.pull(2048);

    const long before = g_renderHeapCalls.load();
    for (int round = 0; round < 30; ++round) {
        // Ten sounding voices, then steals of the oldest ones.
        for (int k = 0; k < 12; ++k)
            engine.SamplerPlay(0, 40 + (round * 5 + k * 3) % 48, 90);
        engine.SamplerChange(0, 74, 1, (round * 17) % 128);
        engine.SamplerChange(0, 1, 1, (round * 29) % 128);
        engine.SamplerChange(0, 0, 7, (round * 1000) % 16384);
        engine.setSamplerDelayMix(0.3f);
        engine.setSamplerReverbMix(0.2f);
        if (round == 10) { // a bank swap while voices sound
            engine.AddSampleMemory(soundtest::loopedSine(44100, 50, 50), false);
            engine.SamplerPreviewPlay(2);
        }
        if (round == 20)
            engine.FlushPrevious();
        out.pull(4096);
        engine.PreBufferize();
    }
    EXPECT_EQ(g_renderHeapCalls.load() - before, 0);
}

} // namespace
