// What every file written in the line formats parses to, against what it
// parsed to when the file was written (tests/formats/parsed/): a format may
// grow, but a file that reads today reads the same tomorrow. A block is
// pinned as the node tree it builds, a workbook, session or simulator script
// as the words of each statement.
//
// After a deliberate change of an example, VX_WRITE_PARSED=1 writes its
// parse anew (then read the diff of tests/formats/parsed/ before committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/script_words.h"
#include "simnode/block.h"

namespace {

namespace fs = std::filesystem;

// The folders whose files are pinned, relative to the checkout.
const char* const kFolders[] = {"examples/blocks", "examples/workbooks", "examples/sessions", "tests/session/data"};
const char* const kFormats[] = {".blk", ".wbk", ".session", ".sim"};

fs::path SourcePath(const std::string& relative) { return fs::path(VX_SOURCE_DIR) / relative; }

// Text as one printable line: escapes for the blanks and bytes a diff would hide.
std::string Shown(std::string_view text) {
    std::string shown = "\"";
    for (unsigned char c : text) {
        char escape[8];
        switch (c) {
        case '"': shown += "\\\""; break;
        case '\\': shown += "\\\\"; break;
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        case '\t': shown += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                std::snprintf(escape, sizeof escape, "\\x%02X", c);
                shown += escape;
            } else {
                shown += static_cast<char>(c);
            }
        }
    }
    return shown + "\"";
}

std::string ValueText(const vx::Variant& value) {
    char number[64];
    switch (value.Type()) {
    case VT_EMPTY: return "@empty";
    case VT_NULL: return "@null";
    case VT_I4: return std::to_string(V_I4(&value.Raw()));
    case VT_R8: std::snprintf(number, sizeof number, "@r8:%.17g", V_R8(&value.Raw())); return number;
    case VT_BSTR: return Shown(value.TextOrEmpty());
    case VT_DISPATCH: return "(node)";
    default: return "(VARTYPE " + std::to_string(value.Type()) + ")";
    }
}

// One node a line, its children indented below it, with the value, the
// attributes and how its list answers.
void DumpNode(const simnode::CSimNode& node, int depth, std::string& out) {
    out += std::string(2 * depth, ' ') + Shown(node.Name()) + " = " + ValueText(node.Value());
    for (long attribute = 0; attribute < 32; ++attribute) {
        if (const vx::Variant* value = node.Attribute(attribute)) {
            out += " @" + std::to_string(attribute) + "=" + ValueText(*value);
        }
    }
    const simnode::CSimNodeList& children = node.Children();
    char absent[48];
    std::snprintf(absent, sizeof absent, "absent %s 0x%08lX",
                  children.AbsentItemMode() == simnode::AbsentItem::NullNode ? "null" : "fail",
                  static_cast<unsigned long>(children.AbsentItemFailure()));
    out += std::string(" [") + absent + (children.ItemLookupIgnoresCase() ? ", items nocase" : "") +
           (children.LabelSearchIgnoresCase() ? ", labels nocase" : "") + "]\n";
    for (size_t i = 0; i < children.Size(); ++i) DumpNode(*children.At(i), depth + 1, out);
}

std::string DumpBlock(const fs::path& path) {
    const simnode::Block block = simnode::Block::Load(path.string());
    std::string out;
    if (block.Top()) {
        DumpNode(*block.Top(), 0, out);
    } else {
        out += "no top node\n";
        DumpNode(block.Main(), 0, out);
    }
    out += "main node " + Shown(block.Main().Name()) + "\n";
    if (const simnode::CSimNode* offered = block.Offered()) {
        out += "offered types:\n";
        DumpNode(*offered, 1, out);
    }
    return out;
}

// Each statement: its line number, its text as the transcripts echo it, and
// its words.
std::string DumpScript(const fs::path& path) {
    std::string out;
    for (const vx::session::ScriptLine& line : vx::session::ReadScript(path.string())) {
        out += std::to_string(line.number) + ": " + Shown(line.text) + " ->";
        for (const std::string& word : line.words) out += " " + Shown(word);
        out += "\n";
    }
    return out;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(ParsedFiles, EveryFileParsesAsItDidWhenItWasWritten) {
    const bool write = std::getenv("VX_WRITE_PARSED") != nullptr;
    size_t files = 0;
    for (const char* folder : kFolders) {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(SourcePath(folder))) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            const std::string extension = path.extension().string();
            if (std::find(std::begin(kFormats), std::end(kFormats), extension) == std::end(kFormats)) continue;
            ++files;
            const std::string name = std::string(folder) + "/" + path.filename().string();
            SCOPED_TRACE(name);
            std::string parsed;
            try {
                parsed = extension == ".blk" ? DumpBlock(path) : DumpScript(path);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "does not parse: " << error.what();
                continue;
            }
            const fs::path pinned = SourcePath("tests/formats/parsed/" + name + ".txt");
            if (write) {
                fs::create_directories(pinned.parent_path());
                std::ofstream(pinned, std::ios::binary) << parsed;
                continue;
            }
            ASSERT_TRUE(fs::exists(pinned)) << "no pinned parse; this file parses to:\n" << parsed;
            EXPECT_EQ(parsed, ReadAll(pinned));
        }
    }
    EXPECT_GE(files, 20u);
}

}  // namespace
