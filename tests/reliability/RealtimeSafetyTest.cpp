// In the steady state the audio thread touches neither the heap nor a lock,
// except the one lock the on-screen keyboard takes in every block: every
// factory program plays its demo while the message thread changes programs,
// restores states, edits the pattern, moves the wheels and plays the on-screen
// keyboard. This program replaces the allocation functions and the pthread
// locks of the whole process to count the calls the audio thread makes.

#include "tests/presets/TempBankFolder.h"
#include "tests/reliability/Driving.h"
#include "tools/DemoPhrase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <iostream>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
#include <utility>

using namespace morvek;

namespace
{
// True on the audio thread while it is inside processBlock.
thread_local bool watched = false;

// Counts every allocation or release made while `watched` is true. The tests read it as a
// difference before and after one processBlock call, or reset it and read it afterwards.
std::atomic<int64_t> heapCalls{0};
std::atomic<int64_t> otherLocks{0};
std::atomic<int64_t> keyboardLocks{0};

// The on-screen keyboard's state, whose own lock is the expected one.
std::atomic<const char*> keyboardBegin{nullptr};
// One past the keyboard state's last byte, so the range is half-open. While both ends are null, no
// address falls inside it and every lock counts as another lock.
std::atomic<const char*> keyboardEnd{nullptr};

// Prepares `processor` to play and marks its keyboard state as the place of
// the one lock the audio thread may take.
void prepareWatched(MorvekOneAudioProcessor& processor)
{
    // Runs before the range is recorded and while nothing is watched, so whatever prepareToPlay
    // allocates or locks is never counted.
    processor.prepareToPlay(reliability::sampleRate, reliability::blockSize);
    keyboardBegin = reinterpret_cast<const char*>(&processor.keyboardState);
    // Any mutex whose address lies inside the keyboard state object counts as the keyboard's lock.
    // For example, with the object at 0x1000 and 200 bytes long, addresses 0x1000 up to 0x10C7
    // match.
    keyboardEnd = keyboardBegin.load() + sizeof(processor.keyboardState);
}

// `watched` is thread_local, so only the thread that set it is counted. Allocations the message
// thread makes at the same time never reach the tally.
void countHeap() noexcept
{
    if (watched)
        heapCalls.fetch_add(1, std::memory_order_relaxed);
}

void countLock(const void* lock) noexcept
{
    if (!watched)
        return;
    const auto* at = static_cast<const char*>(lock);
    // Sorts by address alone. A mutex held anywhere else in the processor counts as another lock.
    const bool keyboards = at >= keyboardBegin.load() && at < keyboardEnd.load();
    (keyboards ? keyboardLocks : otherLocks).fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a function this program replaces.
template <typename Fn> Fn next(Fn& cached, const char* name) noexcept
{
    // Looks up the next definition of `name` after this program's, normally the C library's, on
    // the first call of each wrapper. Later calls reuse the cached pointer held in that wrapper's
    // static.
    if (cached == nullptr)
        cached = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return cached;
}
} // namespace

// Declared with C linkage so these definitions take the place of the C library's functions by name
// for the whole process.
extern "C"
{
    // The allocators forward straight to glibc's own entry points instead of looking them up. A
    // lookup on the allocation path could itself allocate and re-enter these functions.
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* block, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* block);

    void* malloc(size_t size)
    {
        countHeap();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        countHeap();
        return __libc_calloc(count, size);
    }

    void* realloc(void* block, size_t size)
    {
        countHeap();
        return __libc_realloc(block, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        countHeap();
        return __libc_memalign(alignment, size);
    }

    // Forwards to memalign, so it follows memalign's rules on alignment and size.
    void* aligned_alloc(size_t alignment, size_t size)
    {
        countHeap();
        return __libc_memalign(alignment, size);
    }

    // Reports failure only through a null block, turned into ENOMEM. Success returns 0.
    int posix_memalign(void** block, size_t alignment, size_t size)
    {
        countHeap();
        *block = __libc_memalign(alignment, size);
        return *block != nullptr ? 0 : ENOMEM;
    }

    // Freeing null is not counted, so destroying an object that never allocated adds nothing.
    void free(void* block)
    {
        if (block != nullptr)
            countHeap();
        __libc_free(block);
    }

    // std::mutex locks through this function, which the first test relies on. Unlock functions are
    // not replaced, so each acquisition counts once.
    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        static int (*real)(pthread_mutex_t*) = nullptr;
        countLock(mutex);
        return next(real, "pthread_mutex_lock")(mutex);
    }

