// The default variable name of a cell, and the simulator's Variable
// Definition Wizard as the add-in reaches it.
#include "variables/var_def_wizard.h"

#include <ocidl.h>

#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/identities.h"
#include "variables/excel_names.h"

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

// ---- the wizard -----------------------------------------------------------------

ComPtr<IConnectionPoint> WizardEventsPoint(IVarDefWizard* wizard) {
    ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(wizard);
    ComPtr<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(IID_IExcelAddinEvents, point.Put()))) return nullptr;
    return point;
}

std::string SuggestedVarName(const ComPtr<IDispatch>& selection) {
    xl::Range range = xl::Range::Query(selection.Get());
    if (!range) return {};
    // Excel raises when the range carries no Name. A Name it answers that
    // no variable has (a solver's hidden one, a Name of the sheet) is passed
    // over for the range's variable Name; without one the range has none.
    Variant value;
    bool named = SwallowComError([&] { value = range.GetName(); });
    std::string name;
    if (named) {
        if (xl::Name answered = xl::Name::Query(value.ObjectOrNull())) {
            named = SwallowComError([&] {
                        if (xl::Name variable = VariableNameOf(answered, range)) name = GetNameText(variable);
                    }) &&
                    !name.empty();
        }
    }
    if (!named) name = MakeDefaultVarName(range);
    return AnsiUpper(name);
}

HRESULT CreateVarDefWizard(ComPtr<IVarDefWizard>& wizard) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(kWizardProgId, &clsid);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IVarDefWizard), wizard.PutVoid());
    if (FAILED(hr)) wizard.Reset();
    return hr;
}

}  // namespace vx
