// The simulator in its own process: it loads a Calculator block, serves the
// block's nodes to Excel's add-in through the node type library, and runs a
// script of the requests the real simulator makes, counting every node call
// it serves.
//
//   simulator.exe /script:FILE [/host:PID] [/late-bound] [/exit-at:N | /exit-during:N]
//
// The simulator calls the add-in's object through IMMConnectExcel, by vtable,
// when that interface crosses the process boundary; /late-bound makes it call
// by name through IDispatch instead, as an automation client without the
// type library does.
//
// The script (docs/formats.md lists its statements) loads a block and names
// its workbook ("block FILE", "workbook FILE", paths relative to the
// script's folder), then runs steps: requests to the add-in ("hand over",
// "update NAME CELL", ...), changes of the block, and pauses.
//
// A request may end with "expect HRESULT" (default S_OK); another answer is a
// failure. /exit-at:N ends the process abruptly before step N, without
// releasing anything; /exit-during:N ends it while the request of step N is
// in progress, at the first call that the add-in makes back into the
// simulator (or, when none comes, once the request has returned). The exit
// code is 0 when every step went as expected, 3 after an abrupt end.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/executable_folder.h"
#include "common/line_words.h"
#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"
#include "session/host_link.h"
#include "session/script_words.h"
#include "session/session_link.h"
#include "simnode/block.h"
#include "simulator/addin_link.h"
#include "simulator/excel_client.h"
#include "simulator/exit_filter.h"

namespace vx::simulator {
namespace {

constexpr DWORD kConnectTimeoutMs = 20000;
constexpr DWORD kIdleTimeoutMs = 30000;
constexpr DWORD kPauseTimeoutMs = 120000;
using session::kAbruptExitCode;

// The interface a failed call went to, for the failure line.
std::string InterfaceName(const IID& iid) {
    struct Known {
        const IID& iid;
        const char* name;
    };
    static const Known kKnown[] = {
        {IID_ExcelApplication, "_Application"}, {IID_ExcelWorkbooks, "Workbooks"},
        {IID_ExcelWorkbook, "_Workbook"},       {IID_ExcelSheets, "Sheets"},
        {IID_ExcelWorksheet, "_Worksheet"},     {IID_OfficeCOMAddIns, "COMAddIns"},
        {IID_OfficeCOMAddIn, "COMAddIn"},       {__uuidof(IMMConnectExcel), "IMMConnectExcel"},
    };
    for (const Known& known : kKnown) {
        if (IsEqualIID(known.iid, iid)) return std::string(" (") + known.name + ")";
    }
    return {};
}

void Say(const std::string& line) {
    std::printf("  sim: %s\n", line.c_str());
    std::fflush(stdout);
}

struct Options {
    std::string script;
    DWORD hostProcessId = 0;
    int exitAt = 0;
    int exitDuring = 0;
    bool lateBound = false;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        auto value = [&](const wchar_t* prefix) -> const wchar_t* {
            const size_t length = std::wcslen(prefix);
            return argument.compare(0, length, prefix) == 0 ? argument.c_str() + length : nullptr;
        };
        if (const wchar_t* v = value(L"/script:")) {
            options.script = ToAnsi(std::wstring_view(v));
        } else if (const wchar_t* v = value(L"/host:")) {
            options.hostProcessId = static_cast<DWORD>(std::wcstoul(v, nullptr, 10));
        } else if (argument == L"/late-bound") {
            options.lateBound = true;
        } else if (const wchar_t* v = value(L"/exit-at:")) {
            options.exitAt = static_cast<int>(std::wcstol(v, nullptr, 10));
        } else if (const wchar_t* v = value(L"/exit-during:")) {
            options.exitDuring = static_cast<int>(std::wcstol(v, nullptr, 10));
        } else {
            return false;
        }
    }
    return !options.script.empty();
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length && length < sizeof full ? std::string(full, length) : path;
}

// The node interfaces cross the process boundary by their type library;
// register it when the installer has not.
void EnsureNodeTypeLibrary() {
    ComPtr<ITypeLib> library;
    if (SUCCEEDED(LoadRegTypeLib(LIBID_SimNodeLib, 1, 0, 0, library.Put()))) return;
    const std::wstring path = kit::ExecutableFolder() + L"\\simnode.tlb";
    const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, library.Put());
    Say("simnode.tlb was not registered; registering it: " + session::HResultText(hr));
}

