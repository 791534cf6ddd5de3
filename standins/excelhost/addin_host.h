// Excel's COM add-ins as Office loads them: the add-in keys of the registry
// (HKCU over HKLM), one COMAddIns entry per key, and for LoadBehavior 3 the
// object created in process from its ProgID, connected, started and given
// its ribbon. An add-in that fails any of these is soft-disabled: its
// LoadBehavior becomes 2 and Excel goes on without it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/standin_excel.h"
#include "excelhost/excel_session.h"
#include "excelhost/ribbon_host.h"
#include "platform/office.h"

namespace vx::host {

inline constexpr wchar_t kAddinsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins";

struct AddIn {
    std::string progId;
    std::string friendlyName;
    std::string description;
    DWORD loadBehavior = 0;
    bool loaded = false;
    ComPtr<excel::COMAddIn> entry;
    ComPtr<IUnknown> object;
    ComPtr<_IDTExtensibility2> extensibility;
    std::unique_ptr<RibbonHost> ribbon;
};

class AddInHost {
public:
    using Say = std::function<void(const std::string&)>;

    AddInHost(ExcelSession& excel, Say say, RibbonHost::Failure failure, std::function<void()> invalidated);

    // Reads the add-in keys, fills COMAddIns, and loads what loads at start-up.
    void StartUp();
    // OnBeginShutdown, then OnDisconnection(host shutdown), for every loaded
    // add-in, and lets go of everything.
    void Shutdown();

    std::vector<std::unique_ptr<AddIn>>& AddIns() noexcept { return m_addIns; }
    const AddIn* Find(const std::string& progId) const;

private:
    // The parts of the ribbon's load, for the load line.
    struct RibbonTimes {
        double customUI = 0, parse = 0, onLoad = 0, callbacks = 0;
    };
    void Load(AddIn& addIn);
    bool LoadRibbon(AddIn& addIn, RibbonTimes& times);
    void SoftDisable(AddIn& addIn, const std::string& why);

    ExcelSession& m_excel;
    // The XML parser for the add-ins' ribbon documents, made at start-up
    // before any add-in loads: Office has its parser at hand then, so it is
    // no part of an add-in's load.
    ComPtr<IXMLDOMDocument> m_parser;
    HRESULT m_parserError = S_OK;
    Say m_say;
    RibbonHost::Failure m_failure;
    std::function<void()> m_invalidated;
    std::vector<std::unique_ptr<AddIn>> m_addIns;
};

}  // namespace vx::host
