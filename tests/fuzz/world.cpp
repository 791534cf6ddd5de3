#include "world.h"

#include "common/scene.h"
#include "controller/VelXl.h"
#include "helplauncher/help_probe.h"
#include "variables/var_def_events.h"
#include "wizard/wizard_probe.h"

namespace vx::fuzz {
namespace {

// Calculator blocks as the simulator may hand them over: the sample block
// (examples/blocks/small_calculator.blk) and these.
constexpr const char* kOddBlockTexts[] = {
    R"(
absent fail 0x80020003
var OLD1 OBSOLETE-VAR +FVN_BLOCK=B2 FVN_VARIABLE=HIDDEN +FVN_UOM=K FVN_PHYS_QTY=HEAT-TEND
var V1 block-vec +FVN_BLOCK=B2 +FVN_VARIABLE=PROFILE
var P1 PRESR-VAR FVN_BLOCK=B3
field FVN_INIT_VAL OLD1 100 1
read OLD1 v1
scale P1
)",
    R"(
absent null
top none
var X1 MASS-FRAC FVN_STREAM=S3 FVN_SUBS=MIXED FVN_COMPONEN=ETHANOL
var C1 CUSTOM-VAR +FVN_BLOCK=B7 FVN_ID1=IGNORED +FVN_UOM=BAR FVN_PHYS_QTY=PRESSURE
read X1
write C1
handle "not a number"
offered list MASS-FRAC CUSTOM-VAR BLOCK-VAR
)",
    R"(
var LFLOWS BLOCK-VAR
var FLOWS STREAM-VEC
var NUM 7
read flows
omit SCALE
omit WRITE_VAR
offered node
)",
};

simnode::Block AnyBlock(Rng& rng) {
    const unsigned pick = rng.Below(1 + std::size(kOddBlockTexts));
    return pick == 0 ? test::SampleBlock() : simnode::Block::Parse(kOddBlockTexts[pick - 1]);
}

// Texts that arguments are made of: the blocks' variable names in several
// spellings, names Excel refuses, the ribbon's control ids, workbook keys.
const std::vector<std::wstring>& BaseTexts() {
    static const std::vector<std::wstring> texts = {
        L"FLOW1", L"flow1", L"TEMPS", L"LTEMPS", L"lTEMPS", L"DUTY", L"K1", L"OLD1", L"V1", L"LV1", L"X1", L"C1",
        L"FLOWS", L"LFLOWS", L"L", L"A1", L"R1C1", L"TRUE", L"1X", L"my var", L"NEWVAR", L"B7C", L"CC4CC",
        L"ComboDefVarClick", L"ButtonDefVarClick", L"buttoncancelclick", L"ButtonDeleteClick",
        L"ButtonRefreshClick", L"BUTTONCHANGEDCLICK", L"ButtonHelpClick", L"ButtonOtherClick",
        L"C:\\blocks\\Calc.xlsx", L"c:\\blocks\\calc.xlsx", L"C:\\blocks\\Calc2.xlsx", L"ZuduZazirIdi.xls",
        L"C:\\sim\\ZuduZazirIdi.xls", L"C:/blocks/Calc.xlsx", L"Sheet1", L"=Sheet1!$B$2",
        std::wstring(255, L'N'), std::wstring(256, L'N'), L"B\u00FCcher \u20AC", L"\u0416\u0416",
    };
    return texts;
}

const char* const kControlIds[] = {"ComboDefVarClick",  "ButtonDefVarClick",  "ButtonCancelClick",
                                   "ButtonDeleteClick", "ButtonRefreshClick", "ButtonChangedClick",
                                   "ButtonHelpClick",   "buttonhelpclick",    "ButtonOtherClick",
                                   ""};

const char* const kCells[] = {"B2", "C3", "A1", "D4", "XFD1048576", "C7"};