session::NodeCallCounts CurrentCounts() {
    session::NodeCallCounts counts{};
    for (size_t i = 0; i < session::kCountedOperations.size(); ++i) {
        counts.counts[i] = simnode::Tally(session::kCountedOperations[i]);
    }
    return counts;
}

class Simulator {
public:
    Simulator(Options options, std::vector<session::ScriptLine> lines)
        : m_options(std::move(options)), m_lines(std::move(lines)), m_link(m_options.hostProcessId, CurrentCounts) {}

    int Run();

private:
    using Arguments = std::span<const std::string>;

    // What a statement of the script is: a setting names what the steps work
    // on and is no step; a pause waits for the host; a request answers the
    // HRESULT that the script may expect, and a detail for its line.
    enum class Kind { Setting, Pause, Request };
    struct Action {
        Kind kind;
        HRESULT (Simulator::*run)(Arguments, std::string& detail) = nullptr;
        bool needsBlock = false;
        bool needsAddIn = false;
    };
    static lines::Statement<Action> FindStatement(Arguments words);

    void RunStep(int number, const session::ScriptLine& line);
    HRESULT Request(const session::ScriptLine& line, std::string& detail);
    void Expect(const session::ScriptLine& line, HRESULT hr, std::vector<std::string>& words);

    HRESULT LoadBlock(Arguments a, std::string& detail);
    HRESULT NameWorkbook(Arguments a, std::string& detail);
    HRESULT Connect(Arguments a, std::string& detail);
    HRESULT OpenWorkbook(Arguments a, std::string& detail);
    HRESULT HandOver(Arguments a, std::string& detail);
    HRESULT AskMainNode(Arguments a, std::string& detail);
    HRESULT NewVarName(Arguments a, std::string& detail);
    HRESULT Update(Arguments a, std::string& detail);
    HRESULT MoveVariable(Arguments a, std::string& detail);
    HRESULT RemoveVariable(Arguments a, std::string& detail);
    HRESULT Census(Arguments a, std::string& detail);
    HRESULT Release(Arguments a, std::string& detail);

    std::string CensusText() const;
    void Fail(const std::string& what) {
        ++m_failures;
        Say("failure: " + what);
    }

    Options m_options;
    std::vector<session::ScriptLine> m_lines;
    session::HostLink m_link;
    std::optional<simnode::Block> m_block;
    std::string m_fullName;
    ExcelClient m_excel;
    ComPtr<IDispatch> m_workbook;
    AddInLink m_addIn;
    int m_failures = 0;
};

// The statements of a script, as the top of this file lists them.
lines::Statement<Simulator::Action> Simulator::FindStatement(Arguments words) {
    static const lines::Verb<Action> kStatements[] = {
        {"block", 1, 1, {Kind::Setting, &Simulator::LoadBlock}},
        {"workbook", 1, 1, {Kind::Setting, &Simulator::NameWorkbook}},
        {"pause", 0, lines::kAnyCount, {Kind::Pause}},
        {"connect", 0, 0, {Kind::Request, &Simulator::Connect}},
        {"open workbook", 0, 0, {Kind::Request, &Simulator::OpenWorkbook}},
        {"hand over", 0, 0, {Kind::Request, &Simulator::HandOver, true, true}},
        {"main node", 0, 0, {Kind::Request, &Simulator::AskMainNode, true, true}},
        {"new var", 1, 1, {Kind::Request, &Simulator::NewVarName, false, true}},
        {"update", 2, 3, {Kind::Request, &Simulator::Update, false, true}},
        {"move", 3, 3, {Kind::Request, &Simulator::MoveVariable, true}},
        {"remove", 1, 1, {Kind::Request, &Simulator::RemoveVariable, true}},
        {"census", 0, 0, {Kind::Request, &Simulator::Census}},
        {"release", 0, 0, {Kind::Request, &Simulator::Release, false, true}},
    };
    return lines::FindStatement(kStatements, words);
}

