/*
 * Parses the command line into RenderOptions. parseOptions looks each argument up in a static
 * table of OptionSpec entries. For an entry that takes a value, it consumes the next argument, and
 * the entry's apply lambda validates it and stores it. Every validation goes through fail, which
 * throws UsageError, so parsing stops at the first bad argument. checkCombinations runs only after
 * all arguments are applied, so clashes are found whatever their order; repeating a single-valued
 * option keeps its last value. hostTempo turns --bpm and --play into the tempo the host and the
 * demo phrase use.
 */
#include "tools/RenderOptions.h"

#include "engine/sequencer/StepPattern.h"
#include "presets/ProgramSearch.h"
#include "tools/RenderErrors.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace morvek::render
{

namespace
{
// Being [[noreturn]] lets callers such as findOption end on a call to fail without returning a
// value.
[[noreturn]] void fail(const juce::String& message)
{
    throw UsageError(message.toStdString());
}

juce::File fileArgument(const juce::String& path)
{
    // A relative path is resolved against the working directory at parse time.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// The whole text must be one finite number, so "12abc", " 5", "nan" and "inf" are refused.
std::optional<double> toNumber(const juce::String& text)
{
    const std::string s = text.toStdString();
    // strtod would itself skip leading spaces, so they are refused here explicitly.
    if (s.empty() || std::isspace((unsigned char)s.front()) != 0)
        return std::nullopt;
    char* end = nullptr;
    // The end pointer must reach the end of the string: "12abc" stops at 'a'. isfinite refuses
    // "nan" and "inf", and also "1e999", which strtod overflows to infinity.
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double numberIn(const juce::String& option, const juce::String& text, double lo, double hi, const char* range)
{
    const auto value = toNumber(text);
    // Both bounds are inclusive. `range` is only text for the message.
    if (!value || *value < lo || *value > hi)
        fail(option + " needs a number " + range + ", not \"" + text + "\"");
    return *value;
}

int wholeNumberIn(const juce::String& option, const juce::String& text, int lo, int hi, const char* range)
{
    // The range is checked as a double first, so "2.5" for 1 to 2 passes that check and fails the
    // whole-number check. The cast then only ever sees values between lo and hi.
    const double value = numberIn(option, text, lo, hi, range);
    if (value != std::floor(value))
        fail(option + " needs a whole number " + range + ", not \"" + text + "\"");
    return (int)value;
}

ParameterSetting parameterSetting(const juce::String& text)
{
    // `equals <= 0` refuses both a missing '=' (index -1) and an empty ID such as "=3".
    const int equals = text.indexOfChar('=');
    if (equals <= 0)
        fail("--set needs ID=VALUE, not \"" + text + "\"");
    const juce::String id = text.substring(0, equals);
    const juce::String valueText = text.substring(equals + 1);
    const auto value = toNumber(valueText);
    if (!value)
        fail("--set " + id + ": \"" + valueText + "\" is not a number");
    // Any finite number is accepted and narrowed to float.
    return {id, (float)*value};
}

int patternLetterIndex(const juce::String& option, const juce::String& letter)
{
    // Only capital letters are accepted, so "a" is refused, unlike --slot. "C" gives index 2.
    if (letter.length() != 1 || letter[0] < 'A' || letter[0] > 'H')
        fail(option + " needs a pattern letter A to H, not \"" + letter + "\"");
    return letter[0] - 'A';
}

PatternSlotText patternSlot(const juce::String& text)
{
    const int equals = text.indexOfChar('=');
    if (equals <= 0)
        fail("--pattern-slot needs X=TEXT, not \"" + text + "\"");
    int items = 0;
    const juce::String steps = text.substring(equals + 1);
    // fromItems reports how many items it read. More than Pattern::numSteps is refused, and the
    // steps are checked before the letter, so a text bad in both reports the steps.
    if (!Pattern::fromItems(steps.toStdString(), items) || items > Pattern::numSteps)
        fail("--pattern-slot " + text.substring(0, equals) + ": \"" + steps +
             "\" needs 1 to 16 \"flags:note\" items joined by \";\"");
    return {patternLetterIndex("--pattern-slot", text.substring(0, equals)), steps};
}

PatternSeed patternSeed(const juce::String& text)
{
    const int equals = text.indexOfChar('=');
    if (equals <= 0)
        fail("--pattern-seed needs X=N, not \"" + text + "\"");
    const juce::String number = text.substring(equals + 1);
    const auto seed = toNumber(number);
    // Allowing only digits also refuses "1e3", "+5" and "5.0", which toNumber accepts. The upper
    // bound is the largest uint32_t.
    if (!seed || *seed < 0.0 || *seed > 4294967295.0 || *seed != std::floor(*seed) ||
        !number.containsOnly("0123456789"))
        fail("--pattern-seed " + text.substring(0, equals) +
             " needs a whole number from 0 to 4294967295, not \"" + number + "\"");
    return {patternLetterIndex("--pattern-seed", text.substring(0, equals)), (uint32_t)*seed};
}

juce::String chainLetters(const juce::String& text)
{
    PatternSet set;
    // A throwaway PatternSet only validates the letters; the text itself is what gets stored.
    if (!set.readChainText(text.toStdString()))
        fail("--chain needs 1 to 16 pattern letters A to H, not \"" + text + "\"");
    return text;
}

uint32_t wholeSeed(const juce::String& option, const juce::String& text)
{
    // Unlike --pattern-seed, this accepts any numeric form of a whole number, so "seed=1e3" gives
    // 1000.
    const double value = numberIn(option, text, 0.0, 4294967295.0, "from 0 to 4294967295");
    if (value != std::floor(value))
        fail(option + " needs a whole number from 0 to 4294967295, not \"" + text + "\"");
    return (uint32_t)value;
}

// --generate's "key=value" words, each key at most once, the others at their defaults.
generator::Settings generatorSettings(const juce::String& text)
{
    const juce::String option = "--generate";
    generator::Settings s;
    juce::StringArray seen;
    // Runs of spaces or tabs yield empty tokens, which are skipped. No quote characters are given,
    // so quotes stay part of a word.
    for (const auto& word : juce::StringArray::fromTokens(text, " \t", ""))
    {
        if (word.isEmpty())
            continue;
        const juce::String key = word.upToFirstOccurrenceOf("=", false, false);
        const juce::String value = word.fromFirstOccurrenceOf("=", false, false);
        // A word with no '=' or an empty key fails. "seed=" passes here and is then refused by the
        // number check on its empty value.
        if (!word.containsChar('=') || key.isEmpty())
            fail(option + " needs key=value words, not \"" + word + "\"");
        // Each key may appear at most once.
        if (seen.contains(key))
            fail(option + ": " + key + " is given twice");
        seen.add(key);
        const juce::String named = option + " " + key;
        if (key == "scale")
        {
            const auto scale = generator::scaleNamed(value.toStdString());
            if (!scale)
                fail(named +
                     " needs chromatic, major, minor, harmonic, dorian, phrygian, pentatonic or "
                     "blues, not \"" +
                     value + "\"");
            // The scale name goes to generator::scaleNamed; an unknown name fails with the list of
            // accepted names.
            s.scale = *scale;
        }
        else if (key == "range")
            s.octaves = wholeNumberIn(named, value, 1, 2, "of 1 or 2 (octaves)");
        else if (key == "density")
            s.density = numberIn(named, value, 0.0, 1.0, "from 0 to 1");
        else if (key == "accent")
            s.accent = numberIn(named, value, 0.0, 1.0, "from 0 to 1");
        else if (key == "slide")
            s.slide = numberIn(named, value, 0.0, 1.0, "from 0 to 1");
        else if (key == "length")
            s.length = wholeNumberIn(named, value, 1, Pattern::numSteps, "from 1 to 16");
        else if (key == "seed")
            s.seed = wholeSeed(named, value);
        else if (key == "keep")
        {
            if (value != "rhythm" && value != "notes")
                fail(named + " needs rhythm or notes, not \"" + value + "\"");
            // Only the two words are accepted, so Keep::Rhythm or Keep::Notes is set only when
            // keep= is given.
            s.keep = value == "rhythm" ? generator::Keep::Rhythm : generator::Keep::Notes;
        }
        else
            fail(option + ": unknown key \"" + key +
                 "\" (scale, range, density, accent, slide, length, seed, keep)");
    }
    return s;
}

void checkGenerate(const RenderOptions& options)
{
    if (!options.generate)
        return;
    // Keeping rhythm or notes needs a pattern to keep them from, so either keep value requires
    // --pattern.
    if (options.generate->keep != generator::Keep::Nothing && !options.pattern)
        fail("--generate keep=" +
             juce::String(options.generate->keep == generator::Keep::Rhythm ? "rhythm" : "notes") +
             " needs --pattern, the pattern it keeps from");
    // --generate only prints, so every option that writes or times output is refused with it.
    if (options.outFile || options.arpMidiFile || options.bench)
        fail("--generate prints a pattern without rendering: it takes no --out, --arp-midi or --bench");
}

// The browser's category filters by name, in any case.
juce::String categoryName(const juce::String& text)
{
    // The list is the browser's categories plus the user-bank name.
    juce::StringArray names = programsearch::categories();
    names.add(programsearch::Filter::userBank);
    // The text is trimmed and matched in any case; the list's own spelling is returned, so " bass
    // " becomes the entry as the list spells it.
    const int at = names.indexOf(text.trim(), true);
    if (at < 0)
        fail("--category needs one of " + names.joinIntoString(" ") + ", not \"" + text + "\"");
    return names[at];
}

int soundSlotLetter(const juce::String& letter)
{
    if (!letter.equalsIgnoreCase("A") && !letter.equalsIgnoreCase("B"))
        fail("--slot needs A or B, not \"" + letter + "\"");
    // Case is ignored here: "b" gives slot 1.
    return letter.equalsIgnoreCase("A") ? 0 : 1;
}

struct OptionSpec
{
    const char* name;
    bool takesValue;
    std::function<void(RenderOptions&, const juce::String&)> apply;
};

// The table is a function-local static, built once on first use. Its order decides nothing, since
// names are matched exactly.
const std::vector<OptionSpec>& optionSpecs()
{
    using O = RenderOptions;
    using S = const juce::String&;
    static const std::vector<OptionSpec> specs{
        {"--program", true,
         [](O& o, S v) { o.program = wholeNumberIn("--program", v, 0, 1 << 20, "of 0 or more"); }},
        {"--preset", true, [](O& o, S v) { o.presetName = v; }},
        {"--preset-file", true, [](O& o, S v) { o.presetFile = fileArgument(v); }},
        {"--state", true, [](O& o, S v) { o.stateFile = fileArgument(v); }},
        {"--set", true, [](O& o, S v) { o.settings.push_back(parameterSetting(v)); }},
        {"--pattern", true, [](O& o, S v) { o.pattern = v; }},
        {"--pattern-slot", true, [](O& o, S v) { o.patternSlots.push_back(patternSlot(v)); }},
        {"--pattern-seed", true, [](O& o, S v) { o.patternSeeds.push_back(patternSeed(v)); }},
        {"--chain", true, [](O& o, S v) { o.chain = chainLetters(v); }},
        {"--midi", true, [](O& o, S v) { o.midiFile = fileArgument(v); }},
        {"--bpm", true, [](O& o, S v) { o.bpm = numberIn("--bpm", v, 20.0, 999.0, "from 20 to 999"); }},
        {"--play", false, [](O& o, S) { o.play = true; }},
        {"--play-from", true,
         [](O& o, S v)
         {
             // Choosing a start bar also sets the transport playing, so --play is implied.
             o.playFromBar = wholeNumberIn("--play-from", v, 1, 100000, "from 1 to 100000");
             o.play = true;
         }},
        {"--rate", true,
         [](O& o, S v) { o.sampleRate = wholeNumberIn("--rate", v, 8000, 384000, "from 8000 to 384000"); }},
        {"--block", true,
         [](O& o, S v) { o.blockSize = wholeNumberIn("--block", v, 1, 65536, "from 1 to 65536"); }},
        {"--seconds", true,
         [](O& o, S v)
         {
             // numberIn allows 0, so the check below refuses exactly 0 and keeps one message for
             // the whole range.
             o.seconds = numberIn("--seconds", v, 0.0, 86400.0, "above 0 and up to 86400");
             if (*o.seconds <= 0.0)
                 fail("--seconds needs a number above 0 and up to 86400, not \"" + v + "\"");
         }},
        {"--out", true, [](O& o, S v) { o.outFile = fileArgument(v); }},
        {"--arp-midi", true, [](O& o, S v) { o.arpMidiFile = fileArgument(v); }},
        {"--pattern-from-midi", true, [](O& o, S v) { o.patternFromMidi = fileArgument(v); }},
        {"--float", false, [](O& o, S) { o.floatSamples = true; }},
        {"--quiet", false, [](O& o, S) { o.quiet = true; }},
        {"--bench", false, [](O& o, S) { o.bench = true; }},
        {"--help", false, [](O& o, S) { o.help = true; }},
        {"--generate", true, [](O& o, S v) { o.generate = generatorSettings(v); }},
        {"--find", true, [](O& o, S v) { o.find = v; }},
        {"--category", true, [](O& o, S v) { o.category = categoryName(v); }},
        {"--favourites", true, [](O& o, S v) { o.favouritesFile = fileArgument(v); }},
        {"--slot", true, [](O& o, S v) { o.soundSlot = soundSlotLetter(v); }},
    };
    return specs;
}

const OptionSpec& findOption(const juce::String& name)
{
    // Names are compared exactly and in case.
    for (const auto& option : optionSpecs())
        if (name == option.name)
            return option;
    // A word with a leading dash is called an unknown option; anything else is a stray argument.
    if (name.startsWith("-"))
        fail("unknown option \"" + name + "\" (see --help)");
    fail("unexpected argument \"" + name + "\" (see --help)");
}

void checkCombinations(const RenderOptions& options)
{
    // The three presence flags are added as integers, so any two of them fail.
    if ((int)options.program.has_value() + (int)options.presetName.has_value() +
            (int)options.presetFile.has_value() >
        1)
        fail("--program, --preset and --preset-file all choose the program: give one of them");
    if (options.bench && options.outFile)
        fail("--bench renders without writing: it takes no --out");
    if (options.bench && options.arpMidiFile)
        fail("--bench renders without writing: it takes no --arp-midi");
    if (options.arpMidiFile && options.outFile)
        fail("--arp-midi writes notes instead of audio: it takes no --out");
    if (options.patternFromMidi && (options.outFile || options.arpMidiFile || options.bench))
        fail("--pattern-from-midi prints patterns instead of rendering: it takes no --out, --arp-midi or "
             "--bench");
    if ((options.category || options.favouritesFile) && !options.find)
        fail("--category and --favourites narrow what --find lists: give --find");
    if (options.find && (options.outFile || options.bench || options.arpMidiFile))
        fail("--find lists programs without rendering: it takes no --out, --bench or --arp-midi");
    // Both output files are checked the same way; only a path that already exists as a folder is
    // refused.
    for (const auto& [option, file] :
         {std::pair{"--out", options.outFile}, {"--arp-midi", options.arpMidiFile}})
        if (file && file->isDirectory())
            fail(juce::String(option) + " \"" + file->getFullPathName() +
                 "\" is a folder: name a file in it");
    // The --generate checks run last, after the general clashes.
    checkGenerate(options);
}
} // namespace

std::optional<double> hostTempo(const RenderOptions& options)
{
    constexpr double defaultBpm = 120.0;
    // For example, --play alone gives 120, --bpm 90 alone gives 90 with the transport stopped, and
    // neither gives no tempo at all.
    if (options.play)
        return options.bpm.value_or(defaultBpm);
    return options.bpm;
}

RenderOptions parseOptions(const juce::StringArray& args)
{
    RenderOptions options;
    for (int i = 0; i < args.size(); ++i)
    {
        const OptionSpec& option = findOption(args[i]);
        juce::String value;
        if (option.takesValue)
        {
            // A value may not start with "--", so "--out --quiet" fails. A single dash, as in "-"
            // or "-3", is taken as a value.
            if (i + 1 >= args.size() || args[i + 1].startsWith("--"))
                fail(juce::String(option.name) + " needs a value");
            value = args[++i];
        }
        // Options that take no value get an empty string, which their lambdas ignore.
        option.apply(options, value);
    }
    // Combinations are checked once, after every argument has been applied.
    checkCombinations(options);
    return options;
}

juce::String usageText()
{
    // This text is printed unchanged for --help; it does not drive parsing, so it must be kept in
    // step with the table by hand.
    return R"(Usage: morvek-render [options]

Renders morvek one offline, as a host plays it: the processor is created, given
its program, state and parameters, prepared, and fed MIDI block by block.

Sound, applied in this order:
  --program N       program N (0-99 factory presets, 100-199 user slots)
  --preset NAME     the program of that name, in any case
  --preset-file FILE.morvek
                    the program in a program file, as the panel's menu exports
                    it
  --state FILE      a plug-in state block, as "Save current state..." writes it
  --set ID=VALUE    parameter ID to a value in its own units (repeatable);
                    values outside the parameter's range are clamped
  --pattern TEXT    pattern A's 16 steps: 16 "flags:note" items joined by ";"
  --pattern-slot X=TEXT
                    pattern X (A to H): 1 to 16 "flags:note" items joined by
                    ";", their count its length (repeatable)
                    An item may add step options, each ":" and one of c75, c50,
                    c25 (chance in percent), A/B (plays in the A-th of every B
                    cycles, B 2-4, A 1-B: 1/2 plays the first, third, fifth...),
                    r2, r3, r4 (notes in the step's time): "5:3:c50:1/2:r3".
                    A text may end in "#N", the pattern's seed.
  --pattern-seed X=N
                    pattern X's seed (0-4294967295), which draws its chances:
                    the same seed plays the same steps (repeatable)
  --chain LETTERS   the chain, 1 to 16 pattern letters (AABACCAD); switch it
                    on with --set ptn_chain=1, choose a pattern with
                    --set ptn_select=N (0 for A)
  --slot A|B        the sound slot that plays, as the panel's A | B picks it;
                    comes right after the state, so --set and the patterns
                    change that slot. Of a state that holds no slot B, B is a
                    copy of A

Finding programs (instead of rendering):
  --find QUERY      the programs the panel's browser lists for QUERY (words of
                    the name or category, any order, any case; "" for all),
                    one a line: the number --program takes, the name, the
                    category
  --category NAME   only that category (ACID ARP BASS BRASS FUZZ FX LEAD PAD
                    PLUCK) or USER, the user bank
  --favourites FILE only the programs starred in that favourites file (read,
                    never changed)

Notes:
  --midi FILE.mid   a Standard MIDI File (type 0 or 1; tracks merged, tempo map
                    honoured). Without it, a demo phrase: one held note when the
                    arpeggiator is on, so that its pattern plays; chords otherwise

Host transport (none without these):
  --bpm X           the host's tempo (20-999)
  --play            the host playing from position 0 (at 120 BPM without --bpm)
  --play-from BAR   the host playing from the start of bar BAR (4/4, from 1),
                    as a host starting playback in the middle of a song

Output:
  --rate HZ         sample rate (default 48000)
  --block N         samples per block (default 512)
  --seconds S       length (default: the MIDI or demo length plus the tail)
  --out FILE.wav    the WAV file (default morvek-render.wav), 24-bit PCM
  --float           32-bit float samples instead
  --arp-midi FILE.mid
                    instead of audio, the notes the arpeggiator plays (switched
                    on) as a MIDI file: 960 ticks per quarter note at the tempo
                    it runs at, accents at velocity 127, slides as overlaps;
                    as long as the MIDI or demo phrase, or --seconds
  --pattern-from-midi FILE.mid
                    instead of rendering, the patterns the panel's MIDI import
                    would write from the file into the pattern "ptn_select"
                    chooses and those after it, on "arp_rate"'s steps: a line
                    "X LENGTH ITEMS" for each, then "chain LETTERS" when there
                    are several; notes past pattern H are counted on stderr.
                    Not MIDI, or no notes: one line on stderr, exit 2
  --bench           render without writing and print the realtime factor and
                    mean block time (the thread's CPU time) and the worst
                    block's time (by the clock, waits included)
  --quiet           no progress bar and no summary (the --bench report stays)
  --help            this text

Pattern generator (prints instead of rendering):
  --generate "KEY=VALUE ..."
                    prints the pattern the generator writes: its 16 items
                    (the text --pattern takes) and "length N". Keys, each
                    optional (default in brackets):
                      scale    chromatic, major, minor, harmonic (minor),
                               dorian, phrygian, pentatonic (minor), blues
                               [minor]; notes are offsets from the held key
                      range    1: 0 to +12, 2: -12 to +12 semitones [1]
                      density  share of the length that is on, 0-1 [0.75]
                      accent   chance of an accent on a step on, 0-1 [0.25]
                      slide    chance of a slide on a step on, 0-1 [0.2]
                      length   1-16 [16]; later steps stay as they were
                      seed     0-4294967295 [1]
                      keep     rhythm (new notes) or notes (new rhythm), kept
                               from --pattern, which it then needs

Exit codes: 0 done, 1 the render or the writing failed, 2 a bad option or an
unreadable input, with one line on stderr saying which.
)";
}

} // namespace morvek::render
