// The line format of the session scripts that the Excel host and the
// simulator read: one statement per line, words separated by blanks, "..."
// groups blanks into one word (with the escapes \n \r \t \" \\), and "#"
// outside quotes starts a comment.
#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vx::session {

inline std::vector<std::string> ScriptWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                char next = line[i];
                if (next == '\\' && i + 1 < line.size()) {
                    switch (line[++i]) {
                    case 'n': next = '\n'; break;
                    case 'r': next = '\r'; break;
                    case 't': next = '\t'; break;
                    default: next = line[i]; break;
                    }
                }
                word += next;
            }
            if (i >= line.size()) throw std::invalid_argument("a quote is not closed");
            continue;
        }
        if (c == '#' && !inWord) break;
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

// One statement and where it stands.
struct ScriptLine {
    int number = 0;
    std::string text;  // the line as written, without comment and blanks around
    std::vector<std::string> words;
};

// Reads a script file; raises std::runtime_error naming the file and line.
inline std::vector<ScriptLine> ReadScript(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<ScriptLine> lines;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        try {
            std::vector<std::string> words = ScriptWords(line);
            if (words.empty()) continue;
            std::string text = line.substr(0, line.find(" #"));
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
            lines.push_back({number, std::move(text), std::move(words)});
        } catch (const std::exception& error) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + error.what());
        }
    }
    return lines;
}

// The folder of a file path ("dir\file" or "dir/file" gives "dir"); "." when
// it has none.
inline std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? "." : path.substr(0, cut);
}

// A path named in a script, taken relative to the script's folder unless it
// is absolute.
inline std::string PathBeside(const std::string& scriptPath, const std::string& path) {
    const bool absolute = (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
                          (path.size() > 1 && path[1] == ':');
    if (absolute) return path;
    return FolderOf(scriptPath) + "\\" + path;
}

}  // namespace vx::session