HRESULT AnyFailure(Rng& rng) {
    return rng.Pick<HRESULT>({E_FAIL, kExcelObjectError, kExcelObjectDisconnected, RPC_E_DISCONNECTED,
                              E_OUTOFMEMORY, E_NOINTERFACE, DISP_E_TYPEMISMATCH, E_INVALIDARG});
}

// A node or list operation's fault: now and then no failure, but S_OK with a
// null or empty result.
struct NodeFault {
    HRESULT hr;
    kit::FailOptions options;
};

NodeFault AnyNodeFailure(Rng& rng) {
    if (rng.Chance(25)) return {S_OK, {.nullOf = VT_EMPTY}};
    return {AnyFailure(rng), {}};
}

// Members of the stand-in's kinds that the add-in calls, to fail in turn.
struct KindMember {
    const char* kind;
    const char* member;
};
constexpr KindMember kFaultable[] = {
    {"Application", "ActiveWorkbook"}, {"Application", "ActiveCell"}, {"Application", "Workbooks"},
    {"Application", "Selection"},      {"Application", "Hwnd"},       {"Application", "COMAddIns"},
    {"Workbooks", "Count"},            {"Workbooks", "Item"},         {"Workbook", "Name"},
    {"Workbook", "FullName"},          {"Workbook", "ActiveSheet"},   {"Workbook", "Names"},
    {"Workbook", "Worksheets"},        {"Sheets", "Item"},            {"Worksheet", "Index"},
    {"Worksheet", "Parent"},           {"Worksheet", "Range"},        {"Names", "Count"},
    {"Names", "Item"},                 {"Name", "Name"},              {"Name", "Delete"},
    {"Range", "Name"},                 {"Range", "Borders"},          {"Range", "Font"},
    {"Range", "Comment"},              {"Range", "AddComment"},       {"Range", "Column"},
    {"Range", "Row"},                  {"Borders", "Color"},          {"Borders", "LineStyle"},
    {"Font", "Color"},                 {"Comment", "Text"},           {"Comment", "Delete"},
    {"COMAddIns", "Count"},            {"COMAddIns", "Item"},         {"COMAddIn", "ProgId"},
    {"COMAddIn", "Object"},            {"RibbonControl", "Id"},
};

constexpr const char* kNodeOperations[] = {"GetName",  "GetValue", "PutValue",  "GetAttribute",  "GetChildren",
                                           "FindChild", "SetWriteFlag", "QueryInterface"};
constexpr const char* kListOperations[] = {"GetCount", "GetItem", "GetLabel", "FindLabel", "DeleteRow",
                                           "QueryInterface"};

}  // namespace

World::World(Rng& random) : rng(random), app(excel::Application::Create()) {
    // Workbooks: none, one or several; the simulator's own workbook now and then.
    const unsigned workbookCount = rng.Pick({0u, 1u, 1u, 2u, 3u});
    const char* names[][2] = {{"Calc.xlsx", "C:\\blocks\\Calc.xlsx"},
                              {"Calc2.xlsx", "C:\\blocks\\Calc2.xlsx"},
                              {"ZuduZazirIdi.xls", "C:\\sim\\ZuduZazirIdi.xls"},
                              {"Other.xlsx", "C:\\data\\Other.xlsx"}};
    for (unsigned i = 0; i < workbookCount; ++i) {
        const auto& name = names[rng.Below(std::size(names))];
        AddWorkbook(name[0], name[1]);
    }
    if (!workbooks.empty() && rng.Chance(85)) app->SetActiveWorkbook(rng.Pick(workbooks));
    if (!worksheets.empty() && rng.Chance(80)) app->SetActiveCell(rng.Pick(worksheets), kCells[rng.Below(4)]);
    if (!ranges.empty() && rng.Chance(50)) app->SetSelection(excel::ObjectArg(rng.Pick(ranges)));
    app->SetHwnd(rng.Chance(80) ? 0x00010F2A : rng.Int32());
    if (rng.Chance(10)) app->OfferEvents(rng.Pick({excel::EventsOffer::Alternative, excel::EventsOffer::None}));

    // The add-in's entry in the COM add-in collection, and others.
    if (rng.Chance(20)) app->AddCOMAddIn("Other.Connect", "Other");
    if (rng.Chance(92)) {
        entry = app->AddCOMAddIn(rng.Chance(90) ? "VuriRirivIriZaZUD64.MMConnectExcel.38"
                                                : "vuririririzazud64.mmconnectexcel.38",
                                 "Velmora");
    }

    ribbon = excel::RibbonUI::Create();
    for (const char* id : kControlIds) controls.push_back(excel::RibbonControl::Create(id));
    windows.push_back(excel::Window::Create());

    blocks.reserve(4);
    const unsigned blockCount = 1 + rng.Below(2);
    for (unsigned i = 0; i < blockCount; ++i) blocks.push_back(AnyBlock(rng));

    for (const simnode::Block& block : blocks) {
        if (rng.Chance(50)) reentering.push_back(ReenteringNode::Create(block.MainNode()));
    }
    dead.push_back(DeadObject::Create(RPC_E_DISCONNECTED, rng.Chance(50)));
    dead.push_back(DeadObject::Create(kExcelObjectDisconnected, rng.Chance(50)));
    bare.push_back(BareObject::Create());

    addIn = test::NewAddIn();
    RebuildPool();
    StartAddIn();
}