// References that others hold on the block's nodes and lists: every
// reference counted in the census beyond those that the tree itself holds
// (a list's owner, the lists that hold a node, the block's own pointers and
// the offered-types attribute), and the objects alive outside the tree.
std::string Simulator::CensusText() const {
    // Each object of the tree with the references the tree itself holds on
    // it, and what to call it when others hold more.
    struct Held {
        long references = 0;
        std::string label;
    };
    std::map<const simnode::StandinObject*, Held> internal;
    std::vector<simnode::CSimNode*> pending;
    auto hold = [&](simnode::CSimNode* node) {
        if (!node) return;
        if (internal.count(node) == 0) pending.push_back(node);
        Held& held = internal[node];
        ++held.references;
        held.label = node == &m_block->Main() ? "main node " + node->Name() : "node " + node->Name();
    };
    hold(m_block->Top());
    hold(&m_block->Main());
    hold(m_block->Offered());
    while (!pending.empty()) {
        simnode::CSimNode* node = pending.back();
        pending.pop_back();
        simnode::CSimNodeList& children = node->Children();
        Held& list = internal[&children];
        ++list.references;
        list.label = "children of " + node->Name();
        for (size_t i = 0; i < children.Size(); ++i) hold(children.At(i));
        const Variant* offered = node->Attribute(kSimAttrOfferedTypes);
        if (offered && offered->Type() == VT_DISPATCH && m_block->Offered() &&
            V_DISPATCH(&offered->Raw()) == static_cast<ISimNode*>(m_block->Offered())) {
            ++internal[m_block->Offered()].references;
        }
    }
    long held = 0;
    std::string where;
    for (const auto& [object, inside] : internal) {
        held += inside.references;
        const long outside = static_cast<long>(object->RefCount()) - inside.references;
        if (outside != 0) where += (where.empty() ? "" : ", ") + inside.label + " " + std::to_string(outside);
    }
    const simnode::Census now = simnode::TakeCensus();
    return "references held outside the simulator " + std::to_string(now.references - held) +
           (where.empty() ? "" : " (" + where + ")") + ", on " +
           std::to_string(now.objects - static_cast<long>(internal.size())) + " nodes no longer in the block";
}

int Simulator::Run() {
    int number = 0;
    for (const session::ScriptLine& line : m_lines) {
        try {
            const auto statement = FindStatement(line.words);
            if (statement && statement.verb->action.kind == Kind::Setting) {
                std::string detail;
                (this->*statement.verb->action.run)(statement.arguments, detail);
                if (!detail.empty()) Say(detail);
                continue;
            }
            ++number;
            const std::string head = "step " + std::to_string(number) + " " + line.text;
            if (number == m_options.exitAt) {
                Say(head + ": exits abruptly");
                TerminateProcess(GetCurrentProcess(), kAbruptExitCode);
            }
            if (number == m_options.exitDuring) {
                ExitFilter filter(kAbruptExitCode, [&] { Say(head + ": exits abruptly while the add-in calls back"); });
                if (!filter.Register()) Fail(head + ": the message filter cannot be registered");
                RunStep(number, line);
                filter.Revoke();
                Say(head + ": exits abruptly after the request; no call came back");
                TerminateProcess(GetCurrentProcess(), kAbruptExitCode);
            }
            RunStep(number, line);
        } catch (const ComError& error) {
            Fail("step " + std::to_string(number) + " " + line.text + ": " + session::HResultText(error.Code()) +
                 InterfaceName(error.Interface()));
        } catch (const std::exception& error) {
            Fail("line " + std::to_string(line.number) + " " + line.text + ": " + error.what());
        }
    }
    if (m_block) Say("script done; " + CensusText());
    m_link.Publish();
    m_addIn.Reset();
    m_workbook = nullptr;
    return m_failures ? 1 : 0;
}