    // Counted before the attempt, so a trylock that fails still counts as a lock.
    int pthread_mutex_trylock(pthread_mutex_t* mutex)
    {
        static int (*real)(pthread_mutex_t*) = nullptr;
        countLock(mutex);
        return next(real, "pthread_mutex_trylock")(mutex);
    }

    // Read and write acquisitions of a reader-writer lock count exactly like a mutex lock.
    int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
    {
        static int (*real)(pthread_rwlock_t*) = nullptr;
        countLock(lock);
        return next(real, "pthread_rwlock_rdlock")(lock);
    }

    int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
    {
        static int (*real)(pthread_rwlock_t*) = nullptr;
        countLock(lock);
        return next(real, "pthread_rwlock_wrlock")(lock);
    }
}

namespace
{
// Operator new must return a distinct non-null pointer even for zero bytes, so a zero size asks
// for one byte. A null result becomes bad_alloc.
void* allocate(size_t size)
{
    countHeap();
    if (void* block = __libc_malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* allocateAligned(size_t size, std::align_val_t alignment)
{
    countHeap();
    if (void* block = __libc_memalign((size_t)alignment, size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void release(void* block) noexcept
{
    if (block != nullptr)
        countHeap();
    __libc_free(block);
}
} // namespace

// Each global operator new and delete routes through the same counters as malloc and free.
// Allocations made through C++ and through C are therefore counted alike.
void* operator new(size_t size)
{
    return allocate(size);
}
void* operator new[](size_t size)
{
    return allocate(size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
// The nothrow forms count the same way but return null on failure instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    countHeap();
    return __libc_malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    countHeap();
    return __libc_malloc(size != 0 ? size : 1);
}
// The sized and aligned deletes ignore the size and alignment. __libc_free finds the block from
// its pointer alone, which also covers blocks from memalign.
void operator delete(void* block) noexcept
{
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, size_t) noexcept
{
    release(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    release(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    release(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    release(block);
}

using namespace reliability;

namespace
{
constexpr int numFactory = morvek::PresetManager::numFactory;
// Caps each demo, so a long phrase plays only its first two seconds.
constexpr double demoSeconds = 2.0;

struct Tally
{
    int64_t heap = 0, locks = 0, keyboardLocks = 0, blocks = 0;
};

// Checks the counters themselves. The unique_ptr and the vector each allocate, so there are at
// least two heap calls. The mutex is locked once, and its unlock is not hooked, so exactly one
// lock is counted. The releases happen after `watched` goes false and are not counted.
TEST(RealtimeSafety, TheCountsSeeAllocationsAndLocks)
{
    watched = true;
    auto block = std::make_unique<int>(1);
    std::vector<float> room(64);
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    watched = false;
    block.reset();
    EXPECT_GE(heapCalls.exchange(0), 2);
    // Each exchange also clears its counter for the tests that follow.
    EXPECT_EQ(otherLocks.exchange(0), 1);
}

// The demo of every factory program, in blocks, on its own thread: it waits
// for the message thread to load each program and reports when it is done.
class AudioThread
{
public:
    AudioThread(MorvekOneAudioProcessor& p, const std::vector<morvek::Phrase>& d) : processor(p), demos(d) {}

    // A handshake with the message thread. `loaded` starts at -1, so program 0 waits until the
    // message thread stores 0. After a program plays, `played` is set to it, and only then does
    // the message thread load the next program.
    void run(std::atomic<int>& loaded, std::atomic<int>& played)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(1 << 16);
        for (int program = 0; program < numFactory; ++program)
        {
            while (loaded.load() < program)
                std::this_thread::yield();
            play(program, buffer, midi);
            played = program;
        }
    }

    // Written only on the audio thread and read after join, so a plain vector is enough.
    std::vector<Tally> tallies = std::vector<Tally>(numFactory);
    Output output;

private:
    void play(int program, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const auto& events = demos[(size_t)program].events;
        const int length = (int)(std::min(demos[(size_t)program].lengthSeconds, demoSeconds) * sampleRate);
        // Kept across blocks, so each event of the phrase is added once, in the block that
        // contains its time.
        int next = 0;
        for (int start = 0; start < length; start += blockSize)
        {
            midi.clear();
            for (; next < events.getNumEvents(); ++next)
            {
                const auto& message = events.getEventPointer(next)->message;
                // Converts the time in seconds to a sample offset within this block. For a
                // 512-sample block starting at 1024, an event at sample 1300 lands at 276, and one
                // at 1600 waits for a later block. Events already past go at offset 0.
                const int at = (int)std::lround(message.getTimeStamp() * sampleRate) - start;
                if (at >= blockSize)
                    break;
                midi.addEvent(message, std::max(at, 0));
            }
            // The last block ends in all-notes-off on its last sample, so no voice rings into the
            // next program's demo.
            if (start + blockSize >= length)
                midi.addEvent(juce::MidiMessage::allNotesOff(1), blockSize - 1);
            processWatched(program, buffer, midi);
        }
    }

    void processWatched(int program, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const int64_t heap = heapCalls, locks = otherLocks, keyboard = keyboardLocks;
        // Only this object's very first block, which is program 0's first, is left unwatched and
        // untallied. The counts therefore cover the steady state only.
        watched = !firstBlock;
        processor.processBlock(buffer, midi);
        watched = false;
        // The exchange returns the old flag and clears it, so the tally is skipped exactly once.
        if (!std::exchange(firstBlock, false))
        {
            auto& tally = tallies[(size_t)program];
            tally.heap += heapCalls - heap;
            tally.locks += otherLocks - locks;
            tally.keyboardLocks += keyboardLocks - keyboard;
            ++tally.blocks;
        }
        output.scan(buffer);
    }

    MorvekOneAudioProcessor& processor;
    const std::vector<morvek::Phrase>& demos;
    bool firstBlock = true;
};

// What the editor and the host do on the message thread while a demo plays.
void disturb(MorvekOneAudioProcessor& processor, int program, const juce::MemoryBlock& state,
             juce::Random& random)
{
    // Picks one of five actions with equal odds. The default branch is the fifth.
    switch (random.nextInt(5))
    {
        case 0:
            processor.setStateInformation(state.getData(), (int)state.getSize());
            break;
        case 1:
            // Switches to a random program and straight back, so the audio thread meets two
            // program changes while the demo keeps its own sound.
            processor.setCurrentProgram(random.nextInt(morvek::PresetManager::numPrograms));
            processor.setCurrentProgram(program);
            break;
        case 2:
        {
            // Writes a random step: flags from 0 to 7 and a note from -24 to +24.
            const auto step = (size_t)random.nextInt(morvek::Pattern::numSteps);
            editPattern(processor.patterns, 0,
                        [&](morvek::Pattern& e)
                        {
                            e.flags[step] = (uint8_t)random.nextInt(8);
                            e.notes[step] = (int8_t)(random.nextInt(49) - 24);
                        });
            break;
        }
        case 3:
            // The pitch wheel ranges over [-1, 1) and the mod wheel over [0, 1).
            processor.pitchWheel.store(random.nextFloat() * 2.0f - 1.0f);
            processor.modWheel.store(random.nextFloat());
            break;
        default:
            if (random.nextBool())
                processor.keyboardState.noteOn(1, 72 + random.nextInt(12), 0.8f);
            else
                processor.keyboardState.allNotesOff(1);
            break;
    }
}

TEST(RealtimeSafety, FactoryDemosWhileTheMessageThreadWorks)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    prepareWatched(processor);

    std::vector<morvek::Phrase> demos;
    std::vector<juce::MemoryBlock> states(numFactory);
    // Before the audio thread starts, each program is loaded in turn to build its demo phrase from
    // its arpeggiator settings and to save its state.
    for (int program = 0; program < numFactory; ++program)
    {
        processor.setCurrentProgram(program);
        demos.push_back(
            morvek::demoPhrase(processor.rawValue("arp_on") > 0.5f, processor.rawValue("arp_bpm")));
        // Keeping one state per program means a restore during that program's demo brings back the
        // same program.
        processor.getStateInformation(states[(size_t)program]);
    }
    // Clears whatever earlier tests in this process left in the counters.
    heapCalls = otherLocks = keyboardLocks = 0;

    std::atomic<int> loaded{-1}, played{-1};
    AudioThread audio(processor, demos);
    std::thread thread([&] { audio.run(loaded, played); });
    // The seed fixes the order of the random choices. How many disturbances each program gets
    // still depends on timing.
    juce::Random random(5);
    for (int program = 0; program < numFactory; ++program)
    {
        processor.setCurrentProgram(program);
        loaded = program;
        while (played.load() < program)
            disturb(processor, program, states[(size_t)program], random);
    }
    thread.join();

    Tally total;
    for (int program = 0; program < numFactory; ++program)
    {
        const auto& tally = audio.tallies[(size_t)program];
        SCOPED_TRACE(processor.getProgramName(program));
        EXPECT_EQ(tally.heap, 0) << "heap calls on the audio thread";
        EXPECT_EQ(tally.locks, 0) << "locks on the audio thread";
        // Exactly one keyboard lock is expected in each watched block, no more and no fewer.
        EXPECT_EQ(tally.keyboardLocks, tally.blocks) << "the on-screen keyboard's lock, once a block";
        total.heap += tally.heap;
        total.locks += tally.locks;
        total.blocks += tally.blocks;
    }
    // Demands more than 100 tallied blocks per program on average, so a demo that ended at once
    // would fail.
    EXPECT_GT(total.blocks, 100 * numFactory);
    EXPECT_TRUE(audio.output.finite);
    std::cout << "audio thread after the first block: " << total.blocks << " blocks, " << total.heap
              << " heap calls, " << total.locks << " locks besides the keyboard's\n";
}
} // namespace

namespace
{
// A block crowded with controllers: every number on every channel, the
// mapped ones among them, spread over the block.
void crowdedBlock(juce::MidiBuffer& midi, int block, int count)
{
    // Controller i goes to channel 1 + i % 16 with number i % 128. Its value is shifted by the
    // block index so values keep changing. For example, i = 17 is channel 2, controller 17.
    // Offsets rise evenly and stay below blockSize.
    midi.clear();
    for (int i = 0; i < count; ++i)
        midi.addEvent(juce::MidiMessage::controllerEvent(1 + i % 16, i % 128, (i + block) % 128),
                      i * blockSize / count);
    // Every 50th block also starts a note, so controller traffic meets sounding voices.
    if (block % 50 == 0)
        midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block % 24, (juce::uint8)100), 0);
}

// What the editor and the host do with the mappings on the message thread.
void remap(morvek::MidiLearn& learn, juce::Random& random)
{
    const auto& params = morvek::allParams();
    const char* id = params[(size_t)random.nextInt((int)params.size())].id;
    switch (random.nextInt(4))
    {
        case 0:
            learn.startLearning(id);
            break;
        case 1:
            learn.map(random.nextInt(120), id);
            break;
        case 2:
            learn.forget(id);
            break;
        default:
            break;
    }
    // Called after every action, including the do-nothing default, so the message thread handles
    // whatever the audio thread has queued.
    learn.dispatchPending();
}

// Every parameter mapped and blocks full of controllers, while the message
// thread takes the values, learns, maps and forgets.
TEST(RealtimeSafety, BlocksFullOfMappedControllers)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    prepareWatched(processor);
    auto& learn = processor.midiLearn;
    // Walks upwards past numbers isLearnable rejects, giving each parameter its own controller.
    // The test stops if one mapping is refused.
    int controller = 0;
    for (const auto& def : morvek::allParams())
    {
        while (!morvek::MidiLearn::isLearnable(controller))
            ++controller;
        ASSERT_TRUE(learn.map(controller++, def.id));
    }

    constexpr int numBlocks = 1500, perBlock = 1024;
    std::atomic<bool> done{false};
    Tally tally;
    Output output;
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize(1 << 16);
            for (int block = 0; block < numBlocks; ++block)
            {
                crowdedBlock(midi, block, perBlock);
                const int64_t heap = heapCalls, locks = otherLocks, keyboard = keyboardLocks;
                // Block 0 is processed unwatched and left out of the tally, like the first demo
                // block above.
                watched = block > 0;
                processor.processBlock(buffer, midi);
                watched = false;
                if (block > 0)
                {
                    // Only the audio thread writes the tally, and the main thread reads it after
                    // join.
                    tally.heap += heapCalls - heap;
                    tally.locks += otherLocks - locks;
                    tally.keyboardLocks += keyboardLocks - keyboard;
                    ++tally.blocks;
                }
                output.scan(buffer);
            }
            done = true;
        });
    juce::Random random(11);
    while (!done.load())
        remap(learn, random);
    audio.join();
    // One last dispatch after join, for anything queued in the final blocks.
    learn.dispatchPending();

    EXPECT_EQ(tally.heap, 0) << "heap calls on the audio thread";
    EXPECT_EQ(tally.locks, 0) << "locks on the audio thread";
    EXPECT_EQ(tally.keyboardLocks, tally.blocks) << "the on-screen keyboard's lock, once a block";
    EXPECT_TRUE(output.finite);
    std::cout << "audio thread with " << perBlock << " controllers a block: " << tally.blocks << " blocks, "
              << tally.heap << " heap calls, " << tally.locks << " locks besides the keyboard's\n";
}

// One block of `count` MIDI events over eight notes, spread evenly across it:
// before `offsFrom`, note-ons (each followed by its note-off when
// `alternating`), from there on note-offs only. Every note ends released.
juce::MidiBuffer flood(int count, int offsFrom, bool alternating)
{
    juce::MidiBuffer midi;
    midi.ensureSize((size_t)count * 16);
    for (int i = 0; i < count; ++i)
    {
        // When alternating, even events are note-ons and odd ones release the same note: i = 0
        // starts 40, i = 1 ends 40, i = 2 starts 41. Otherwise events before offsFrom start notes
        // 40 to 47 in turn, and the later ones release them in the same order.
        const bool on = i < offsFrom && !(alternating && i % 2 == 1);
        const int note = 40 + (alternating ? i / 2 : i) % 8;
        // Multiplies in 64 bits, so i times blockSize cannot overflow for large counts.
        const int at = (int)((int64_t)i * blockSize / count);
        midi.addEvent(on ? juce::MidiMessage::noteOn(1, note, (juce::uint8)100)
                         : juce::MidiMessage::noteOff(1, note),
                      at);
    }
    return midi;
}

// A host may hand over thousands of events in one block; past the engine's
// room its note-offs still count. The audio thread allocates for none of it.
TEST(RealtimeSafety, MidiFloodsInOneBlock)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const TempBankFolder bank;
    constexpr int room = morvek::SynthEngine::maxBlockEvents;
    struct Case
    {
        const char* what;
        int count, offsFrom;
        bool alternating;
    };
    // The second case sends three times the engine's room: note-ons up to the room, then only
    // note-offs past it.
    for (const Case c : {Case{"10,000 note-ons and note-offs", 10000, 10000, true},
                         Case{"note-ons up to the engine's room, note-offs past it", 3 * room, room, false}})
    {
        SCOPED_TRACE(c.what);
        MorvekOneAudioProcessor processor;
        // Mono and arpeggiator are off, so each note-on goes straight to a voice.
        setReal(processor, "mono", 0.0f);
        setReal(processor, "arp_on", 0.0f);
        prepareWatched(processor);
        juce::AudioBuffer<float> buffer(2, blockSize);
        // A small flood is processed unwatched first, so the measured block is not the processor's
        // first.
        juce::MidiBuffer first = flood(16, 16, true);
        processor.processBlock(buffer, first);
        juce::MidiBuffer midi = flood(c.count, c.offsFrom, c.alternating);
        heapCalls = otherLocks = 0;
        watched = true;
        processor.processBlock(buffer, midi);
        watched = false;
        EXPECT_EQ(heapCalls.exchange(0), 0) << "heap calls on the audio thread";
        EXPECT_EQ(otherLocks.exchange(0), 0) << "locks besides the on-screen keyboard's";
        // Three seconds after the flood, no voice may still be active, so note-offs past the
        // engine's room must have been honoured.
        render(processor, 3.0);
        EXPECT_EQ(activeVoices(processor), 0) << "a note left hanging";
    }
}

// Step recording hands every note of a block to the message thread, more
// than its queue holds here, and takes neither heap nor lock for it.
TEST(RealtimeSafety, StepRecordingHandsNotesOver)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    setReal(processor, "arp_on", 1.0f);
    prepareWatched(processor);
    processor.stepRecord.start();
    juce::AudioBuffer<float> buffer(2, blockSize);
    // Two thousand notes arrive, each followed by its release, plus controller 64 at full value,
    // the MIDI sustain pedal.
    juce::MidiBuffer midi = flood(4000, 4000, true);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    heapCalls = otherLocks = 0;
    watched = true;
    processor.processBlock(buffer, midi);
    watched = false;
    EXPECT_EQ(heapCalls.exchange(0), 0) << "heap calls on the audio thread";
    EXPECT_EQ(otherLocks.exchange(0), 0) << "locks besides the on-screen keyboard's";
    // Taken on the message thread after the block, as the editor would do.
    processor.stepRecord.takeWaiting();
    EXPECT_FALSE(processor.stepRecord.recording()) << "the take filled the pattern and ended";
}
} // namespace
