// The add-in driven only as Office and the simulator drive it: every call by
// name through IDispatch, with the Excel stand-in's ribbon objects, from the
// hand-over of a block to its release; at the end every stand-in object is
// back at its baseline.
#include <gtest/gtest.h>

#include "common/addin_fixture.h"
#include "common/capture.h"
#include "common/simnode_typelib.h"
#include "common/test_registry.h"
#include "controller/controller_fixture.h"
#include "helplauncher/help_probe.h"
#include "wizard/wizard_probe.h"

namespace vx::test {
namespace {

class OfficeRoad : public AddInSession {
protected:
    SimNodeTypeLib simNodeLibrary;
    ComPtr<excel::RibbonUI> ribbonUI = excel::RibbonUI::Create();

    void SetUp() override {
        ASSERT_TRUE(standin::wizard::Register());
        ASSERT_TRUE(standin::help::Register());
        standin::wizard::ForgetCalls();
        standin::help::ForgetCalls();
        LoadStandInTextLibrary();
        block.AbsentItems(simnode::AbsentItem::NullNode);
        AddInSession::SetUp();
    }
    void TearDown() override {
        ribbonUI = nullptr;
        AddInSession::TearDown();
        EXPECT_EQ(standin::wizard::LiveObjects(), 0);
        EXPECT_EQ(standin::wizard::ConnectedSinks(), 0);
        EXPECT_EQ(standin::help::LiveObjects(), 0);
        standin::wizard::Unregister();
        standin::help::Unregister();
    }