void Simulator::RunStep(int number, const session::ScriptLine& line) {
    const std::string head = "step " + std::to_string(number) + " " + line.text;
    const auto statement = FindStatement(line.words);
    if (statement && statement.verb->action.kind == Kind::Pause) {
        Say(head);
        if (!m_link.Pause(kPauseTimeoutMs)) throw std::runtime_error("the host did not say go on");
        return;
    }
    const session::NodeCallCounts before = CurrentCounts();
    std::string detail;
    const HRESULT hr = Request(line, detail);
    // The ribbon refresh that the request caused is part of its cost.
    if (!m_link.WaitForIdle(kIdleTimeoutMs)) Fail("the host stayed busy after " + line.text);
    Say(head + ": " + detail + (detail.empty() ? "" : "; ") + session::NodeCallText(before, CurrentCounts()));
    std::vector<std::string> words = line.words;
    Expect(line, hr, words);
}

void Simulator::Expect(const session::ScriptLine& line, HRESULT hr, std::vector<std::string>& words) {
    HRESULT expected = S_OK;
    if (words.size() >= 2 && words[words.size() - 2] == "expect") {
        if (!session::ParseHResult(words.back(), expected)) throw std::invalid_argument("unknown HRESULT");
    }
    if (hr != expected) {
        Fail(line.text + " answered " + session::HResultText(hr) + ", expected " + session::HResultText(expected));
    }
}

// Runs one request, without the "expect HRESULT" that may end its line; its
// HRESULT is what the script expects about.
HRESULT Simulator::Request(const session::ScriptLine& line, std::string& detail) {
    Arguments words = line.words;
    if (words.size() >= 2 && words[words.size() - 2] == "expect") words = words.first(words.size() - 2);
    const auto statement = FindStatement(words);
    if (!statement || statement.verb->action.kind != Kind::Request) throw std::invalid_argument("unknown statement");
    const Action& action = statement.verb->action;
    if (action.needsBlock && !m_block) throw std::invalid_argument("no block loaded");
    if (action.needsAddIn && !m_addIn.Reached()) throw std::invalid_argument("not connected");
    return (this->*action.run)(statement.arguments, detail);
}

// block FILE
HRESULT Simulator::LoadBlock(Arguments a, std::string& detail) {
    m_block.emplace(simnode::Block::Load(session::PathBeside(m_options.script, a[0])));
    detail = "block " + m_block->Main().Name() + " loaded from " + a[0];
    return S_OK;
}

// workbook FILE
HRESULT Simulator::NameWorkbook(Arguments a, std::string&) {
    m_fullName = FullPath(session::PathBeside(m_options.script, a[0]));
    return S_OK;
}

// connect
HRESULT Simulator::Connect(Arguments, std::string& detail) {
    m_excel.Connect(kConnectTimeoutMs);
    HRESULT query = S_OK;
    m_addIn.Reach(m_excel.AddInObject(kProgId), m_options.lateBound, query);
    detail = "Excel and the add-in's object reached; " +
             (m_addIn.EarlyBound()   ? std::string("calls through IMMConnectExcel")
              : m_options.lateBound ? std::string("calls go late bound through IDispatch, as told")
                                    : "the query for IMMConnectExcel answered " + session::HResultText(query) +
                                          ", calls go late bound through IDispatch");
    return S_OK;
}

// open workbook
HRESULT Simulator::OpenWorkbook(Arguments, std::string& detail) {
    bool opened = false;
    m_workbook = m_excel.FindOrOpenWorkbook(m_fullName, opened);
    detail = std::string(opened ? "opened " : "found ") + m_fullName;
    return S_OK;
}

// hand over
HRESULT Simulator::HandOver(Arguments, std::string& detail) {
    const HRESULT hr = m_addIn.CESetExcelBlockNodes(m_block->TopNode(), m_block->MainNode(), m_fullName);
    detail = "CESetExcelBlockNodes " + session::HResultText(hr);
    return hr;
}

