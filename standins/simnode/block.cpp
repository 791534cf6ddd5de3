#include "block.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "common/line_words.h"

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

namespace lines = vx::lines;
using Arguments = std::span<const std::string>;

void Expect(bool condition, const char* message) {
    if (!condition) throw lines::LineError(message);
}

bool IsWholeNumber(std::string_view word) {
    if (!word.empty() && word.front() == '-') word.remove_prefix(1);
    if (word.empty()) return false;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A value as written: quoted text, a whole number, @empty, @null, @r8:NUMBER,
// or any other word as text.
vx::Variant ValueOf(std::string_view raw) {
    if (!raw.empty() && raw.front() == '"') return Block::Text(lines::QuotedText(raw));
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
        if (number.empty() || *end) throw lines::LineError("bad number " + number);
        vx::Variant value;
        V_VT(value.Put()) = VT_R8;
        V_R8(&value.Raw()) = parsed;
        return value;
    }
    if (raw.starts_with("@")) throw lines::LineError("unknown value " + std::string(raw));
    if (IsWholeNumber(raw)) {
        const std::string number(raw);
        errno = 0;
        const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
        if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
            throw lines::LineError("out of range " + number);
        }
        return vx::Variant::I4(static_cast<std::int32_t>(parsed));
    }
    return Block::Text(raw);
}

HRESULT HresultOf(const std::string& word) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(word.c_str(), &end, 0);
    if (word.empty() || *end || errno == ERANGE || parsed > 0xFFFFFFFFull) {
        throw lines::LineError("bad HRESULT " + word);
    }
    return static_cast<HRESULT>(static_cast<std::uint32_t>(parsed));
}

// block NAME
void ParseBlock(Block& block, Arguments a) { block.Main().Rename(a[0]); }

// top NAME | top none
void ParseTop(Block& block, Arguments a) {
    if (a[0] == "none") {
        block.NoTop();
        return;
    }
    Expect(block.Top() != nullptr, "top after top none");
    block.Top()->Rename(a[0]);
}

// var NAME TYPE [KEY=VALUE | +KEY=VALUE]...
void ParseVar(Block& block, Arguments a) {
    block.Var(a[0], ValueOf(a[1]));
    for (std::string_view field : a.subspan(2)) {
        const bool marked = field.starts_with('+');
        if (marked) field.remove_prefix(1);
        const size_t equals = field.find('=');
        Expect(equals != std::string_view::npos && equals > 0, "a field is KEY=VALUE");
        std::optional<vx::Variant> mark;
        if (marked) mark = vx::Variant::I4(1);
        block.Field(field.substr(0, equals), a[0], ValueOf(field.substr(equals + 1)), std::move(mark));
    }
}

// read NAME... | write NAME... | scale NAME...
void ParseRead(Block& block, Arguments a) {
    for (const std::string& name : a) block.Read(name);
}
void ParseWrite(Block& block, Arguments a) {
    for (const std::string& name : a) block.Write(name);
}
void ParseScale(Block& block, Arguments a) {
    for (const std::string& name : a) block.Scale(name);
}

// handle VALUE
void ParseHandle(Block& block, Arguments a) { block.Handle(ValueOf(a[0])); }

// field INPUT VAR VALUE [ATTR7]
void ParseField(Block& block, Arguments a) {
    std::optional<vx::Variant> mark;
    if (a.size() == 4) mark = ValueOf(a[3]);
    block.Field(a[0], a[1], ValueOf(a[2]), std::move(mark));
}

// offered text VALUE | offered list VALUE... | offered node
void ParseOffered(Block& block, Arguments a) {
    if (a[0] == "text") {
        Expect(a.size() == 2, "offered text takes one value");
        const vx::Variant value = ValueOf(a[1]);
        Expect(value.Type() == VT_BSTR, "offered text takes a text");
        block.OfferedText(value.TextOrEmpty());
    } else if (a[0] == "list") {
        std::vector<vx::Variant> values;
        for (const std::string& raw : a.subspan(1)) values.push_back(ValueOf(raw));
        block.OfferedList(values);
    } else if (a[0] == "node") {
        Expect(a.size() == 1, "offered node takes nothing more");
        block.OfferedNode();
    } else {
        throw lines::LineError("offered needs text, list or node");
    }
}

// omit INPUT
void ParseOmit(Block& block, Arguments a) { block.Omit(a[0]); }

// absent null | absent fail [HRESULT]
void ParseAbsent(Block& block, Arguments a) {
    if (a[0] == "null" && a.size() == 1) {
        block.AbsentItems(AbsentItem::NullNode);
    } else if (a[0] == "fail") {
        block.AbsentItems(AbsentItem::Failure, a.size() == 2 ? HresultOf(a[1]) : E_INVALIDARG);
    } else {
        throw lines::LineError("absent takes null or fail [HRESULT]");
    }
}

// lookups nocase | lookups exact
void ParseLookups(Block& block, Arguments a) {
    Expect(a[0] == "nocase" || a[0] == "exact", "lookups takes nocase or exact");
    block.NameLookupsIgnoreCase(a[0] == "nocase");
}

// Each statement, and what is wrong when its words are too few or too many.
struct Parser {
    void (*parse)(Block&, Arguments);
    const char* usage;
};

constexpr lines::Verb<Parser> kStatements[] = {
    {"block", 1, 1, {ParseBlock, "block takes one name"}},
    {"top", 1, 1, {ParseTop, "top takes one name or none"}},
    {"var", 2, lines::kAnyCount, {ParseVar, "var needs a name and a type"}},
    {"read", 1, lines::kAnyCount, {ParseRead, "a name is missing"}},
    {"write", 1, lines::kAnyCount, {ParseWrite, "a name is missing"}},
    {"scale", 1, lines::kAnyCount, {ParseScale, "a name is missing"}},
    {"handle", 1, 1, {ParseHandle, "handle takes one value"}},
    {"field", 3, 4, {ParseField, "field takes INPUT VAR VALUE [ATTR7]"}},
    {"offered", 1, lines::kAnyCount, {ParseOffered, "offered needs text, list or node"}},
    {"omit", 1, 1, {ParseOmit, "omit takes one input"}},
    {"absent", 1, 2, {ParseAbsent, "absent takes null or fail [HRESULT]"}},
    {"lookups", 1, 1, {ParseLookups, "lookups takes nocase or exact"}},
};

void ParseStatement(Block& block, const std::vector<std::string>& words) {
    if (const auto statement = lines::FindStatement(kStatements, words)) {
        statement.verb->action.parse(block, statement.arguments);
        return;
    }
    for (const auto& verb : kStatements) {
        if (verb.keywords == words[0]) throw lines::LineError(verb.action.usage);
    }
    throw lines::LineError("unknown statement " + words[0]);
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
    lines::ForEachLine(text, [&](int number, std::string_view line) {
        try {
            const std::vector<std::string> words = lines::RawWords(line);
            if (!words.empty()) ParseStatement(block, words);
        } catch (const std::exception& error) {
            throw std::invalid_argument("line " + std::to_string(number) + ": " + error.what());
        }
    });
    return block;
}

Block Block::Load(const std::string& path) {
    const std::string content = lines::ReadFile(path);
    try {
        return Parse(content);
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
