// morvek-lv2-bench: times LV2 instruments side by side through JUCE's plug-in
// hosting, as a host would run them: blocks at a fixed rate, MIDI in, the CPU
// time of processBlock out. Every plug-in plays the same scenario, round after
// round in turn, so that a busy machine slows all of them alike and the ratios
// between them hold.

#include <juce_audio_utils/juce_audio_utils.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
// One plug-in as named on the command line: its URI and the --set pairs that followed it, in the
// order given.
struct Plugin
{
    juce::String uri;
    std::vector<std::pair<juce::String, juce::String>> settings; // ID or name, value as text
};

// Defaults stand when an option is absent; parse rejects values outside its ranges.
struct Options
{
    std::vector<Plugin> plugins;
    juce::StringArray searchPaths;
    juce::String scenario = "chord";
    double sampleRate = 48000.0;
    int blockSize = 256;
    double seconds = 10.0;
    int rounds = 3;
};

// The notes of one scenario as a sequence of timed messages.
juce::MidiMessageSequence notesOf(const juce::String& scenario, double seconds)
{
    // The chord puts every note-on at 0 and every note-off at `seconds`. The line steps 60/126/4 ≈
    // 0.119 s, so for 1 s i runs 0 to 8 and gives nine notes.
    juce::MidiMessageSequence seq;
    if (scenario == "chord")
    {
        // Eight notes held from the start to the end, a fifth and a fourth apart.
        for (const int note : {36, 41, 46, 51, 56, 61, 66, 71})
        {
            seq.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0.0);
            seq.addEvent(juce::MidiMessage::noteOff(1, note), seconds);
        }
    }
    else if (scenario == "line")
    {
        // A one-bar 16th-note bass line at 126 BPM, half-length gates, one voice.
        static const int pattern[16] = {36, 36, 48, 36, 39, 36, 46, 36, 36, 43, 36, 48, 41, 36, 39, 34};
        const double step = 60.0 / 126.0 / 4.0;
        for (int i = 0; i * step < seconds; ++i)
        {
            const int note = pattern[i % 16];
            // Every fourth step, the first of each beat, is played louder.
            seq.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)(i % 4 == 0 ? 120 : 90)), i * step);
            seq.addEvent(juce::MidiMessage::noteOff(1, note), i * step + step / 2.0);
        }
    }
    else
        throw std::runtime_error("unknown scenario " + scenario.toStdString() + " (chord or line)");
    // Events were added in on/off pairs, not in time order; play walks them forward with one index
    // and stops at the first one past the block, so they must be sorted.
    seq.sort();
    return seq;
}

// Matches the exact ID, or an ID ending in the key after '/', '#' or ':', so a bare LV2 symbol
// finds a longer ID; otherwise the name. The first match wins, and a parameter that is not a
// HostedParameter can match only by name.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& key)
{
    for (auto* p : instance.getParameters())
    {
        auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*>(p);
        const juce::String id = hosted != nullptr ? hosted->getParameterID() : juce::String();
        if (id == key || id.endsWith("/" + key) || id.endsWith("#" + key) || id.endsWith(":" + key) ||
            p->getName(256) == key)
            return p;
    }
    return nullptr;
}

