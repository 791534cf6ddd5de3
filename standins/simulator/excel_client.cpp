#include "simulator/excel_client.h"

#include <oleauto.h>

#include "session/session_link.h"
#include "platform/ansi_text.h"
#include "platform/com_error.h"
#include "platform/com_types.h"
#include "platform/dispatch.h"

namespace vx::simulator {

void ExcelClient::Connect(DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    HRESULT hr = S_OK;
    for (;;) {
        ComPtr<IUnknown> unknown;
        hr = GetActiveObject(session::CLSID_ExcelApplication, nullptr, unknown.Put());
        if (SUCCEEDED(hr)) {
            m_application = QueryAs<IDispatch>(unknown.Get(), IID_IDispatch, &hr);
            if (m_application) return;
        }
        if (GetTickCount64() >= deadline) throw ComError(hr);
        session::PumpingWait({}, 50);
    }
}

ComPtr<IDispatch> ExcelClient::FindOrOpenWorkbook(const std::string& fullName, bool& opened) {
    opened = false;
    ComPtr<IDispatch> workbooks =
        ObjectResult(GetProperty(m_application.Get(), dispid::application::Workbooks, IID_ExcelApplication),
                     IID_ExcelApplication);
    const long count = LongResult(GetProperty(workbooks.Get(), dispid::workbooks::Count, IID_ExcelWorkbooks),
                                  IID_ExcelWorkbooks);
    for (long i = 1; i <= count; ++i) {
        ComPtr<IDispatch> workbook = ObjectResult(
            GetProperty(workbooks.Get(), dispid::workbooks::Item, IID_ExcelWorkbooks, {Variant::I4(i)}),
            IID_ExcelWorkbooks);
        const std::string name =
            TextResult(GetProperty(workbook.Get(), dispid::workbook::FullName, IID_ExcelWorkbook), IID_ExcelWorkbook);
        if (AnsiEqualIgnoringCase(name, fullName)) return workbook;
    }
    // Workbooks.Open is no member the add-in knows; ask Excel for it by name.
    Bstr member(L"Open");
    LPOLESTR names[] = {member.Get()};
    DISPID open = DISPID_UNKNOWN;
    ThrowIfFailed(workbooks->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &open), IID_ExcelWorkbooks);
    ComPtr<IDispatch> workbook = ObjectResult(
        CallMethod(workbooks.Get(), open, IID_ExcelWorkbooks, {Variant::AnsiString(fullName)}), IID_ExcelWorkbooks);
    if (!workbook) throw ComError(E_FAIL, IID_ExcelWorkbooks);
    opened = true;
    return workbook;
}

ComPtr<IDispatch> ExcelClient::AddInObject(const std::wstring& progId) {
    ComPtr<IDispatch> addIns =
        ObjectResult(GetProperty(m_application.Get(), dispid::application::COMAddIns, IID_ExcelApplication),
                     IID_ExcelApplication);
    ComPtr<IDispatch> entry = ObjectResult(
        CallMethod(addIns.Get(), dispid::comaddins::Item, IID_OfficeCOMAddIns, {Variant::String(progId)}),
        IID_OfficeCOMAddIns);
    ComPtr<IDispatch> object =
        ObjectResult(GetProperty(entry.Get(), dispid::comaddin::Object, IID_OfficeCOMAddIn), IID_OfficeCOMAddIn);
    if (!object) throw ComError(E_NOINTERFACE, IID_OfficeCOMAddIn);
    return object;
}

ComPtr<IDispatch> ExcelClient::FirstWorksheetRange(IDispatch* workbook, const std::string& reference) {
    ComPtr<IDispatch> worksheets =
        ObjectResult(GetProperty(workbook, dispid::workbook::Worksheets, IID_ExcelWorkbook), IID_ExcelWorkbook);
    ComPtr<IDispatch> first = ObjectResult(
        GetProperty(worksheets.Get(), dispid::sheets::Item, IID_ExcelSheets, {Variant::I4(1)}), IID_ExcelSheets);
    return ObjectResult(
        GetProperty(first.Get(), dispid::worksheet::Range, IID_ExcelWorksheet, {Variant::AnsiString(reference)}),
        IID_ExcelWorksheet);
}

}  // namespace vx::simulator
