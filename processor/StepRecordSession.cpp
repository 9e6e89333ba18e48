/*
 * Moves step-record notes from the audio thread to the message thread. collect turns a block's
 * MIDI into events on a single-producer AbstractFifo. The timer, or takeWaiting, drains them into
 * the StepRecorder, which writes the pattern chosen at start. start opens a pattern edit and
 * listens for program changes. stop closes that edit as one undo step; it is reached by REC off, a
 * finished take, a program change or destruction.
 */
#include "processor/StepRecordSession.h"

namespace morvek
{

namespace
{
constexpr int sustainController = 64;
constexpr int drainHz = 50;
} // namespace

StepRecordSession::StepRecordSession(LivePatterns& livePatterns, PanelService& panelService)
    : patterns(livePatterns), service(panelService)
{
}

StepRecordSession::~StepRecordSession()
{
    stop();
}

void StepRecordSession::start()
{
    if (take)
        return;
    patternIndex = service.selectedPattern();
    take.emplace(patterns.load().lengthOf(patternIndex));
    fifo.read(fifo.getNumReady()); // what came after the last take stopped
    service.beginPatternEdit();
    service.addListener(this);
    // Set last, with release order, so collect pushes only once the take and the listener exist.
    active.store(true, std::memory_order_release);
    startTimerHz(drainHz);
}

void StepRecordSession::stop()
{
    if (!take)
        return;
    // Cleared before the final drain so the audio thread stops adding; the queued events are then
    // written while the take still exists.
    active.store(false, std::memory_order_release);
    drain();
    stopTimer();
    service.removeListener(this);
    take.reset();
    service.endPatternEdit("Step record");
}

void StepRecordSession::rest()
{
    if (!take)
        return;
    drain();
    apply({Pedal, 0, 0});
    finishIfDone();
}

int StepRecordSession::cursor() const
{
    return take ? take->cursor() : -1;
}

void StepRecordSession::takeWaiting()
{
    if (!take)
        return;
    drain();
    finishIfDone();
}

void StepRecordSession::drain()
{
    const auto scope = fifo.read(fifo.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        apply(queue[(size_t)(scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        apply(queue[(size_t)(scope.startIndex2 + i)]);
}

void StepRecordSession::apply(const Event& event)
{
    // Events that arrive after the take reaches the pattern's length are dropped; finishIfDone
    // then stops the session.
    if (take->finished())
        return;
    if (event.kind == Off)
    {
        take->noteOff(event.note);
        return;
    }
    editPattern(patterns, patternIndex,
                [&](Pattern& pattern)
                {
                    if (event.kind == On)
                        take->noteOn(pattern, event.note, event.velocity);
                    else
                        take->rest(pattern);
                });
}

void StepRecordSession::finishIfDone()
{
    if (take && take->finished())
        stop();
}

void StepRecordSession::collect(const juce::MidiBuffer& midi) noexcept
{
    if (!active.load(std::memory_order_acquire))
        return;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn())
            push({On, (uint8_t)message.getNoteNumber(), message.getVelocity()});
        else if (message.isNoteOff())
            push({Off, (uint8_t)message.getNoteNumber(), 0});
        else if (message.isControllerOfType(sustainController))
        {
            // Only a press enters a rest. For example, controller values 0, 70, 100, 20, 90 push
            // two rests: at 70 and at 90.
            const bool down = message.getControllerValue() >= 64;
            if (down && !pedalDown)
                push({Pedal, 0, 0});
            pedalDown = down;
        }
    }
}

void StepRecordSession::push(const Event& event) noexcept
{
    // A full queue (the message thread stalled for hundreds of notes) drops
    // the note rather than wait.
    const auto scope = fifo.write(1);
    if (scope.blockSize1 > 0)
        queue[(size_t)scope.startIndex1] = event;
    else if (scope.blockSize2 > 0)
        queue[(size_t)scope.startIndex2] = event;
}

} // namespace morvek
