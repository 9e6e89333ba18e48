// morvek-render: plays morvek one offline into a WAV file, or times it, or
// writes the notes of its arpeggiator into a MIDI file.

#include "processor/MidiPatternImport.h"
#include "processor/PluginProcessor.h"
#include "tools/ArpMidiRender.h"
#include "tools/DemoPhrase.h"
#include "tools/MidiInput.h"
#include "tools/OfflineHost.h"
#include "tools/RenderErrors.h"
#include "tools/RenderOptions.h"
#include "tools/SoundSetup.h"
#include "tools/WavOutput.h"

#include "presets/ProgramSearch.h"
#include "presets/WholeFile.h"

#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

using namespace morvek;
using namespace morvek::render;

namespace
{
// Drawn on stderr only, so that stdout stays clean for the summary; cleared
// again when the render ends, also by an error.
class ProgressBar
{
public:
    // Whether anything is drawn is fixed here. A hidden bar still remembers nothing and never
    // writes to stderr.
    explicit ProgressBar(bool visible) : shown(visible) {}
    ~ProgressBar() { clear(); }

    void show(double fraction)
    {
        // Truncates, so 0.999 shows 99 and only the final block shows 100.
        const int percent = (int)(fraction * 100.0);
        // Redrawing only when the whole percent changes keeps stderr writes to about 101 per
        // render, however many blocks there are.
        if (!shown || percent == lastPercent)
            return;
        lastPercent = percent;
        // With width 40, 50 % fills 20 cells.
        const int filled = percent * width / 100;
        std::cerr << "\r[" << std::string((size_t)filled, '#') << std::string((size_t)(width - filled), '.')
                  << "] " << std::setw(3) << percent << " %" << std::flush;
    }