void World::AddWorkbook(const std::string& name, const std::string& fullName) {
    ComPtr<excel::Workbook> workbook = app->AddWorkbook(name, fullName);
    std::vector<excel::Sheet*> sheets;
    // A chart sheet first now and then: the first worksheet is then no
    // longer the first sheet.
    if (rng.Chance(15)) sheets.push_back(charts.emplace_back(workbook->AddChartSheet("Chart0")).Get());
    ComPtr<excel::Worksheet> first = workbook->AddWorksheet("Sheet1");
    sheets.push_back(worksheets.emplace_back(first).Get());
    if (rng.Chance(40)) sheets.push_back(worksheets.emplace_back(workbook->AddWorksheet("Sheet2")).Get());
    if (rng.Chance(30)) sheets.push_back(charts.emplace_back(workbook->AddChartSheet("Chart1")).Get());
    if (rng.Chance(50)) workbook->AddName("FLOW1", "=Sheet1!$B$2");
    if (rng.Chance(40)) workbook->AddName("TEMPS", "=Sheet1!$C$3");
    if (rng.Chance(30)) workbook->AddName("LTEMPS", "=Sheet1!$D$4");
    if (rng.Chance(20)) workbook->AddName("NOTAVAR", "=Sheet1!$A$1");
    if (rng.Chance(25)) workbook->SetActiveSheet(sheets[rng.Below(sheets.size())]);
    for (int i = 0; i < 2; ++i) ranges.push_back(first->RangeObject(kCells[rng.Below(std::size(kCells))]));
    workbooks.push_back(workbook);
}

// Brings the add-in to where Excel usually has it: connected, started, with
// the ribbon loaded and blocks handed over; now and then not all of it.
bool World::AddInPublished() const {
    if (!addIn) return false;
    if (AddIn().PublishedAddIn()) return true;
    if (!entry || !entry->ObjectRef()) return false;
    ComPtr<IUnknown> published, own;
    entry->ObjectRef()->QueryInterface(IID_IUnknown, published.PutVoid());
    addIn->QueryInterface(IID_IUnknown, own.PutVoid());
    return published && published.Get() == own.Get();
}

