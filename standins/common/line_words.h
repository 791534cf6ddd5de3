// The line format that the stand-ins' text files share: Calculator blocks
// (.blk), workbooks (.wbk), the Excel host's sessions (.session) and the
// simulator's scripts (.sim); docs/formats.md describes them.
//
// A file is read line by line; a line is one statement of blank-separated
// words (blanks are spaces, tabs and a carriage return, so CRLF files read as
// LF ones). A quote starts a quoted part, anywhere in a word, that runs to
// the next quote not escaped by a backslash: it keeps blanks and "#" in the
// word. "#" at the start of a word outside quotes starts a comment that runs
// to the end of the line.
//
// What a word stands for is the format's business. The scripts and the
// workbooks take its text (Words): the quotes go, and in a quoted part
// \n \r \t are a line feed, a carriage return and a tab, while a backslash
// before any other character keeps that character (\" and \\ among them).
// The block format reads the words as written (RawWords) and makes text of
// a value that begins with a quote (QuotedText).
#pragma once

#include <cstddef>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vx::lines {

// A line that cannot be read as words, or a quoted value that is no text.
struct LineError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

inline bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

// The character that a backslash and c stand for in a quoted part; empty for
// a c that makes no escape.
inline std::optional<char> Escaped(char c) noexcept {
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '"':
    case '\\': return c;
    default: return std::nullopt;
    }
}

// A line split into words.
struct SplitLine {
    std::vector<std::string> raw;  // each word as written, its quoted parts with quotes and escapes
    std::string_view statement;    // the line without its comment and the blanks around
};

// Raises LineError when a quote is not closed.
inline SplitLine Split(std::string_view line) {
    SplitLine split;
    std::string word;
    bool inWord = false, quoted = false;
    size_t end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            word += c;
            if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '#' && !inWord) {
            end = i;
            break;
        }
        if (IsBlank(c)) {
            if (inWord) split.raw.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        word += c;
        if (c == '"') quoted = true;
    }
    if (quoted) throw LineError("a quote is not closed");
    if (inWord) split.raw.push_back(std::move(word));
    size_t begin = 0;
    while (begin < end && IsBlank(line[begin])) ++begin;
    while (end > begin && IsBlank(line[end - 1])) --end;
    split.statement = line.substr(begin, end - begin);
    return split;
}

inline std::vector<std::string> RawWords(std::string_view line) { return Split(line).raw; }

// The text of a word as written (one of Split's): its quoted parts without
// their quotes, their escapes resolved.
inline std::string TextOf(std::string_view raw) {
    std::string text;
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted && c == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            text += Escaped(next).value_or(next);
        } else {
            text += c;
        }
    }
    return text;
}

// The words of a line as the scripts and workbooks read them.
inline std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words = RawWords(line);
    for (std::string& word : words) word = TextOf(word);
    return words;
}

// The text of a block's value that begins with a quote: what stands between
// its first and its last character, which must be a quote too, with the
// escapes \n \r \t \" \\ and no other.
inline std::string QuotedText(std::string_view raw) {
    if (raw.size() < 2 || raw.back() != '"') throw LineError("bad quoted text " + std::string(raw));
    std::string text;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            const std::optional<char> escaped = Escaped(raw[++i]);
            if (!escaped) throw LineError(std::string("unknown escape \\") + raw[i]);
            c = *escaped;
        }
        text += c;
    }
    return text;
}

// Text as one quoted word, which every format reads back as that text.
inline std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\r': quoted += "\\r"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

// Text as one word: as it stands when it reads back as itself, else quoted.
inline std::string Word(std::string_view text) {
    bool bare = !text.empty() && text.front() != '#';
    for (const char c : text) bare = bare && !IsBlank(c) && c != '\n' && c != '"';
    return bare ? std::string(text) : Quote(text);
}

// ---- files ------------------------------------------------------------------------

// A file's whole content; raises std::runtime_error when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Calls visit(number, line) for each line of text (split at line feeds,
// numbered from 1; a last line feed ends the last line).
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    for (int number = 1; !text.empty(); ++number) {
        const size_t end = text.find('\n');
        visit(number, text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

// ---- statements ---------------------------------------------------------------------

inline constexpr size_t kAnyCount = std::numeric_limits<size_t>::max();

// One kind of statement of a format: the words it begins with ("hand over"),
// how many words may follow them, and what the reader does with it.
template <class Action>
struct Verb {
    std::string_view keywords;  // one or more, separated by one space
    size_t fewest = 0;          // words after the keywords, at least
    size_t most = 0;            // and at the most (kAnyCount: any number)
    Action action;
};

template <class Action>
struct Statement {
    const Verb<Action>* verb = nullptr;  // null: the words make no statement of the table
    std::span<const std::string> arguments;  // the words after the keywords
    explicit operator bool() const noexcept { return verb != nullptr; }
};

// The statement that the words make: the verb whose keywords they begin with
// and whose count of words after the keywords fits, the one with the most
// keywords when several do. Keywords compare exactly.
template <class Action, size_t N>
Statement<Action> FindStatement(const Verb<Action> (&verbs)[N], std::span<const std::string> words) {
    Statement<Action> found;
    size_t foundKeywords = 0;
    for (const Verb<Action>& verb : verbs) {
        size_t count = 0;
        bool matches = true;
        for (std::string_view rest = verb.keywords; matches && !rest.empty(); ++count) {
            const size_t blank = rest.find(' ');
            const std::string_view keyword = rest.substr(0, blank);
            matches = count < words.size() && words[count] == keyword;
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
        if (!matches) continue;
        const size_t arguments = words.size() - count;
        if (arguments < verb.fewest || arguments > verb.most || (found && count <= foundKeywords)) continue;
        found.verb = &verb;
        found.arguments = words.subspan(count);
        foundKeywords = count;
    }
    return found;
}

}  // namespace vx::lines
