// Controller operations that the automation interface already forwards to,
// and whose behaviour is built with the commands, the wizard bridge and the
// simulator's update requests. Until then each answers as "nothing done".
#include "controller/VelXl.h"

namespace vx {

void CVelXl::OnChange(const std::string& text) { m_strComboText = text; }

HRESULT CVelXl::ButtonClicked(IDispatch*) { return S_OK; }

bool CVelXl::DefineVarAtActiveCell(const std::string&) { return true; }

ComPtr<IUnknown> CVelXl::FindWorkbookToolBar() { return nullptr; }

void CVelXl::UpdateVarCell(ISimNode*, const std::string&, const xl::Range&, VARIANT_BOOL) {}

}  // namespace vx
