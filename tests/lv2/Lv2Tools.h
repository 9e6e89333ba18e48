/*
 * Runs LV2 command-line tools through the shell and parses the N-Triples they print into a small
 * in-memory graph that tests can query. runShell collects a command's whole standard output and
 * exit code, and quoted makes a path safe to embed in that command. Graph::parse splits the text
 * with lines and reads three terms per line. objects and subjectsWith then look triples up by
 * subject and predicate, or by predicate and object. The prefix strings are joined with local
 * names to form full IRIs, which match parsed values because Term stores IRIs without their angle
 * brackets.
 */
#pragma once

// Running Debian's LV2 tools on the built bundle, and reading RDF the way they
// print it (N-Triples).

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace lv2test
{

inline const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
inline const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
inline const std::string units = "http://lv2plug.in/ns/extensions/units#";
inline const std::string patch = "http://lv2plug.in/ns/ext/patch#";

// For sh: the bundle's folder name has a space in it.
inline std::string quoted(const std::string& arg)
{
    // Wraps the argument in single quotes and turns each embedded quote into '\'' (close, escaped
    // quote, reopen), so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// exitCode stays -1 when the pipe can't be opened or the child did not exit normally, such as when
// a signal ended it.
struct Output
{
    int exitCode = -1;
    std::string text;
};

inline Output runShell(const std::string& command)
{
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    // Reads 4096-byte chunks until fread returns 0, so output of any length is kept whole.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.text.append(buffer, n);
    const int status = pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Splits on '\n' with no trailing empty entry: "a\nb\n" gives {"a","b"}, "a\n\nb" gives
// {"a","","b"}, and "" gives nothing.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    if (start < text.size())
        result.push_back(text.substr(start));
    return result;
}

// An IRI or blank node by its name; a literal by its lexical form.
struct Term
{
    // Blank nodes keep their "_:" prefix; IRIs lose their angle brackets; literals are unescaped
    // and lose any datatype or language tag.
    std::string value;
    bool literal = false;
};

// Triples indexed by subject, then predicate.
class Graph
{
public:
    // Reads N-Triples as sordi writes them; false on a line it cannot read.
    bool parse(const std::string& ntriples)
    {
        for (const auto& line : lines(ntriples))
        {
            if (line.empty())
                continue;
            // Reads only three terms, so the closing " ." of each line is never looked at.
            size_t at = 0;
            const auto subject = term(line, at);
            const auto predicate = term(line, at);
            const auto object = term(line, at);
            // Returns at the first bad line, and triples from earlier lines stay stored.
            if (!subject || !predicate || !object)
                return false;
            // The multimap keeps repeated predicates, so one subject can hold several objects for
            // one property.
            triples[subject->value].emplace(predicate->value, *object);
        }
        return true;
    }

    std::vector<Term> objects(const std::string& subject, const std::string& predicate) const
    {
        std::vector<Term> found;
        const auto s = triples.find(subject);
        if (s == triples.end())
            return found;
        // Equal keys in a multimap keep their insertion order, so objects come back in the order
        // the lines gave them.
        const auto range = s->second.equal_range(predicate);
        for (auto it = range.first; it != range.second; ++it)
            found.push_back(it->second);
        return found;
    }

    // Scans every subject and compares only the object's text, so an IRI and a literal with the
    // same text both match; a subject is listed once per matching triple.
    std::vector<std::string> subjectsWith(const std::string& predicate, const std::string& object) const
    {
        std::vector<std::string> found;
        for (const auto& [subject, properties] : triples)
        {
            const auto range = properties.equal_range(predicate);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second.value == object)
                    found.push_back(subject);
        }
        return found;
    }

private:
    static std::optional<Term> term(const std::string& line, size_t& at)
    {
        // Skips the single spaces that separate terms.
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size())
            return std::nullopt;
        Term t;
        if (line[at] == '<')
        {
            const auto end = line.find('>', at);
            if (end == std::string::npos)
                return std::nullopt;
            t.value = line.substr(at + 1, end - at - 1);
            at = end + 1;
        }
        else if (line.compare(at, 2, "_:") == 0)
        {
            const auto end = line.find(' ', at);
            t.value = line.substr(at, end - at);
            at = end;
        }
        else if (line[at] == '"')
        {
            t.literal = true;
            for (++at; at < line.size() && line[at] != '"'; ++at)
            {
                if (line[at] != '\\')
                    t.value += line[at];
                else if (line[++at] == 'u' && at + 4 < line.size())
                {
                    t.value += utf8(std::stoul(line.substr(at + 1, 4), nullptr, 16));
                    at += 4;
                }
                else
                    t.value += line[at];
            }
            if (at >= line.size())
                return std::nullopt;
            // A datatype or language tag says nothing the checks need.
            at = line.find(' ', at);
        }
        else
            return std::nullopt;
        return t;
    }

    // sordi writes N-Triples in ASCII: a character beyond it as \uXXXX.
    static std::string utf8(unsigned long c)
    {
        // Four hex digits give at most 0xFFFF, so up to three UTF-8 bytes are enough; for example,
        // 0xE9 becomes C3 A9.
        if (c < 0x80)
            return std::string(1, (char)c);
        if (c < 0x800)
            return {(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
        return {(char)(0xE0 | (c >> 12)), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
    }

    std::map<std::string, std::multimap<std::string, Term>> triples;
};

} // namespace lv2test
