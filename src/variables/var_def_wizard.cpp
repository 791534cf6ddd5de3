// Binding a variable name to the active cell, and the bridge to the
// simulator's Variable Definition Wizard.
#include "variables/var_def_wizard.h"

#include "controller/VelXl.h"
#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/wizard.h"
#include "variables/excel_names.h"
#include "variables/var_def_events.h"

namespace vx {

std::string ColumnLetters(long column) {
    std::string letters;
    // Bijective base 26: there is no zero digit, Z follows Y and precedes AA.
    for (long rest = column; rest > 0; rest = (rest - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
    return letters;
}

std::string MakeDefaultVarName(const xl::Range& range) {
    const std::string row = std::to_string(range.Row());
    const std::string letters = ColumnLetters(range.Column());
    // "C7C", "R7C" and "RC7C" would read as R1C1-style references to Excel,
    // which refuses them as names, so these columns are spelt out twice on
    // both sides of the row.
    if (letters == "C" || letters == "R" || letters == "RC") return letters + letters + row + letters + letters;
    return letters + row + "C";
}

// ---- DefineVarAtActiveCell ----------------------------------------------------

bool CVelXl::DefineVarAtActiveCell(const std::string& name) {
    xl::Workbook workbook;
    xl::Names names;
    long count = 0;
    if (!SwallowComError([&] {
            workbook = m_pApplication.ActiveWorkbook();
            names = workbook.GetNames();
            count = CountNames(names);
        }))
        return true;

    // The name may be bound elsewhere already: that cell loses its marks,
    // and Excel moves the Name below.
    if (count > 0) {
        bool stop = false;
        SwallowComError([&] {
            xl::Name earlier = names.Item(name);  // raises when there is no such Name
            const std::string text = GetNameText(earlier);
            xl::Worksheet sheet;
            xl::Range range;
            if (!SwallowComError([&] { sheet = workbook.FirstWorksheet(); }) || !sheet ||
                !SwallowComError([&] { range = sheet.GetRange(text, text); })) {
                stop = true;
                return;
            }
            if (range) MarkCellForVar("", range, VC_UNDEFINED);
        });
        if (stop) return true;
    }

    xl::Range cell;
    if (!SwallowComError([&] { cell = m_pApplication.ActiveCell(); }) || !cell) return true;

    // A cell carries one variable: a Name it held before goes. When that
    // fails the cell would carry two, so the binding is refused.
    const std::string current = CellVarName(cell);
    if (!current.empty() && current != name) {
        const bool dropped = SwallowComError([&] {
            if (xl::Name old = FindNameByText(names, current)) DeleteName(old);
        });
        if (!dropped) return false;
    }

    const bool bound = SwallowComError([&] {
        cell.PutName(name);
        // The classification and the description read the same elements.
        BlockReads reads = AttachedBlockReads();
        MarkCellForVar(name, cell, reads.Names().Classify(name), reads);
    });
    if (!bound) return false;
    SelectCurrentVar(name);
    return true;
}

// ---- the wizard -----------------------------------------------------------------

namespace {

ComPtr<IConnectionPoint> WizardEventsPoint(IVarDefWizard* wizard) {
    ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(wizard);
    ComPtr<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(IID_IExcelAddinEvents, point.Put()))) return nullptr;
    return point;
}

// The suggestion for the selection: its variable name, or for a cell
// without one the default name of the cell; none for anything but a range.
std::string SuggestedName(const ComPtr<IDispatch>& selection) {
    xl::Range range = xl::Range::Query(selection.Get());
    if (!range) return {};
    std::string name;
    if (!SwallowComError([&] { name = NameTextFromVariant(range.GetName()); })) name = MakeDefaultVarName(range);
    return AnsiUpper(name);
}

}  // namespace

HRESULT CVelXl::LaunchVarDefWizard() {
    try {
        const std::string suggestion = SuggestedName(m_pApplication.Selection());
        if (!m_pDefVarWizard) {
            CLSID clsid;
            HRESULT hr = CLSIDFromProgID(kWizardProgId, &clsid);
            if (FAILED(hr)) return hr;
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IVarDefWizard),
                                  m_pDefVarWizard.PutVoid());
            if (FAILED(hr)) {
                m_pDefVarWizard.Reset();
                return hr;
            }
        }
        // A sink disconnected by an earlier block release is connected again,
        // so that the wizard's events keep reaching the add-in.
        if (!m_pWizardSink) ConnectWizardSink();

        Variant addIn = Variant::Dispatch(m_pAddIn.Get());
        Variant mainNode = Variant::Dispatch(m_pMainNode.Get());
        Bstr name = Bstr::FromAnsi(suggestion);
        const std::int32_t window = m_pApplication.Hwnd();
        // What the wizard answers is its own business.
        m_pDefVarWizard->ShowWizard(addIn.Raw(), mainNode.Raw(), name.Get(), window);
        return S_OK;
    } catch (const ComError& error) {
        return FAILED(error.Code()) ? error.Code() : E_FAIL;
    }
}

bool CVelXl::ConnectWizardSink() {
    ComPtr<IConnectionPoint> point = WizardEventsPoint(m_pDefVarWizard.Get());
    if (!point) return false;
    ComPtr<CVarDefEvents> sink(new CVarDefEvents(this));
    DWORD cookie = 0;
    if (FAILED(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie))) {
        sink->Unbind();
        return false;
    }
    m_dwWizardCookie = cookie;
    m_pWizardSink = std::move(sink);
    return true;
}

void CVelXl::DisconnectWizardSink() {
    if (!m_pWizardSink) return;
    if (ComPtr<IConnectionPoint> point = WizardEventsPoint(m_pDefVarWizard.Get()))
        point->Unadvise(m_dwWizardCookie);
    // Also when the wizard would not let go of it: the sink no longer
    // reaches this controller.
    m_pWizardSink->Unbind();
    m_pWizardSink = nullptr;
}

void CVelXl::CloseVarDefWizard() {
    if (!m_pDefVarWizard) return;
    m_pDefVarWizard->CloseWizard();
    DisconnectWizardSink();
}

}  // namespace vx