    // Invokes a method of IMMConnectExcel by name; args in declared order.
    Variant Call(const wchar_t* name, std::vector<Variant> args, HRESULT expected = S_OK) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        EXPECT_EQ(addIn->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
        std::vector<VARIANT> raw;
        for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(it->Raw());
        DISPPARAMS params{raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
        Variant result;
        EXCEPINFO exception{};
        const HRESULT hr =
            addIn->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Put(), &exception, nullptr);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        if (expected == S_OK) {
            EXPECT_EQ(hr, S_OK) << name;
        } else {
            EXPECT_TRUE(FAILED(hr)) << name;
        }
        return result;
    }
    Variant Control(const char* id) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
        return Variant::Dispatch(control->Dispatch());
    }
    void Press(const char* button) { Call(L"ButtonClicked", {Control(button)}); }
    void Pick(const char* name) { Call(L"OnChange", {Control("ComboDefVarClick"), Variant::AnsiString(name)}); }
    void SelectCell(const char* cell) {
        ComPtr<excel::Range> range = sheet->RangeObject(cell);
        app->SetActiveCell(sheet, cell);
        app->SetSelection(range->Dispatch());
        app->FireSheetSelectionChange(sheet->Dispatch(), range->Dispatch());
    }
    std::string RefersTo(const std::string& text) const {
        for (const auto& entry : workbook->NameList())
            if (entry.name == text) return entry.refersTo;
        return {};
    }
};

TEST_F(OfficeRoad, FromHandOverToRelease) {
    ASSERT_EQ(simNodeLibrary.Status(), S_OK);
    // Excel's start-up, the ribbon document and onLoad.
    ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_Startup, nullptr, nullptr), S_OK);
    ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    Bstr document;
    ASSERT_EQ(QueryAs<IRibbonExtensibility>(addIn.Get())->GetCustomUI(nullptr, document.Put()), S_OK);
    Call(L"OnLoad", {Variant::Dispatch(ribbonUI->Dispatch())});

    // The simulator hands the block over, by name from its own process.
    Bstr key = Bstr::FromAnsi(kWorkbookPath);
    BSTR rawKey = key.Get();
    Variant keyRef;
    V_VT(keyRef.Put()) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&keyRef.Raw()) = &rawKey;
    Call(L"CESetExcelBlockNodes", {Variant::Dispatch(block.TopNode()), Variant::Dispatch(block.MainNode()), keyRef});
    V_VT(&keyRef.Raw()) = VT_EMPTY;

    // The group is shown and the combo box lists the block's variables.
    EXPECT_EQ(V_BOOL(&Call(L"GetEnabled", {Control("Velmora")}).Raw()), VARIANT_TRUE);
    const long count = V_I4(&Call(L"GetItemCount", {Control("ComboDefVarClick")}).Raw());
    std::vector<std::string> items;
    for (long i = 0; i < count; ++i)
        items.push_back(Call(L"GetItemLabel", {Control("ComboDefVarClick"), Variant::I4(i)}).TextOrEmpty());
    EXPECT_EQ(items, (std::vector<std::string>{"FLOW1", "TEMPS", "LTEMPS", "DUTY", "K1"}));
    EXPECT_FALSE(Call(L"GetButtonLabel", {Control("ButtonDefVarClick")}).TextOrEmpty().empty());

    // A name picked in the combo box binds the active cell.
    Pick("FLOW1");
    EXPECT_EQ(RefersTo("FLOW1"), "=Sheet1!$B$2");
    EXPECT_EQ(sheet->Cell("B2").borderColor, 0x008000u);
    EXPECT_EQ(Call(L"GetText", {Control("ComboDefVarClick")}).TextOrEmpty(), "FLOW1");

    // Define on an unbound cell: the wizard suggests its name; OK binds.
    SelectCell("C3");
    EXPECT_EQ(Call(L"GetText", {Control("ComboDefVarClick")}).TextOrEmpty(), "");
    Press("ButtonDefVarClick");
    EXPECT_EQ(standin::wizard::DialogText(), "CC3CC");
    ASSERT_TRUE(standin::wizard::PressOk("TEMPS"));
    EXPECT_EQ(RefersTo("TEMPS"), "=Sheet1!$C$3");
    SelectCell("D3");
    Pick("LTEMPS");
    EXPECT_EQ(sheet->Cell("D3").borderColor, 0x808080u);

    // Cancel unbinds the active cell.
    SelectCell("B2");
    Press("ButtonCancelClick");
    EXPECT_EQ(RefersTo("FLOW1"), "");
    EXPECT_EQ(sheet->Cell("B2").borderLineStyle, xlLineStyleNone);

    // Delete of the vector: answered Cancel, then OK.
    SelectCell("C3");
    {
        MessageBoxScript boxes({IDCANCEL, IDOK});
        Press("ButtonDeleteClick");
        EXPECT_EQ(RefersTo("TEMPS"), "=Sheet1!$C$3");
        Press("ButtonDeleteClick");
        EXPECT_EQ(boxes.Shown().size(), 2u);
    }
    EXPECT_EQ(RefersTo("TEMPS"), "");
    EXPECT_EQ(RefersTo("LTEMPS"), "");
    EXPECT_EQ(sheet->Cell("D3").borderLineStyle, xlLineStyleNone);
    EXPECT_EQ(block.List(kSimInputVarType).Labels(), (std::vector<std::string>{"FLOW1", "DUTY", "K1"}));

    // Refresh re-marks what is bound.
    SelectCell("B4");
    Pick("DUTY");
    sheet->SetCell("B4", excel::CellState{});
    Press("ButtonRefreshClick");
    EXPECT_EQ(sheet->Cell("B4").borderColor, 0xFF0000u);

    // Changed writes the marker and restores the value.
    Press("ButtonChangedClick");
    const auto& writes = block.InputNode(kSimInputHandle).Writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(V_I4(&writes[1].value.Raw()), 99999);
    EXPECT_EQ(V_I4(&writes[2].value.Raw()), 7);

    // Help shows the one topic.
    Press("ButtonHelpClick");
    EXPECT_EQ(standin::help::Calls().back().method, "HtmlHelpDisplayTopic");

    // The simulator's update requests in each mode.
    ComPtr<excel::Range> cell = sheet->RangeObject("B4");
    Variant var = Variant::AnsiString("DUTY");
    Variant keyText = Variant::AnsiString(kWorkbookPath);
    Call(L"UpdateExcel", {keyText, var, Variant::Dispatch(cell->Dispatch()), Variant::Bool(true)}, E_FAIL);
    const int before = ribbonUI->Calls("Invalidate");
    Variant ribbonOnly;  // a VARIANT_BOOL of 1, not VARIANT_TRUE
    V_VT(ribbonOnly.Put()) = VT_BOOL;
    V_BOOL(&ribbonOnly.Raw()) = 1;
    Call(L"UpdateExcel", {keyText, var, Variant::Dispatch(cell->Dispatch()), ribbonOnly});
    EXPECT_EQ(ribbonUI->Calls("Invalidate"), before + 1);
    block.List(kSimInputWriteVar).Remove("1");
    block.Read("DUTY");
    Call(L"UpdateExcel", {keyText, var, Variant::Dispatch(cell->Dispatch()), Variant::Bool(false)});
    EXPECT_EQ(sheet->Cell("B4").borderColor, 0x008000u);
    cell = nullptr;

    // The simulator lets go; the ribbon answers nothing from then on.
    Call(L"CEReleasePointers", {});
    EXPECT_EQ(Call(L"GetText", {Control("ComboDefVarClick")}).TextOrEmpty(), "");
    EXPECT_EQ(standin::wizard::ConnectedSinks(), 0);
}

}  // namespace
}  // namespace vx::test