void World::StartAddIn() {
    CMMConnectExcel& object = AddIn();
    const size_t start = rng.Weighted({70, 15, 5, 10});
    if (start == 0) object.OnConnection(app->Dispatch(), ext_cm_AfterStartup, nullptr, nullptr);
    if (start == 1 || start == 2) object.OnConnection(app->Dispatch(), ext_cm_Startup, nullptr, nullptr);
    if (start == 1) object.OnStartupComplete(nullptr);
    if (rng.Chance(70)) addIn->OnLoad(ribbon->Dispatch());
    for (simnode::Block& block : blocks) {
        if (!rng.Chance(60)) continue;
        const std::string key = Key();
        ISimNode* main = !reentering.empty() && rng.Chance(70) ? rng.Pick(reentering).Get() : block.MainNode();
        test::HandOverNodes(addIn.Get(), rng.Chance(80) ? block.TopNode() : nullptr, main, key);
    }
    // The user presses Define: the wizard opens, and its events come back.
    if (rng.Chance(40)) addIn->ButtonClicked(controls[1]->Dispatch());
}

World::~World() {
    excel::ClearKindFaults();
    for (; lockedServer > 0; --lockedServer) Module().Unlock();
    if (addIn) test::ShutDown(AddIn());
    // The selection may be any object, the application itself included.
    app->SetSelection(excel::ObjectArg(nullptr));
    m_pool = {};
    m_nodes.clear();
    addIn = nullptr;
    wizardSink = nullptr;
    standin::wizard::ForgetCalls();
    standin::wizard::ClearFaults();
    standin::help::ForgetCalls();
    standin::help::ClearFaults();
    entry = nullptr;
    ranges.clear();
    charts.clear();
    worksheets.clear();
    workbooks.clear();
    windows.clear();
    controls.clear();
    ribbon = nullptr;
    app = nullptr;
    reentering.clear();
    blocks.clear();
    dead.clear();
    bare.clear();
}

// The sink that the add-in connected to the wizard, as the wizard holds it;
// the last one seen stays at hand after the wizard let go of it.
ComPtr<IDispatch> World::WizardSink() {
    if (ComPtr<IDispatch> connected = standin::wizard::ConnectedSink()) wizardSink = connected;
    return wizardSink;
}

ComPtr<IDispatch> World::Listener() const {
    CAppEventListener* listener = AddIn().Listener();
    return listener ? ComPtr<IDispatch>(static_cast<IDispatch*>(listener)) : nullptr;
}

excel::Workbook* World::OpenWorkbook() {
    std::vector<excel::Workbook*> open;
    for (const auto& workbook : workbooks) {
        if (!workbook->IsClosed()) open.push_back(workbook.Get());
    }
    return open.empty() ? nullptr : open[rng.Below(open.size())];
}

