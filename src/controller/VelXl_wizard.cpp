// The controller's bridge to the simulator's Variable Definition Wizard.
//
// Every call of the wizard lets other calls in. A release of the block that
// comes in meanwhile closes the wizard; a launch that such a closing
// overtook does not show it again.
#include "controller/VelXl.h"

#include "platform/com_error.h"
#include "variables/var_def_events.h"
#include "variables/var_def_wizard.h"

namespace vx {
namespace {

const CVarDefEvents::Reactions kWizardReactions = {
    [](CVelXl& controller) { controller.InvalidateRibbon(); },
    [](CVelXl& controller, const std::string& name) { controller.DefineVarAtActiveCell(name); },
};

}  // namespace

HRESULT CVelXl::LaunchVarDefWizard() {
    const std::shared_ptr<const AttachedBlock> block = m_pBlock;
    const std::uint64_t closings = m_nWizardClosings;
    try {
        const std::string suggestion = SuggestedVarName(m_pApplication.Selection());
        if (!m_pDefVarWizard) {
            ComPtr<IVarDefWizard> created;
            const HRESULT hr = CreateVarDefWizard(created);
            if (FAILED(hr)) return hr;
            if (!m_pDefVarWizard) m_pDefVarWizard = std::move(created);
        }
        const ComPtr<IVarDefWizard> wizard = m_pDefVarWizard;
        // A sink disconnected by an earlier block release is connected again,
        // so that the wizard's events keep reaching the add-in.
        if (!m_pWizardSink) ConnectWizardSink();
        if (m_nWizardClosings != closings) {
            // Closed meanwhile: the connection made for this launch goes too.
            DisconnectWizardSink();
            return S_OK;
        }

        Variant addIn = Variant::Dispatch(m_pAddIn.Get());
        Variant mainNode = Variant::Dispatch(block ? block->m_pMainNode.Get() : nullptr);
        Bstr name = Bstr::FromAnsi(suggestion);
        const std::int32_t window = m_pApplication.Hwnd();
        // What the wizard answers is its own business.
        wizard->ShowWizard(addIn.Raw(), mainNode.Raw(), name.Get(), window);
        return S_OK;
    } catch (const ComError& error) {
        return FAILED(error.Code()) ? error.Code() : E_FAIL;
    }
}

bool CVelXl::ConnectWizardSink() {
    const ComPtr<IVarDefWizard> wizard = m_pDefVarWizard;
    ComPtr<IConnectionPoint> point = WizardEventsPoint(wizard.Get());
    if (!point) return false;
    ComPtr<CVarDefEvents> sink(new CVarDefEvents(weak_from_this(), kWizardReactions));
    DWORD cookie = 0;
    if (FAILED(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie))) {
        sink->Unbind();
        return false;
    }
    // Another launch connected a sink meanwhile: this one goes again.
    if (m_pWizardSink) {
        sink->Unbind();
        point->Unadvise(cookie);
        return true;
    }
    m_dwWizardCookie = cookie;
    m_pWizardSink = std::move(sink);
    return true;
}

// The sink is taken out and unbound first: from then on an event finds no
// controller, whatever the calls below let in.
void CVelXl::DisconnectWizardSink() {
    const ComPtr<CVarDefEvents> sink = std::exchange(m_pWizardSink, nullptr);
    if (!sink) return;
    const DWORD cookie = m_dwWizardCookie;
    const ComPtr<IVarDefWizard> wizard = m_pDefVarWizard;
    // Also when the wizard would not let go of it: the sink no longer
    // reaches this controller.
    sink->Unbind();
    if (ComPtr<IConnectionPoint> point = WizardEventsPoint(wizard.Get())) point->Unadvise(cookie);
}

void CVelXl::CloseVarDefWizard() {
    if (!m_pDefVarWizard) return;
    ++m_nWizardClosings;
    const ComPtr<IVarDefWizard> wizard = m_pDefVarWizard;
    // Unbound before the wizard closes: its dialog may still report.
    if (m_pWizardSink) m_pWizardSink->Unbind();
    wizard->CloseWizard();
    DisconnectWizardSink();
}

}  // namespace vx
