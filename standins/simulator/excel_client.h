// The simulator's road into Excel from its own process: the running
// Application found in the running object table, the workbook of a block by
// its full name, the add-in's published object, and the ranges the simulator
// names in its update requests. Everything goes through IDispatch, as
// automation clients of Excel do; Workbooks.Open, which only this program
// uses, is called by name.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "platform/com_ptr.h"
#include "platform/identities.h"

namespace vx::simulator {

class ExcelClient {
public:
    // Waits (serving calls) until Excel has registered its Application, at
    // most timeoutMs. Raises ComError with the last failure.
    void Connect(DWORD timeoutMs);

    // The open workbook of that full name (compared without regard to case),
    // or the one Workbooks.Open opens from that file.
    ComPtr<IDispatch> FindOrOpenWorkbook(const std::string& fullName, bool& opened);

    // The Object of the add-in's entry in Application.COMAddIns.
    ComPtr<IDispatch> AddInObject(const std::wstring& progId);

    // One cell of the workbook's first worksheet, as a Range.
    ComPtr<IDispatch> FirstWorksheetRange(IDispatch* workbook, const std::string& reference);

private:
    ComPtr<IDispatch> m_application;
};

}  // namespace vx::simulator