    void clear()
    {
        // Only a bar that was drawn is erased. The blanks cover the 40 cells plus the brackets and
        // the percent text.
        if (lastPercent >= 0)
            std::cerr << '\r' << std::string((size_t)width + 8, ' ') << '\r' << std::flush;
        lastPercent = -1;
    }

private:
    static constexpr int width = 40;
    bool shown;
    int lastPercent = -1;
};

// The demo runs at the tempo the arpeggiator plays at, so its held note spans whole bars of the pattern.
Phrase demoFor(juce::AudioProcessor& processor, const RenderOptions& options)
{
    // Parameters are read after applySound has set the program and any --set values, so the demo
    // follows the chosen sound.
    const bool arpOn = parameterValue(processor, "arp_on") > 0.5f;
    const auto host = hostTempo(options);
    const bool hostSync = host && parameterValue(processor, "arp_sync") > 0.5f;
    // The arpeggiator follows the host only when sync is on and a host tempo exists; otherwise it
    // runs at its own arp_bpm rate.
    return demoPhrase(arpOn, hostSync ? *host : parameterValue(processor, "arp_bpm"));
}

int64_t renderLength(const RenderOptions& options, const Phrase& phrase,
                     const juce::AudioProcessor& processor)
{
    // Notes end with the phrase; only audio has a tail.
    const double tail = options.arpMidiFile ? 0.0 : processor.getTailLengthSeconds();
    // --seconds replaces the whole length, tail included.
    const double seconds = options.seconds.value_or(phrase.lengthSeconds + tail);
    // Never fewer than one sample. For example, 2.5 s at 48000 Hz is 120000 samples.
    return std::max<int64_t>(1, std::llround(seconds * options.sampleRate));
}

void printBench(const RenderStats& stats, juce::AudioProcessor& processor, const RenderOptions& options)
{
    const int program = processor.getCurrentProgram();
    // 512 samples at 48000 Hz prints 10.67 ms.
    const double blockMs = 1000.0 * options.blockSize / options.sampleRate;
    std::cout << std::fixed << std::setprecision(2) << "program:         " << program << " \""
              << processor.getProgramName(program) << "\"\n"
              << "audio:           " << stats.audioSeconds << " s at " << (int)options.sampleRate << " Hz"
              << ", blocks of " << options.blockSize << " (" << blockMs << " ms)\n"
              << "realtime factor: " << stats.realtimeFactor() << "\n"
              << "mean block:      " << 100.0 * stats.meanBlockShare() << " %\n"
              << "worst block:     " << 100.0 * stats.worstBlockShare << " %\n";
}

void printWritten(const juce::File& file, const RenderStats& stats, int numChannels,
                  const RenderOptions& options)
{
    // Audio written to stdout must not have the summary run into it.
    std::ostream& summary = wholefile::isStream(file) ? std::cerr : std::cout;
    summary << std::fixed << std::setprecision(2) << "wrote " << file.getFullPathName() << ": "
            << stats.audioSeconds << " s, " << (int)options.sampleRate << " Hz, " << numChannels
            << " channels, " << (options.floatSamples ? "32-bit float" : "24-bit PCM") << "\n";
}

// What one invocation renders.
struct Job
{
    // Job holds references to the processor and the options, so it must not outlive either; run
    // keeps all three on its own stack.
    juce::AudioProcessor& processor;
    const RenderOptions& options;
    Phrase phrase;
    int64_t numSamples;
};

void benchmark(const Job& job, OfflineHost& host, ProgressBar& progress)
{
    // The empty sink discards every block, so only processing is measured.
    const auto stats = host.render(
        job.phrase, job.numSamples, [](const auto&) {}, [&progress](double done) { progress.show(done); });
    progress.clear();
    printBench(stats, job.processor, job.options);
}

void renderToFile(const Job& job, OfflineHost& host, ProgressBar& progress)
{
    // Without --out the file is morvek-render.wav in the working directory.
    const juce::File file = job.options.outFile.value_or(
        juce::File::getCurrentWorkingDirectory().getChildFile("morvek-render.wav"));
    // The channel count comes from the host's buffer, so the file has as many channels as
    // processBlock fills.
    WavOutput out(file, job.options.sampleRate, host.numOutputChannels(), job.options.floatSamples);
    const auto stats = host.render(
        job.phrase, job.numSamples, [&out](const auto& block) { out.write(block); },
        [&progress](double done) { progress.show(done); });
    // commit comes after the whole render has succeeded. An exception thrown by render skips it,
    // and the progress bar's destructor still clears the line.
    out.commit();
    progress.clear();
    if (!job.options.quiet)
        printWritten(file, stats, host.numOutputChannels(), job.options);
}

void writeArpMidi(const Job& job, const juce::File& file)
{
    // This path never builds an OfflineHost; renderArpMidi is handed the processor itself.
    const int notes = renderArpMidi(job.processor, job.options, job.phrase, job.numSamples, file);
    if (!job.options.quiet)
        (wholefile::isStream(file) ? std::cerr : std::cout)
            << "wrote " << file.getFullPathName() << ": " << notes << " notes\n";
}

// --pattern-from-midi: the import as the panel makes it, printed instead of a render.
int printPatternsFromMidi(MorvekOneAudioProcessor& processor, const juce::File& file)
{
    // The import writes into the selected pattern and those after it. The count passed on limits
    // the clip to the slots that remain up to the last pattern.
    const int first = processor.panelService.selectedPattern();
    const ClipRead read =
        readMidiClip(file, (int)parameterValue(processor, "arp_rate"), PatternSet::numPatterns - first);
    if (!read.clip)
    {
        std::cerr << "morvek-render: " << read.error << "\n";
        return 2;
    }
    // A copy of the processor's patterns is written to and printed; it is not stored back.
    PatternSet set = processor.patterns.load();
    writeClip(*read.clip, set, first);
    const int count = (int)read.clip->patterns.size();
    // Each line prints the pattern letter, the length and the step text, for just the patterns the
    // clip filled.
    for (int i = first; i < first + count; ++i)
        std::cout << patternLetter(i) << ' ' << set.lengthOf(i) << ' ' << set.patterns[(size_t)i].toString()
                  << "\n";
    if (count > 1)
        std::cout << "chain " << set.chainText() << "\n";
    // Notes that did not fit are reported on stderr and do not change the exit code.
    if (read.clip->droppedNotes > 0)
        std::cerr << "morvek-render: " << clipSummary(*read.clip, first, file.getFileName()) << "\n";
    return 0;
}

// --find: the programs the panel's browser lists for the same filter, one a
// line, found by the browser's own search.
void listPrograms(const MorvekOneAudioProcessor& processor, const RenderOptions& options)
{
    Favourites favourites;
    // Reading a favourites file that is given but cannot be read is a usage error, not an empty
    // filter.
    if (options.favouritesFile)
        if (const FileResult read = favourites.inspect(*options.favouritesFile); !read)
            throw UsageError(read.error.toStdString());
    // A filter on favourites is on exactly when a favourites file was given; an empty category
    // string stands for no category.
    const programsearch::Filter filter{*options.find, options.category.value_or(juce::String()),
                                       options.favouritesFile.has_value()};
    for (const int program :
         programsearch::find(processor.presets.factory, processor.presets.user, filter, favourites))
    {
        const PresetData& data = processor.presets.program(program);
        std::cout << program << '\t' << juce::String(data.name).toStdString() << '\t'
                  << juce::String(data.category).toStdString() << '\n';
    }
}

int run(const RenderOptions& options)
{
    // The framework and its message thread are set up for the whole scope, before the processor is
    // created, and torn down after it is destroyed.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    // The processor as the plug-in makes it, without the panel it never opens here.
    const std::unique_ptr<juce::AudioProcessor> processor = std::make_unique<MorvekOneAudioProcessor>();
    // --find returns before applySound, so programs are listed without setting up any sound.
    if (options.find)
    {
        listPrograms(dynamic_cast<const MorvekOneAudioProcessor&>(*processor), options);
        return 0;
    }
    // Sound options are applied before anything that reads parameters: the pattern import's
    // selected pattern and arp rate, and the demo phrase's tempo.
    applySound(*processor, options);
    if (options.patternFromMidi)
        return printPatternsFromMidi(dynamic_cast<MorvekOneAudioProcessor&>(*processor),
                                     *options.patternFromMidi);
    // The arpeggiator is switched on before the demo is chosen, so demoFor sees it on and writes a
    // held note.
    if (options.arpMidiFile)
        switchArpeggiatorOn(*processor);
    Job job{*processor, options,
            options.midiFile ? readMidiFile(*options.midiFile) : demoFor(*processor, options), 0};
    // The length depends on both the phrase and the processor's tail, so it is filled in after the
    // Job is built.
    job.numSamples = renderLength(options, job.phrase, *processor);
    if (options.arpMidiFile)
    {
        writeArpMidi(job, *options.arpMidiFile);
        return 0;
    }

    // Built only for audio rendering and benchmarks; construction prepares the processor.
    OfflineHost host(*processor, options);
    // The bar is drawn only when stderr is a terminal and --quiet is absent, so redirected output
    // has no carriage returns in it.
    ProgressBar progress(!options.quiet && isatty(STDERR_FILENO) != 0);
    if (options.bench)
        benchmark(job, host, progress);
    else
        renderToFile(job, host, progress);
    return 0;
}
// --generate: the pattern and its length on stdout, nothing rendered.
int printGenerated(const RenderOptions& options)
{
    // Without --pattern, generation starts from a default-constructed Pattern.
    Pattern from;
    if (options.pattern)
    {
        const auto read = Pattern::fromString(options.pattern->toStdString());
        if (!read)
            throw UsageError("malformed pattern text \"" + options.pattern->toStdString() +
                             "\": it needs 16 \"flags:note\" items joined by \";\"");
        from = *read;
    }
    // Settings are clamped before generating, and the clamped length is the one printed.
    const generator::Settings settings = generator::clamped(*options.generate);
    std::cout << generator::generate(settings, from).toString() << "\nlength " << settings.length << "\n";
    return 0;
}

// Paths and names on this system are UTF-8; the framework's own conversion
// of a char* would read them as Latin-1.
juce::StringArray utf8Arguments(int argc, char* argv[])
{
    // argv[0] is the program name and is left out.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    return arguments;
}
} // namespace

int main(int argc, char* argv[])
{
    try
    {
        // Parsing comes first, so a bad option fails before any framework or processor is created.
        const RenderOptions options = parseOptions(utf8Arguments(argc, argv));
        if (options.help)
        {
            std::cout << usageText();
            return 0;
        }
        // --generate never creates the processor.
        if (options.generate)
            return printGenerated(options);
        return run(options);
    }
    catch (const UsageError& e)
    {
        std::cerr << "morvek-render: " << e.what() << "\n";
        return 2;
    }
    catch (const RenderFailure& e)
    {
        std::cerr << "morvek-render: " << e.what() << "\n";
        return 1;
    }
}