class Hosted
{
public:
    Hosted(juce::AudioPluginFormatManager& formats, juce::LV2PluginFormat& lv2, const Plugin& plugin,
           const Options& options)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        // The URI stands in for a file here, and the first description found is the one loaded.
        lv2.findAllTypesForFile(types, plugin.uri);
        if (types.isEmpty())
            throw std::runtime_error("no LV2 plug-in " + plugin.uri.toStdString() + " on the search path");
        name = types[0]->name;
        juce::String error;
        instance = formats.createPluginInstance(*types[0], options.sampleRate, options.blockSize, error);
        if (instance == nullptr)
            throw std::runtime_error("cannot load " + plugin.uri.toStdString() + ": " + error.toStdString());
        // Buses are enabled before prepareToPlay so the channel counts read afterwards include
        // them.
        instance->enableAllBuses();
        for (const auto& [key, text] : plugin.settings)
        {
            auto* parameter = findParameter(*instance, key);
            if (parameter == nullptr)
                throw std::runtime_error(name.toStdString() + " has no parameter " + key.toStdString());
            // The text is converted by the parameter itself into its normalised value, so units
            // and enumeration labels follow the plug-in.
            parameter->setValue(parameter->getValueForText(text));
        }
        instance->setRateAndBufferSizeDetails(options.sampleRate, options.blockSize);
        instance->prepareToPlay(options.sampleRate, options.blockSize);
        // One buffer serves as both input and output, so it takes the larger count.
        channels = std::max(instance->getTotalNumOutputChannels(), instance->getTotalNumInputChannels());
    }

    // Every Hosted is built with an instance or throws from its constructor, so instance is never
    // null here.
    ~Hosted() { instance->releaseResources(); }

    // Plays the notes from the start; returns the CPU seconds spent in processBlock.
    double play(const juce::MidiMessageSequence& notes, const Options& options)
    {
        // For example, 10 s at 48000 Hz is 480000 samples, or 1875 blocks of 256; when total is
        // not a multiple of the block size, the last block still runs whole.
        const int total = (int)(options.seconds * options.sampleRate);
        juce::AudioBuffer<float> buffer(std::max(channels, 1), options.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        int next = 0;
        double cpu = 0.0;
        for (int start = 0; start < total; start += options.blockSize)
        {
            midi.clear();
            // next carries over between blocks. An event timed before the block starts is clamped
            // to offset 0; e.g. an event at 0.5 s is sample 24000, which in the block starting at
            // 23808 lands at 192.
            for (; next < notes.getNumEvents(); ++next)
            {
                const auto& message = notes.getEventPointer(next)->message;
                const int at = (int)(message.getTimeStamp() * options.sampleRate) - start;
                if (at >= options.blockSize)
                    break;
                midi.addEvent(message, std::max(at, 0));
            }
            buffer.clear();
            // Only processBlock is timed, on this thread's CPU clock, so waiting and the MIDI and
            // buffer work around it do not count.
            const double before = threadSeconds();
            instance->processBlock(buffer, midi);
            cpu += threadSeconds() - before;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                peak = std::max(peak, buffer.getMagnitude(ch, 0, options.blockSize));
        }
        // Silence between rounds: every note ended, every tail run out.
        midi.clear();
        // Sent once at the start of three untimed seconds, since midi is cleared after the first
        // block: at 48 kHz and 256 samples that is 563 blocks.
        midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        for (int done = 0; done < (int)(3.0 * options.sampleRate); done += options.blockSize)
        {
            buffer.clear();
            instance->processBlock(buffer, midi);
            midi.clear();
        }
        return cpu;
    }

    juce::String name;
    float peak = 0.0f; // the loudest sample played, to show that it did play

private:
    // CPU time consumed by the calling thread, as seconds plus nanoseconds.
    static double threadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    // Overwritten in the constructor once the plug-in's buses are known.
    int channels = 2;
};

const char* usage = R"(Usage: morvek-lv2-bench [options] URI [--set ID=VALUE ...] [URI ...]

Times LV2 instruments side by side through JUCE's plug-in hosting: each plays
the scenario for the given length, in turn, round after round; the median
realtime factor of each and its ratio to the first plug-in are printed.

  URI               an LV2 plug-in; the --set options after it apply to it
  --set ID=VALUE    a parameter (LV2 symbol or name) to VALUE in its own units
                    (an enumeration takes its label)
  --lv2-path DIR    also search DIR for bundles (repeatable); LV2_PATH and the
                    usual folders are searched too
  --scenario NAME   chord: eight notes held (default); line: a mono 16th-note
                    bass line at 126 BPM
  --rate HZ         sample rate (default 48000)
  --block N         samples per block (default 256)
  --seconds S       audio per round (default 10)
  --rounds N        rounds (default 3)
)";

