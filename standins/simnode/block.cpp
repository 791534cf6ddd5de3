#include "block.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace simnode {
namespace {

constexpr long kOfferedTypesAttribute = 5;
constexpr long kListMarkAttribute = 7;

constexpr const char* kSkeletonInputs[] = {
    "FVN_VARTYPE", "READ_VAR",    "WRITE_VAR",    "SCALE",        "HANDLE",      "FVN_BLOCK",
    "FVN_STREAM",  "FVN_SUBS",    "FVN_COMPONEN", "FVN_PARAMNO",  "FVN_ATTRIB",  "FVN_VARIABLE",
    "FVN_SENTENCE", "FVN_ID1",    "FVN_ID2",      "FVN_ID3",      "FVN_ELEM",    "FVN_PROPSET",
    "FVN_PHYS_QTY", "FVN_UOM",    "FVN_INIT_VAL",
};

void ApplyAbsent(CSimNode& node, AbsentItem how, HRESULT failure) {
    CSimNodeList& children = node.Children();
    children.SetAbsentItem(how, failure);
    for (size_t i = 0; i < children.Size(); ++i) ApplyAbsent(*children.At(i), how, failure);
}

void ApplyLookups(CSimNode& node, bool ignoreCase) {
    CSimNodeList& children = node.Children();
    children.SetItemLookupIgnoresCase(ignoreCase);
    children.SetLabelSearchIgnoresCase(ignoreCase);
    for (size_t i = 0; i < children.Size(); ++i) ApplyLookups(*children.At(i), ignoreCase);
}

// ---- text format ------------------------------------------------------------------

struct SyntaxError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Splits a line into raw words: quotes group blanks and keep their escapes;
// "#" outside quotes ends the line.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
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
        if (c == '#' && !inWord) break;
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        word += c;
        if (c == '"') quoted = true;
    }
    if (quoted) throw SyntaxError("unterminated quote");
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string Unquoted(std::string_view raw) {
    if (raw.size() < 2 || raw.back() != '"') throw SyntaxError("bad quoted text " + std::string(raw));
    std::string text;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            c = raw[++i];
            switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case '"':
            case '\\': break;
            default: throw SyntaxError(std::string("unknown escape \\") + c);
            }
        }
        text += c;
    }
    return text;
}

bool IsWholeNumber(std::string_view word) {
    if (!word.empty() && word.front() == '-') word.remove_prefix(1);
    if (word.empty()) return false;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

vx::Variant ValueOf(std::string_view raw) {
    if (!raw.empty() && raw.front() == '"') return Block::Text(Unquoted(raw));
    if (raw == "@empty") return vx::Variant();
    if (raw == "@null") {
        vx::Variant value;
        V_VT(value.Put()) = VT_NULL;
        return value;
    }
    if (raw.starts_with("@r8:")) {
        const std::string number(raw.substr(4));
        char* end = nullptr;
        const double parsed = std::strtod(number.c_str(), &end);
        if (number.empty() || *end) throw SyntaxError("bad number " + number);
        vx::Variant value;
        V_VT(value.Put()) = VT_R8;
        V_R8(&value.Raw()) = parsed;
        return value;
    }
    if (raw.starts_with("@")) throw SyntaxError("unknown value " + std::string(raw));
    if (IsWholeNumber(raw)) {
        const std::string number(raw);
        errno = 0;
        const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
        if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) throw SyntaxError("out of range " + number);
        return vx::Variant::I4(static_cast<std::int32_t>(parsed));
    }
    return Block::Text(raw);
}

HRESULT HresultOf(const std::string& word) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(word.c_str(), &end, 0);
    if (word.empty() || *end || errno == ERANGE || parsed > 0xFFFFFFFFull) throw SyntaxError("bad HRESULT " + word);
    return static_cast<HRESULT>(static_cast<std::uint32_t>(parsed));
}

void Expect(bool condition, const char* message) {
    if (!condition) throw SyntaxError(message);
}

// var NAME TYPE [KEY=VALUE | +KEY=VALUE]...
void ParseVar(Block& block, const std::vector<std::string>& words) {
    Expect(words.size() >= 3, "var needs a name and a type");
    block.Var(words[1], ValueOf(words[2]));
    for (size_t i = 3; i < words.size(); ++i) {
        std::string_view field = words[i];
        const bool marked = field.starts_with('+');
        if (marked) field.remove_prefix(1);
        const size_t equals = field.find('=');
        Expect(equals != std::string_view::npos && equals > 0, "a field is KEY=VALUE");
        std::optional<vx::Variant> mark;
        if (marked) mark = vx::Variant::I4(1);
        block.Field(field.substr(0, equals), words[1], ValueOf(field.substr(equals + 1)), std::move(mark));
    }
}

