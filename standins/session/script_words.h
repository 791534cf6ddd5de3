// The scripts of a two-process session as the Excel host and the simulator
// read them (and the host's workbooks, which share their reading): one
// statement per line, in the line format of common/line_words.h, each word
// taken as its text. docs/formats.md describes the statements.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "common/line_words.h"

namespace vx::session {

// One statement and where it stands.
struct ScriptLine {
    int number = 0;
    std::string text;  // the line as written, without comment and blanks around
    std::vector<std::string> words;
};

// Reads a script file; raises std::runtime_error naming the file and line.
inline std::vector<ScriptLine> ReadScript(const std::string& path) {
    const std::string content = lines::ReadFile(path);
    std::vector<ScriptLine> statements;
    lines::ForEachLine(content, [&](int number, std::string_view line) {
        try {
            const lines::SplitLine split = lines::Split(line);
            if (split.raw.empty()) return;
            ScriptLine statement{number, std::string(split.statement), {}};
            for (const std::string& raw : split.raw) statement.words.push_back(lines::TextOf(raw));
            statements.push_back(std::move(statement));
        } catch (const std::exception& error) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + error.what());
        }
    });
    return statements;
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