Options parse(const juce::StringArray& args)
{
    Options o;
    // Returns the argument after the option and advances i past it, so the main loop skips it; an
    // option given last throws.
    auto value = [&](int& i) -> juce::String
    {
        if (i + 1 >= args.size())
            throw std::runtime_error(args[i].toStdString() + " needs a value");
        return args[++i];
    };
    for (int i = 0; i < args.size(); ++i)
    {
        const juce::String a = args[i];
        if (a == "--help")
        {
            std::cout << usage;
            std::exit(0);
        }
        else if (a == "--set")
        {
            const juce::String s = value(i);
            if (o.plugins.empty() || !s.contains("="))
                throw std::runtime_error("--set ID=VALUE follows the plug-in it applies to");
            // The split is at the first '=', so a value may itself contain '='.
            o.plugins.back().settings.emplace_back(s.upToFirstOccurrenceOf("=", false, false),
                                                   s.fromFirstOccurrenceOf("=", false, false));
        }
        else if (a == "--lv2-path")
            o.searchPaths.add(value(i));
        else if (a == "--scenario")
            o.scenario = value(i);
        else if (a == "--rate")
            o.sampleRate = value(i).getDoubleValue();
        else if (a == "--block")
            o.blockSize = value(i).getIntValue();
        else if (a == "--seconds")
            o.seconds = value(i).getDoubleValue();
        else if (a == "--rounds")
            o.rounds = value(i).getIntValue();
        else if (a.startsWith("--"))
            throw std::runtime_error("unknown option " + a.toStdString());
        else
            o.plugins.push_back({a, {}});
    }
    if (o.plugins.empty())
        throw std::runtime_error("no plug-in given");
    // The negated comparisons also reject a NaN rate or length.
    if (!(o.sampleRate >= 8000.0 && o.sampleRate <= 768000.0) || o.blockSize < 1 || o.blockSize > 65536 ||
        !(o.seconds > 0.0 && o.seconds <= 3600.0) || o.rounds < 1 || o.rounds > 100)
        throw std::runtime_error("rate, block, seconds or rounds out of range");
    return o;
}

// The vector is taken by copy so sorting it leaves the caller's order alone. An odd count gives
// the middle value; {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives 2.5. It is called only with at
// least one round.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

juce::String processorName()
{
    const juce::String model = juce::SystemStats::getCpuModel();
    return (model.isNotEmpty() ? model : juce::String("unknown processor")) + ", " +
           juce::String(juce::SystemStats::getNumCpus()) + " cores";
}

int run(const Options& options)
{
    juce::AudioPluginFormatManager formats;
    auto* lv2 = new juce::LV2PluginFormat();
    formats.addFormat(lv2);
    juce::FileSearchPath path = lv2->getDefaultLocationsToSearch();
    for (const auto& dir : options.searchPaths)
        path.add(juce::File(juce::File::getCurrentWorkingDirectory().getChildFile(dir)));
    lv2->searchPathsForPlugins(path, true, false);

    std::vector<std::unique_ptr<Hosted>> hosted;
    // Every plug-in is loaded before any timing, so one that fails to load stops the run early
    // through the exception handled in main.
    for (const auto& plugin : options.plugins)
        hosted.push_back(std::make_unique<Hosted>(formats, *lv2, plugin, options));

    const juce::MidiMessageSequence notes = notesOf(options.scenario, options.seconds);
    std::vector<std::vector<double>> factors(hosted.size());
    // Rounds are outer and plug-ins inner, so each round plays them all in turn. A factor is audio
    // seconds over CPU seconds, e.g. 10 s in 0.25 s gives 40x; the 1e-9 floor keeps a zero time
    // from dividing by zero.
    for (int round = 0; round < options.rounds; ++round)
        for (size_t i = 0; i < hosted.size(); ++i)
            factors[i].push_back(options.seconds / std::max(hosted[i]->play(notes, options), 1e-9));

    std::printf("# scenario %s, %g s per round, %d rounds, %g Hz, blocks of %d\n# %s\n",
                options.scenario.toRawUTF8(), options.seconds, options.rounds, options.sampleRate,
                options.blockSize, processorName().toRawUTF8());
    std::printf("%-28s %10s %10s %10s %9s %9s\n", "plug-in", "realtime", "lowest", "highest", "ratio",
                "peak");
    // The ratio is each median over the first plug-in's, so above 1 means faster than the first.
    const double first = median(factors[0]);
    for (size_t i = 0; i < hosted.size(); ++i)
    {
        const auto [lo, hi] = std::minmax_element(factors[i].begin(), factors[i].end());
        const double m = median(factors[i]);
        // The name is cut to 28 characters to keep the columns aligned.
        std::printf("%-28s %9.1fx %9.1fx %9.1fx %9.3f %9.3f\n", hosted[i]->name.substring(0, 28).toRawUTF8(),
                    m, *lo, *hi, m / first, hosted[i]->peak);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Some instruments bring up a Qt application even without their editor;
    // without a display it needs Qt's offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    try
    {
        // parse and run report every failure by exception, which exits 2; --help exits 0 from
        // inside parse.
        return run(parse(args));
    }
    catch (const std::exception& e)
    {
        std::cerr << "morvek-lv2-bench: " << e.what() << "\n";
        return 2;
    }
}