std::string World::Key() {
    if (!workbooks.empty() && rng.Chance(80)) {
        const std::string fullName = rng.Pick(workbooks)->FullName();
        if (rng.Chance(90)) return fullName;
        std::string other = fullName;
        for (char& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return other;
    }
    return rng.Pick<const char*>({"C:\\blocks\\Calc.xlsx", "", "C:\\nowhere\\Gone.xlsx", "Calc.xlsx"});
}

void World::RebuildPool() {
    m_pool.objects.clear();
    m_pool.bare.clear();
    m_nodes.clear();
    m_pool.objects.push_back(app->Dispatch());
    for (const auto& w : workbooks) m_pool.objects.push_back(w->Dispatch());
    for (const auto& s : worksheets) m_pool.objects.push_back(s->Dispatch());
    for (const auto& c : charts) m_pool.objects.push_back(c->Dispatch());
    for (const auto& r : ranges) m_pool.objects.push_back(r->Dispatch());
    for (const auto& w : windows) m_pool.objects.push_back(w->Dispatch());
    for (const auto& c : controls) m_pool.objects.push_back(c->Dispatch());
    m_pool.objects.push_back(ribbon->Dispatch());
    if (entry) m_pool.objects.push_back(entry->Dispatch());
    for (const auto& block : blocks) {
        m_nodes.push_back(block.MainNode());
        if (block.TopNode()) m_nodes.push_back(block.TopNode());
        m_nodes.push_back(&block.Input());
        m_pool.objects.push_back(block.MainNode());
        m_pool.objects.push_back(&block.List("FVN_VARTYPE"));
    }
    for (const auto& r : reentering) {
        m_nodes.push_back(r.Get());
        m_pool.objects.push_back(r.Get());
    }
    for (const auto& d : dead) {
        m_nodes.push_back(d->Node());
        m_pool.objects.push_back(d->Dispatch());
    }
    if (addIn) m_pool.objects.push_back(addIn.Get());
    for (const auto& b : bare) m_pool.bare.push_back(b.Get());
    m_pool.texts = BaseTexts();
    for (const auto& w : workbooks) m_pool.texts.push_back(w->WideName());
}

void World::FailSomething() {
    switch (rng.Below(7)) {
    case 6: {
        // The simulator's other components: the wizard and the help launcher.
        const char* wizardMembers[] = {"ShowWizard", "CloseWizard", "FindConnectionPoint", "Advise", "Unadvise",
                                       "CreateInstance"};
        const char* helpMembers[] = {"GetIDsOfNames", "Invoke", "CreateInstance"};
        if (rng.Chance(60)) {
            standin::wizard::Fail(wizardMembers[rng.Below(std::size(wizardMembers))], AnyFailure(rng));
        } else {
            standin::help::Fail(helpMembers[rng.Below(std::size(helpMembers))], AnyFailure(rng));
        }
        break;
    }
    case 0: {
        const KindMember& target = kFaultable[rng.Below(std::size(kFaultable))];
        kit::FailOptions options;
        options.once = rng.Chance(50);
        options.after = rng.Below(3);
        options.returned = rng.Chance(30);
        // Now and then a null result instead of an error: Nothing, a null
        // text or Empty, whatever the member's own type.
        if (rng.Chance(25)) options.nullOf = rng.Pick<VARTYPE>({VT_DISPATCH, VT_BSTR, VT_EMPTY, VT_I4});
        if (rng.Chance(50)) {
            excel::FailKindMember(target.kind, target.member, AnyFailure(rng), options);
        } else {
            excel::FailEveryMember(target.kind, target.member, AnyFailure(rng), options);
        }
        break;
    }
    case 1: {
        // The objects that exist already: the application, its event
        // connection point and the ribbon.
        const char* appMembers[] = {"ActiveWorkbook", "ActiveCell", "Workbooks", "Selection", "Hwnd", "COMAddIns"};
        kit::FailOptions options;
        options.once = rng.Chance(60);
        if (rng.Chance(20)) options.nullOf = rng.Pick<VARTYPE>({VT_DISPATCH, VT_BSTR, VT_EMPTY});
        switch (rng.Below(4)) {
        case 0: app->Fail(appMembers[rng.Below(std::size(appMembers))], AnyFailure(rng), options); break;
        case 1: app->Events().Fail(rng.Chance(50) ? "Advise" : "Unadvise", AnyFailure(rng), options); break;
        case 2: ribbon->Fail("Invalidate", AnyFailure(rng), options); break;
        default: app->FailQuery(rng.Chance(50) ? IID_IConnectionPointContainer : IID_ExcelApplication); break;
        }
        break;
    }
    case 2: {
        simnode::Block& block = blocks[rng.Below(blocks.size())];
        simnode::CSimNode* nodes[] = {&block.Main(), &block.Input(), block.Input().Child("FVN_VARTYPE"),
                                      block.Input().Child("READ_VAR"), block.Input().Child("HANDLE")};
        simnode::CSimNode* node = nodes[rng.Below(std::size(nodes))];
        if (node) {
            // The fault is drawn before the operation, as the campaigns have
            // always drawn them.
            const NodeFault fault = AnyNodeFailure(rng);
            node->Fail(kNodeOperations[rng.Below(std::size(kNodeOperations))], fault.hr, fault.options);
        }
        break;
    }
    case 3: {
        simnode::Block& block = blocks[rng.Below(blocks.size())];
        const char* inputs[] = {"FVN_VARTYPE", "READ_VAR", "WRITE_VAR", "SCALE"};
        simnode::CSimNode* input = block.Input().Child(inputs[rng.Below(std::size(inputs))]);
        if (!input) break;
        const NodeFault fault = AnyNodeFailure(rng);
        input->Children().Fail(kListOperations[rng.Below(std::size(kListOperations))], fault.hr, fault.options);
        if (rng.Chance(30)) input->Children().FailItemAt(static_cast<long>(rng.Below(3)), rng.Chance(50) ? S_OK : E_FAIL);
        break;
    }
    case 4: {
        const auto& control = controls[rng.Below(controls.size())];
        if (rng.Chance(50)) {
            control->Fail("Id", AnyFailure(rng));
        } else {
            control->FailQuery(__uuidof(IRibbonControl));
        }
        break;
    }
    default:
        excel::ClearKindFaults();
        standin::wizard::ForgetCalls();
        standin::wizard::ClearFaults();
        standin::help::ForgetCalls();
        standin::help::ClearFaults();
        for (simnode::Block& block : blocks) {
            block.Main().ClearFaults();
            block.Input().ClearFaults();
        }
        app->ClearFaults();
        app->Events().ClearFaults();
        ribbon->ClearFaults();
        break;
    }
}

void World::Mutate() {
    switch (rng.Weighted({12, 5, 10, 10, 8, 6, 4, 20, 4, 3})) {
    case 0: {
        excel::Workbook* workbook = OpenWorkbook();
        app->SetActiveWorkbook(rng.Chance(85) ? workbook : nullptr);
        break;
    }
    case 1:
        if (workbooks.size() < 5) {
            AddWorkbook(rng.Chance(50) ? "Calc.xlsx" : "New.xlsx",
                        rng.Chance(50) ? "C:\\blocks\\Calc.xlsx" : "C:\\data\\New.xlsx");
        }
        break;
    case 2:
        // Excel closes a workbook: its objects answer that they are gone.
        if (excel::Workbook* workbook = OpenWorkbook()) app->CloseWorkbook(workbook);
        break;
    case 3: {
        excel::Worksheet* sheet = worksheets.empty() ? nullptr : rng.Pick(worksheets).Get();
        if (sheet && sheet->IsConnected() && rng.Chance(85)) {
            app->SetActiveCell(sheet, kCells[rng.Below(std::size(kCells))]);
        } else {
            app->ClearActiveCell();
        }
        break;
    }
    case 4: {
        excel::Workbook* workbook = OpenWorkbook();
        if (!workbook) break;
        std::vector<excel::Sheet*> sheets = workbook->SheetList(false);
        if (!sheets.empty()) workbook->SetActiveSheet(sheets[rng.Below(sheets.size())]);
        break;
    }
    case 5:
        app->SetSelection(rng.Chance(20) ? excel::ObjectArg(nullptr) : excel::ObjectArg(m_pool.objects[rng.Below(m_pool.objects.size())]));
        break;
    case 6:
        if (!worksheets.empty()) ranges.push_back(rng.Pick(worksheets)->RangeObject(kCells[rng.Below(std::size(kCells))]));
        break;
    case 7: FailSomething(); break;
    case 8:
        dead.push_back(DeadObject::Create(rng.Chance(50) ? RPC_E_DISCONNECTED : kExcelObjectDisconnected, rng.Chance(50)));
        break;
    default: {
        // The simulator changes a block's lists.
        simnode::Block& block = blocks[rng.Below(blocks.size())];
        switch (rng.Below(3)) {
        case 0: block.Var("NEWVAR", rng.Chance(50) ? "BLOCK-VEC" : "MOLE-FLOW"); break;
        case 1: block.Read(rng.Chance(50) ? "NEWVAR" : "FLOW1"); break;
        default: block.List("FVN_VARTYPE").Remove("FLOW1"); break;
        }
        break;
    }
    }
    RebuildPool();
}

}  // namespace vx::fuzz
