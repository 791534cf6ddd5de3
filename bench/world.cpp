#include "world.h"

#include "addin/MMConnectExcel.h"
#include "controller/VelXl.h"
#include "events/AppEventListener.h"
#include "platform/com_types.h"

namespace vx::bench {
namespace {

constexpr char kProgId[] = "VuriRirivIriZaZUD64.MMConnectExcel.38";

CMMConnectExcel& Impl(const ComPtr<IMMConnectExcel>& addIn) { return *static_cast<CMMConnectExcel*>(addIn.Get()); }

std::string WriteText(const simnode::CSimNode::Write& write) {
    return write.operation + " " + std::to_string(V_VT(&write.value.Raw()) == VT_I4 ? V_I4(&write.value.Raw()) : -1);
}

}  // namespace

World::World(const GeneratedBlock& generated, Side side, BlockPlace place, std::string workbookFullName,
             sim::NodeRoad road)
    : m_generated(generated),
      m_side(side),
      m_place(place),
      m_fullName(std::move(workbookFullName)),
      m_block(simnode::Block::Parse(place == BlockPlace::InProcess ? generated.text : std::string())) {
    m_app = excel::Application::Create();
    m_workbook = m_app->AddWorkbook(m_fullName.substr(m_fullName.find_last_of('\\') + 1), m_fullName);
    m_sheet = m_workbook->AddWorksheet("Sheet1");
    m_secondSheet = m_workbook->AddWorksheet("Sheet2");
    m_app->SetActiveWorkbook(m_workbook);
    for (const Binding& binding : generated.bindings) {
        const ComPtr<excel::Worksheet>& sheet = binding.sheet == 2 ? m_secondSheet : m_sheet;
        xl::Range::Wrap(ComPtr<IDispatch>(sheet->RangeObject(binding.cell)->Dispatch())).PutName(binding.name);
    }
    m_app->SetActiveCell(m_sheet, generated.freeCell);

    // The simulator hands its block over to the add-in's published object;
    // on the reference's side that object only receives the nodes.
    if (side == Side::Product || place == BlockPlace::Simulator) {
        m_entry = m_app->AddCOMAddIn(kProgId, "Velmora");
        ThrowIfFailed(CMMConnectExcel::CreateInstance(__uuidof(IMMConnectExcel), m_addIn.PutVoid()));
        ThrowIfFailed(Impl(m_addIn).OnConnection(m_app->Dispatch(), ext_cm_AfterStartup, nullptr, nullptr));
        Impl(m_addIn).Controller()->UseNodeRoad(road);
        m_ribbon = excel::RibbonUI::Create();
        ThrowIfFailed(m_addIn->OnLoad(m_ribbon->Dispatch()));
    }
    if (side == Side::Reference) m_reference = std::make_unique<ReferenceController>(m_app->Dispatch());
}

World::~World() { Release(); }

void World::Release() {
    if (m_addIn) {
        Impl(m_addIn).OnBeginShutdown(nullptr);
        Impl(m_addIn).OnDisconnection(ext_dm_HostShutdown, nullptr);
    }
    m_reference.reset();
    m_addIn = nullptr;
    m_handedMain = nullptr;
    m_handedTop = nullptr;
}

bool World::TakeHandedOverBlock() {
    if (!m_addIn) return false;
    Bstr key = Bstr::FromAnsi(m_fullName);
    if (FAILED(m_addIn->GetBlockMainNode(key.Get(), m_handedMain.Put())) || !m_handedMain) return false;
    if (CAppEventListener* listener = Impl(m_addIn).Listener()) {
        auto top = listener->m_mapTopNodes.find(m_fullName);
        if (top != listener->m_mapTopNodes.end()) m_handedTop = top->second;
    }
    return true;
}

ISimNode* World::MainNode() const { return m_place == BlockPlace::InProcess ? m_block.MainNode() : m_handedMain.Get(); }

ISimNode* World::TopNode() const { return m_place == BlockPlace::InProcess ? m_block.TopNode() : m_handedTop.Get(); }

void World::Press(const char* id) {
    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
    m_addIn->ButtonClicked(control->Dispatch());
}

void World::Detach() {
    if (m_addIn && !m_reference) {
        if (CVelXl* controller = Impl(m_addIn).Controller()) controller->ReleasePointers();
    }
}

void World::Attach() {
    if (m_reference) return m_reference->AttachBlock(TopNode(), MainNode(), m_fullName);
    Bstr key = Bstr::FromAnsi(m_fullName);
    BSTR raw = key.Get();
    m_addIn->CESetExcelBlockNodes(TopNode(), MainNode(), &raw);
}

void World::RibbonRefresh() {
    m_items.clear();
    if (m_reference) {
        const long count = m_reference->GetItemCount();
        for (long i = 0; i < count; ++i) {
            std::string label;
            m_reference->GetItemLabel(i, label);
            m_items.push_back(label);
        }
        return;
    }
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    LONG count = 0;
    m_addIn->GetItemCount(combo->Dispatch(), &count);
    for (LONG i = 0; i < count; ++i) {
        Bstr label;
        m_addIn->GetItemLabel(combo->Dispatch(), i, label.Put());
        m_items.push_back(label.Ansi());
    }
}

void World::Select(const std::string& cell) {
    m_app->SetActiveCell(m_sheet, cell);
    ComPtr<excel::Range> range = m_sheet->RangeObject(cell);
    if (m_reference) return m_reference->SheetSelectionChange(xl::Range::Query(range->Dispatch()));
    m_app->FireSheetSelectionChange(m_sheet, range);
}

void World::Pick(const std::string& name) {
    if (m_reference) return m_reference->OnChange(name);
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    Bstr text = Bstr::FromAnsi(name);
    m_addIn->OnChange(combo->Dispatch(), text.Get());
}

void World::Define() { m_reference ? m_reference->CmdDefine() : Press("ButtonDefVarClick"); }
void World::Cancel() { m_reference ? m_reference->CmdCancel() : Press("ButtonCancelClick"); }
void World::Delete() { m_reference ? m_reference->CmdDelete() : Press("ButtonDeleteClick"); }
void World::Refresh() { m_reference ? m_reference->CmdRefresh() : Press("ButtonRefreshClick"); }
void World::Changed() { m_reference ? m_reference->CmdChanged() : Press("ButtonChangedClick"); }

void World::Update(VARIANT_BOOL mode, const Binding& binding) {
    ComPtr<excel::Range> range = m_sheet->RangeObject(binding.cell);
    if (m_reference) {
        m_results.push_back(m_reference->UpdateExcel(MainNode(), binding.name, range->Dispatch(), mode));
        return;
    }
    Bstr key = Bstr::FromAnsi(m_fullName);
    Bstr name = Bstr::FromAnsi(binding.name);
    m_results.push_back(m_addIn->UpdateExcel(key.Get(), name.Get(), range->Dispatch(), mode));
}

WorldState World::State() const {
    WorldState state;
    state.names = m_workbook->NameList();
    for (const std::string& reference : m_generated.cells) {
        const excel::CellState cell = m_sheet->Cell(reference);
        state.cells.push_back({reference, cell.borderColor, cell.borderLineStyle, cell.fontColor,
                               cell.comment.has_value(), cell.comment ? cell.comment->text : std::string()});
    }
    state.items = m_items;
    state.comboText = m_reference ? m_reference->ComboText() : Impl(m_addIn).Controller()->GetText();
    // The block of the simulator's process is not at hand here.
    if (m_place == BlockPlace::InProcess) {
        state.varTypeLabels = m_block.List(kSimInputVarType).Labels();
        for (const simnode::CSimNode::Write& write : m_block.InputNode(kSimInputHandle).Writes())
            state.handleWrites.push_back(WriteText(write));
    }
    state.results = m_results;
    return state;
}

std::vector<std::string> Differences(const WorldState& product, const WorldState& reference) {
    std::vector<std::string> lines;
    if (product.names != reference.names) lines.push_back("the workbook's Names differ");
    for (size_t i = 0; i < product.cells.size() && i < reference.cells.size(); ++i) {
        const WorldState::Cell& p = product.cells[i];
        const WorldState::Cell& r = reference.cells[i];
        if (p == r) continue;
        lines.push_back("cell " + p.reference + ": product border " + std::to_string(p.borderColor) + "/" +
                        std::to_string(p.borderLineStyle) + " font " + std::to_string(p.fontColor) + " comment \"" +
                        p.comment + "\"; reference border " + std::to_string(r.borderColor) + "/" +
                        std::to_string(r.borderLineStyle) + " font " + std::to_string(r.fontColor) + " comment \"" +
                        r.comment + "\"");
        if (lines.size() > 12) break;
    }
    if (product.items != reference.items)
        lines.push_back("combo items differ (" + std::to_string(product.items.size()) + " against " +
                        std::to_string(reference.items.size()) + ")");
    if (product.comboText != reference.comboText)
        lines.push_back("combo text \"" + product.comboText + "\" against \"" + reference.comboText + "\"");
    if (product.varTypeLabels != reference.varTypeLabels) lines.push_back("the block's FVN_VARTYPE entries differ");
    if (product.handleWrites != reference.handleWrites) lines.push_back("the writes of HANDLE differ");
    if (product.results != reference.results) lines.push_back("the results of the update requests differ");
    return lines;
}

}  // namespace vx::bench