// main node
HRESULT Simulator::AskMainNode(Arguments, std::string& detail) {
    ComPtr<IUnknown> node;
    const HRESULT hr = m_addIn.GetBlockMainNode(m_fullName, node);
    // A node of this process comes back as the node itself, not a proxy.
    ComPtr<IUnknown> own = QueryAs<IUnknown>(m_block->MainNode(), IID_IUnknown);
    const char* which = !node ? "no node" : node == own ? "the block's own main node" : "another node";
    detail = "GetBlockMainNode " + session::HResultText(hr) + ", " + which;
    if (node != own) Fail("GetBlockMainNode did not give the block's main node");
    return hr;
}

// new var NAME
HRESULT Simulator::NewVarName(Arguments a, std::string& detail) {
    const HRESULT hr = m_addIn.SetNewVarName(a[0]);
    detail = "SetNewVarName " + session::HResultText(hr);
    return hr;
}

// update NAME CELL [ribbon|toolbar]
HRESULT Simulator::Update(Arguments a, std::string& detail) {
    VARIANT_BOOL mode = 0;
    if (a.size() == 3) {
        if (a[2] == "ribbon") {
            mode = 1;
        } else if (a[2] == "toolbar") {
            mode = VARIANT_TRUE;
        } else {
            throw std::invalid_argument("update mode is ribbon or toolbar");
        }
    }
    if (!m_workbook) throw std::invalid_argument("no workbook");
    ComPtr<IDispatch> range = m_excel.FirstWorksheetRange(m_workbook.Get(), a[1]);
    const HRESULT hr = m_addIn.UpdateExcel(m_fullName, a[0], range.Get(), mode);
    detail = "UpdateExcel(" + std::to_string(mode) + ") " + session::HResultText(hr);
    return hr;
}

// move NAME FROM TO
HRESULT Simulator::MoveVariable(Arguments a, std::string& detail) {
    const std::string& name = a[0];
    const std::string& from = a[1];
    const std::string& to = a[2];
    if (to != "READ_VAR" && to != "WRITE_VAR") throw std::invalid_argument("a variable moves to READ_VAR or WRITE_VAR");
    simnode::CSimNodeList& list = m_block->List(from);
    for (size_t i = 0; i < list.Size(); ++i) {
        simnode::CSimNode* element = list.At(i);
        if (!element || !AnsiEqualIgnoringCase(element->Value().TextOrEmpty(), name)) continue;
        list.Remove(std::string(element->Name()));
        if (to == "READ_VAR") {
            m_block->Read(name);
        } else {
            m_block->Write(name);
        }
        detail = name + " moved from " + from + " to " + to;
        return S_OK;
    }
    throw std::invalid_argument(name + " is not in " + from);
}

// remove NAME
HRESULT Simulator::RemoveVariable(Arguments a, std::string& detail) {
    if (!m_block->List("FVN_VARTYPE").Remove(a[0])) throw std::invalid_argument(a[0] + " is no variable");
    detail = a[0] + " removed from FVN_VARTYPE";
    return S_OK;
}

// census
HRESULT Simulator::Census(Arguments, std::string& detail) {
    // The releases of proxies that the host let go reach this process as
    // calls; serve them first.
    m_link.Serve(200);
    detail = CensusText();
    return S_OK;
}

// release
HRESULT Simulator::Release(Arguments, std::string& detail) {
    const HRESULT hr = m_addIn.CEReleasePointers();
    // The add-in lets go of its proxies; their releases reach this process
    // a moment later.
    m_link.Serve(200);
    detail = "CEReleasePointers " + session::HResultText(hr) + "; " + CensusText();
    return hr;
}

}  // namespace
}  // namespace vx::simulator

int wmain(int argc, wchar_t** argv) {
    using namespace vx::simulator;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: simulator /script:FILE [/host:PID] [/late-bound] [/exit-at:N | /exit-during:N]\n");
        return 2;
    }
    std::vector<vx::session::ScriptLine> lines;
    try {
        lines = vx::session::ReadScript(options.script);
    } catch (const std::exception& error) {
        Say(std::string("failure: ") + error.what());
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    EnsureNodeTypeLibrary();
    int status = 0;
    {
        Simulator simulator(std::move(options), std::move(lines));
        status = simulator.Run();
    }
    CoUninitialize();
    return status;
}