void ParseOffered(Block& block, const std::vector<std::string>& words) {
    Expect(words.size() >= 2, "offered needs text, list or node");
    if (words[1] == "text") {
        Expect(words.size() == 3, "offered text takes one value");
        const vx::Variant value = ValueOf(words[2]);
        Expect(value.Type() == VT_BSTR, "offered text takes a text");
        block.OfferedText(value.TextOrEmpty());
    } else if (words[1] == "list") {
        std::vector<vx::Variant> values;
        for (size_t i = 2; i < words.size(); ++i) values.push_back(ValueOf(words[i]));
        block.OfferedList(values);
    } else if (words[1] == "node") {
        Expect(words.size() == 2, "offered node takes nothing more");
        block.OfferedNode();
    } else {
        throw SyntaxError("offered needs text, list or node");
    }
}

void ParseAbsent(Block& block, const std::vector<std::string>& words) {
    Expect(words.size() >= 2 && words.size() <= 3, "absent takes null or fail [HRESULT]");
    if (words[1] == "null" && words.size() == 2) {
        block.AbsentItems(AbsentItem::NullNode);
    } else if (words[1] == "fail") {
        block.AbsentItems(AbsentItem::Failure, words.size() == 3 ? HresultOf(words[2]) : E_INVALIDARG);
    } else {
        throw SyntaxError("absent takes null or fail [HRESULT]");
    }
}

void ForEachAfterFirst(const std::vector<std::string>& words, const std::function<void(const std::string&)>& add) {
    Expect(words.size() >= 2, "a name is missing");
    for (size_t i = 1; i < words.size(); ++i) add(words[i]);
}

void ParseStatement(Block& block, const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    if (verb == "block") {
        Expect(words.size() == 2, "block takes one name");
        block.Main().Rename(words[1]);
    } else if (verb == "top") {
        Expect(words.size() == 2, "top takes one name or none");
        if (words[1] == "none") {
            block.NoTop();
        } else {
            Expect(block.Top() != nullptr, "top after top none");
            block.Top()->Rename(words[1]);
        }
    } else if (verb == "var") {
        ParseVar(block, words);
    } else if (verb == "read") {
        ForEachAfterFirst(words, [&](const std::string& name) { block.Read(name); });
    } else if (verb == "write") {
        ForEachAfterFirst(words, [&](const std::string& name) { block.Write(name); });
    } else if (verb == "scale") {
        ForEachAfterFirst(words, [&](const std::string& name) { block.Scale(name); });
    } else if (verb == "handle") {
        Expect(words.size() == 2, "handle takes one value");
        block.Handle(ValueOf(words[1]));
    } else if (verb == "field") {
        Expect(words.size() == 4 || words.size() == 5, "field takes INPUT VAR VALUE [ATTR7]");
        std::optional<vx::Variant> mark;
        if (words.size() == 5) mark = ValueOf(words[4]);
        block.Field(words[1], words[2], ValueOf(words[3]), std::move(mark));
    } else if (verb == "offered") {
        ParseOffered(block, words);
    } else if (verb == "omit") {
        Expect(words.size() == 2, "omit takes one input");
        block.Omit(words[1]);
    } else if (verb == "absent") {
        ParseAbsent(block, words);
    } else if (verb == "lookups") {
        Expect(words.size() == 2 && (words[1] == "nocase" || words[1] == "exact"), "lookups takes nocase or exact");
        block.NameLookupsIgnoreCase(words[1] == "nocase");
    } else {
        throw SyntaxError("unknown statement " + verb);
    }
}

}  // namespace

// ---- Block ----------------------------------------------------------------------------

Block::Block(std::string mainName) : m_pTop(CSimNode::Create("Simulation")) {
    CSimNode& main = m_pTop->Add("Blocks").Add(std::move(mainName));
    m_pMain = vx::ComPtr<CSimNode>(&main);
    CSimNode& input = main.Add("Input");
    for (const char* name : kSkeletonInputs) input.Add(name);
    input.Child("HANDLE")->SetValue(vx::Variant::I4(0));
}

Block Block::Parse(std::string_view text) {
    Block block;
    size_t lineNumber = 0;
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        try {
            const std::vector<std::string> words = Words(line);
            if (!words.empty()) ParseStatement(block, words);
        } catch (const std::exception& error) {
            throw std::invalid_argument("line " + std::to_string(lineNumber) + ": " + error.what());
        }
    }
    return block;
}

