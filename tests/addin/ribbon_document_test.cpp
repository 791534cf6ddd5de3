// The ribbon document: the same for every ribbon Excel asks about, one group
// of eight controls, and every callback it names reached by name through the
// add-in's IDispatch with Office's argument layout.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <vector>

#include "addin/ribbon_document.h"
#include "common/addin_fixture.h"
#include "common/capture.h"
#include "common/simnode_typelib.h"

namespace vx::test {
namespace {

std::wstring CustomUI(IMMConnectExcel* addIn, const wchar_t* ribbonId) {
    ComPtr<IRibbonExtensibility> ribbon = QueryAs<IRibbonExtensibility>(addIn);
    EXPECT_TRUE(ribbon);
    Bstr id(ribbonId), xml;
    EXPECT_EQ(ribbon->GetCustomUI(ribbonId ? id.Get() : nullptr, xml.Put()), S_OK);
    return std::wstring(xml.Get(), xml.Length());
}

// The element names and callback attributes of the document, in order.
std::vector<std::wstring> Matches(const std::wstring& text, const wchar_t* pattern, int group) {
    std::vector<std::wstring> found;
    std::wregex expression(pattern);
    for (auto it = std::wsregex_iterator(text.begin(), text.end(), expression); it != std::wsregex_iterator(); ++it)
        found.push_back((*it)[group].str());
    return found;
}

class RibbonDocument : public AddInSession {};

TEST_F(RibbonDocument, EveryRibbonGetsTheSameDocument) {
    for (const wchar_t* id : {L"Microsoft.Excel.Workbook", L"", static_cast<const wchar_t*>(nullptr), L"Other"})
        EXPECT_EQ(CustomUI(addIn.Get(), id), kRibbonDocument);
    ComPtr<IRibbonExtensibility> ribbon = QueryAs<IRibbonExtensibility>(addIn.Get());
    EXPECT_EQ(ribbon->GetCustomUI(nullptr, nullptr), E_POINTER);
}

TEST_F(RibbonDocument, HoldsOneGroupOfAComboBoxASeparatorAndSixButtons) {
    const std::wstring xml = CustomUI(addIn.Get(), L"Microsoft.Excel.Workbook");
    EXPECT_EQ(xml.rfind(LR"(<?xml version="1.0" encoding="UTF-8"?>)", 0), 0u);
    EXPECT_EQ(Matches(xml, LR"(<group\b)", 0).size(), 1u);
    const std::vector<std::wstring> ids = Matches(xml, LR"re(<(comboBox|separator|button) id="([^"]+)")re", 2);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"ComboDefVarClick", L"separator", L"ButtonDefVarClick",
                                              L"ButtonCancelClick", L"ButtonDeleteClick", L"ButtonRefreshClick",
                                              L"ButtonChangedClick", L"ButtonHelpClick"}));
    EXPECT_EQ(Matches(xml, LR"(size="large")", 0).size(), 6u);
    // Only the group's visibility is bound; no control has its own.
    EXPECT_EQ(Matches(xml, LR"(get(Visible|Enabled)=)", 0).size(), 1u);
}

// Office's layout of each callback: the control (or the ribbon for onLoad)
// first, then the callback's own argument, and the result as the return value.
class RibbonCallbacksByName : public AddInSession {
protected:
    SimNodeTypeLib simNodeLibrary;

    struct Layout {
        VARTYPE second;  // VT_EMPTY: none
        VARTYPE result;  // VT_EMPTY: none expected
    };
};

TEST_F(RibbonCallbacksByName, EveryCallbackOfTheDocumentIsCalledWithOfficesArguments) {
    ASSERT_EQ(simNodeLibrary.Status(), S_OK);
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    const std::map<std::wstring, Layout> layouts = {
        {L"onLoad", {VT_EMPTY, VT_EMPTY}},        {L"getVisible", {VT_EMPTY, VT_BOOL}},
        {L"getItemCount", {VT_EMPTY, VT_I4}},     {L"getItemLabel", {VT_I4, VT_BSTR}},
        {L"getText", {VT_EMPTY, VT_BSTR}},        {L"getSupertip", {VT_EMPTY, VT_BSTR}},
        {L"onChange", {VT_BSTR, VT_EMPTY}},       {L"getLabel", {VT_EMPTY, VT_BSTR}},
        {L"getImage", {VT_EMPTY, VT_DISPATCH}},   {L"getScreentip", {VT_EMPTY, VT_BSTR}},
        {L"onAction", {VT_EMPTY, VT_EMPTY}},
    };
    MessageBoxScript boxes;
    const std::wstring xml = CustomUI(addIn.Get(), L"Microsoft.Excel.Workbook");
    std::wregex binding(LR"x(<(\w+)(?: [^>]*?)? id="(\w+)"|(\w+)="([A-Z]\w*)")x");
    int calls = 0;
    for (auto it = std::wsregex_iterator(xml.begin(), xml.end(), binding); it != std::wsregex_iterator(); ++it) {
        const std::wstring attribute = (*it)[3].str(), callback = (*it)[4].str();
        if (attribute.empty() || !layouts.count(attribute)) continue;
        const Layout& layout = layouts.at(attribute);
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(callback.c_str())};
        ASSERT_EQ(addIn->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << callback;

        ComPtr<excel::RibbonUI> ribbonUI = excel::RibbonUI::Create();
        ComPtr<excel::RibbonControl> ribbonControl = excel::RibbonControl::Create(
            attribute == L"getItemLabel" || attribute == L"onChange" || attribute == L"getItemCount"
                ? "ComboDefVarClick" : "ButtonRefreshClick");
        std::vector<Variant> args;  // reversed, as automation lays them out
        if (layout.second == VT_I4) args.push_back(Variant::I4(0));
        if (layout.second == VT_BSTR) args.push_back(Variant::String(L"FLOW1"));
        args.push_back(Variant::Dispatch(attribute == L"onLoad" ? ribbonUI->Dispatch() : ribbonControl->Dispatch()));
        std::vector<VARIANT> raw;
        for (Variant& arg : args) raw.push_back(arg.Raw());
        DISPPARAMS params{raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
        Variant result;
        EXCEPINFO exception{};
        UINT argError = 0;
        EXPECT_EQ(addIn->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Put(),
                                &exception, &argError),
                  S_OK)
            << callback;
        if (layout.result != VT_EMPTY) {
            EXPECT_EQ(result.Type(), layout.result) << callback;
        }
        ++calls;
    }
    // onLoad, getVisible, five of the combo box and five per button.
    EXPECT_EQ(calls, 2 + 5 + 6 * 5);
    EXPECT_EQ(Controller().GetText(), "FLOW1");  // onChange bound the name
}

}  // namespace
}  // namespace vx::test
