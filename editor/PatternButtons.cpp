#include "editor/PatternButtons.h"

#include <algorithm>

namespace morvek::ui
{

namespace
{
// Often enough that a switch on the bar lights its button within a frame or
// two of the note that starts it.
constexpr int lookIntervalMs = 40;
// A queued button is lit for this long, then dark for as long.
constexpr juce::uint32 blinkHalfMs = 250;
} // namespace

PatternButtons::PatternButtons(juce::RangedAudioParameter& select, juce::StringArray labels,
                               juce::RangedAudioParameter& chain, juce::RangedAudioParameter& arpOn,
                               std::function<View()> lookAtProcessor)
    : ChoiceStrip(select, Kind::Text, false, std::move(labels)), look(std::move(lookAtProcessor)),
      chainAttachment(chain,
                      [this](float value)
                      {
                          chainOn = value > 0.5f;
                          refresh();
                      }),
      arpAttachment(arpOn,
                    [this](float value)
                    {
                        running = value > 0.5f;
                        refresh();
                    })
{
    chainAttachment.sendInitialUpdate();
    arpAttachment.sendInitialUpdate();
}

PatternButtons::~PatternButtons()
{
    stopTimer();
}

int PatternButtons::queuedPattern(const View& view)
{
    if (!view.running)
        return -1;
    int next = view.selected;
    if (view.chain && !view.chainLetters.empty())
    {
        const auto size = (int)view.chainLetters.size();
        const int position = view.chainPosition < 0 ? 0 : (view.chainPosition + 1) % size;
        next = view.chainLetters[(size_t)position] - 'A';
    }
    return next != view.playing ? next : -1;
}

std::array<PatternButtons::Light, PatternSet::numPatterns> PatternButtons::lightsOf(const View& view)
{
    std::array<Light, PatternSet::numPatterns> shown{};
    if (!view.running)
        return shown;
    if (view.playing >= 0 && view.playing < PatternSet::numPatterns)
        shown[(size_t)view.playing] = Light::Playing;
    if (const int queued = queuedPattern(view); queued >= 0 && queued < PatternSet::numPatterns)
        shown[(size_t)queued] = Light::Queued;
    return shown;
}

bool PatternButtons::movesAlone(const View& view)
{
    if (!view.running)
        return false;
    const auto& letters = view.chainLetters;
    const bool chainWalks = view.chain && std::any_of(letters.begin(), letters.end(),
                                                      [&](char c) { return c != letters.front(); });
    return chainWalks || queuedPattern(view) >= 0;
}

bool PatternButtons::blinkPhase()
{
    return (juce::Time::getMillisecondCounter() / blinkHalfMs) % 2 == 0;
}

void PatternButtons::refresh()
{
    // The parameters as their attachments last heard them: a parameter's
    // listeners may hear of a change before its value is readable elsewhere.
    View view = look();
    view.selected = selectedSegment();
    view.chain = chainOn;
    view.running = running;
    const auto now = lightsOf(view);
    const bool phase = blinkPhase();
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != lights[i] || (now[i] == Light::Queued && phase != blinkLit))
            repaint(slice((int)i).getSmallestIntegerContainer());
    lights = now;
    blinkLit = phase;

    if (!movesAlone(view))
        stopTimer();
    else if (!isTimerRunning())
        startTimer(lookIntervalMs);
}

void PatternButtons::paint(juce::Graphics& g)
{
    ChoiceStrip::paint(g);
    // A lamp along the foot of the button: red for the pattern playing,
    // amber blinking for the one queued.
    for (int i = 0; i < PatternSet::numPatterns; ++i)
    {
        const Light light = lights[(size_t)i];
        if (light == Light::Off || (light == Light::Queued && !blinkLit))
            continue;
        const auto inner = slice(i).reduced(1.0f);
        const auto lamp = inner.withTop(inner.getBottom() - 4.0f).reduced(3.5f, 1.0f);
        const juce::Colour colour = light == Light::Playing ? col::red : col::amber;
        g.setColour(colour.withAlpha((juce::uint8)0x40));
        g.fillRoundedRectangle(lamp.expanded(1.5f, 1.0f), 2.0f);
        g.setColour(colour);
        g.fillRoundedRectangle(lamp, 1.0f);
    }
}

} // namespace morvek::ui