Block Block::Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << file.rdbuf();
    try {
        return Parse(content.str());
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(path + ": " + error.what());
    }
}

CSimNode& Block::Input() const {
    CSimNode* input = m_pMain->Child("Input");
    if (!input) throw std::out_of_range("the block has no Input");
    return *input;
}

CSimNode& Block::InputNode(std::string_view name) const {
    CSimNode* node = Input().Child(name);
    if (!node) throw std::out_of_range("the block has no input " + std::string(name));
    return *node;
}

CSimNode* Block::Offered() const {
    CSimNode* varType = Input().Child("FVN_VARTYPE");
    const vx::Variant* attribute = varType ? varType->Attribute(kOfferedTypesAttribute) : nullptr;
    if (!attribute || !m_pOffered || attribute->Type() != VT_DISPATCH) return nullptr;
    const bool stillOffered = V_DISPATCH(&attribute->Raw()) == static_cast<IDispatch*>(m_pOffered.Get());
    return stillOffered ? m_pOffered.Get() : nullptr;
}

CSimNode& Block::AddElement(std::string_view input, std::string name, vx::Variant value) {
    CSimNode* node = Input().Child(input);
    if (!node) node = &Input().Add(std::string(input));
    return node->Add(std::move(name), std::move(value));
}

Block& Block::Var(std::string name, vx::Variant type) {
    AddElement("FVN_VARTYPE", std::move(name), std::move(type));
    return *this;
}

Block& Block::Read(std::string name) {
    const size_t position = InputNode("READ_VAR").Children().Size() + 1;
    AddElement("READ_VAR", std::to_string(position), Text(name));
    return *this;
}

Block& Block::Write(std::string name) {
    const size_t position = InputNode("WRITE_VAR").Children().Size() + 1;
    AddElement("WRITE_VAR", std::to_string(position), Text(name));
    return *this;
}

Block& Block::Scale(std::string name, vx::Variant value) {
    AddElement("SCALE", std::move(name), std::move(value));
    return *this;
}

Block& Block::Handle(vx::Variant value) {
    InputNode("HANDLE").SetValue(std::move(value));
    return *this;
}

Block& Block::Field(std::string_view input, std::string var, vx::Variant value, std::optional<vx::Variant> mark) {
    CSimNode& element = AddElement(input, std::move(var), std::move(value));
    if (mark) element.SetAttribute(kListMarkAttribute, std::move(*mark));
    return *this;
}

Block& Block::OfferedNode() {
    if (Offered()) return *this;
    CSimNode& varType = InputNode("FVN_VARTYPE");
    m_pOffered = CSimNode::Create("OfferedTypes");
    Adopt(*m_pOffered.Get());
    varType.SetAttribute(kOfferedTypesAttribute, vx::Variant::Dispatch(m_pOffered.Get()));
    return *this;
}

Block& Block::OfferedText(std::string_view text) {
    OfferedNode();
    Offered()->SetValue(Text(text));
    return *this;
}

Block& Block::OfferedList(const std::vector<vx::Variant>& values) {
    OfferedNode();
    CSimNode& offered = *Offered();
    for (const vx::Variant& value : values) {
        offered.Add("T" + std::to_string(offered.Children().Size() + 1), value);
    }
    return *this;
}

Block& Block::Omit(std::string_view input) {
    if (!Input().Remove(input)) throw std::out_of_range("the block has no input " + std::string(input));
    return *this;
}

Block& Block::NoTop() {
    m_pTop.Reset();
    return *this;
}

Block& Block::AbsentItems(AbsentItem how, HRESULT failure) {
    m_absent = std::make_pair(how, failure);
    if (m_pTop) Adopt(*m_pTop.Get());
    Adopt(*m_pMain.Get());
    if (CSimNode* offered = Offered()) Adopt(*offered);
    return *this;
}

Block& Block::NameLookupsIgnoreCase(bool ignore) {
    m_lookupsIgnoreCase = ignore;
    if (m_pTop) Adopt(*m_pTop.Get());
    Adopt(*m_pMain.Get());
    if (CSimNode* offered = Offered()) Adopt(*offered);
    return *this;
}

void Block::Adopt(CSimNode& node) const {
    if (m_absent) ApplyAbsent(node, m_absent->first, m_absent->second);
    if (m_lookupsIgnoreCase) ApplyLookups(node, *m_lookupsIgnoreCase);
}

}  // namespace simnode
