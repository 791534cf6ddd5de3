#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/addin_fixture.h"
#include "common/capture.h"
#include "common/com_object.h"
#include "common/simnode_typelib.h"

namespace vx::test {
namespace {

const std::string kKey = kWorkbookPath;

// An object that remembers whether anyone asked it for an interface. It
// lives on the stack; its count shows who holds it.
class QueryRecorder : public kit::ComObject<IUnknown> {
public:
    QueryRecorder() : ComObject("test", "QueryRecorder", kit::Lifetime::Unowned) {}
    int queries = 0;

private:
    HRESULT OnQuery(REFIID) noexcept override {
        ++queries;
        return S_OK;
    }
};

class Automation : public AddInSession {
protected:
    Bstr Name(const std::string& text) { return Bstr::FromAnsi(text); }
    simnode::CSimNode& Main() { return block.Main(); }
};

// ---- CESetExcelBlockNodes ---------------------------------------------------

TEST_F(Automation, BlockNodesNeedANamePointerAListenerAndAController) {
    EXPECT_EQ(addIn->CESetExcelBlockNodes(block.TopNode(), block.MainNode(), nullptr), E_POINTER);
    // Connected at Excel's start-up: a controller, but no listener yet.
    ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_Startup, nullptr, nullptr), S_OK);
    const ULONG mainRefs = Main().RefCount();
    EXPECT_EQ(HandOver(), E_FAIL);
    EXPECT_EQ(Main().RefCount(), mainRefs);
    EXPECT_FALSE(AttachedOf(Controller()).main);

    ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    EXPECT_EQ(addIn->CEReleasePointers(), S_OK);
    EXPECT_EQ(HandOver(), E_FAIL);
    EXPECT_EQ(Main().RefCount(), mainRefs);
}

TEST_F(Automation, HandingOverStoresTheNodesAndAttachesTheBlock) {
    Connect();
    DebugCapture debug;
    const ULONG mainRefs = Main().RefCount();
    const ULONG topRefs = block.Top()->RefCount();
    ASSERT_EQ(HandOver(), S_OK);

    EXPECT_TRUE(debug.Has("CESetExcelBlockNodes:: Adding WorkBookName\n"));
    EXPECT_TRUE(debug.Has("CESetExcelBlockNodes C:\\blocks\\Calc.xlsx\n"));
    ASSERT_EQ(Listener().m_mapMainNodes.count(kKey), 1u);
    EXPECT_EQ(Listener().m_mapMainNodes.at(kKey).Get(), block.MainNode());
    EXPECT_EQ(Listener().m_mapTopNodes.at(kKey).Get(), block.TopNode());
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode());
    // One reference for the map, one for the controller.
    EXPECT_EQ(Main().RefCount(), mainRefs + 2);
    EXPECT_EQ(block.Top()->RefCount(), topRefs + 2);

    // The same nodes again: the counts stay.
    ASSERT_EQ(HandOver(), S_OK);
    EXPECT_EQ(Main().RefCount(), mainRefs + 2);
    EXPECT_EQ(block.Top()->RefCount(), topRefs + 2);
}

TEST_F(Automation, ASecondBlockForTheSameKeyReplacesTheFirst) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    simnode::Block second = SampleBlock();
    const ULONG firstMainRefs = Main().RefCount();
    const ULONG firstTopRefs = block.Top()->RefCount();

    Bstr name = Name(kKey);
    BSTR raw = name.Get();
    ASSERT_EQ(addIn->CESetExcelBlockNodes(second.TopNode(), second.MainNode(), &raw), S_OK);
    EXPECT_EQ(Listener().m_mapMainNodes.size(), 1u);
    EXPECT_EQ(Listener().m_mapMainNodes.at(kKey).Get(), second.MainNode());
    EXPECT_EQ(Listener().m_mapTopNodes.at(kKey).Get(), second.TopNode());
    // The maps and the controller let go of the first pair.
    EXPECT_EQ(Main().RefCount(), firstMainRefs - 2);
    EXPECT_EQ(block.Top()->RefCount(), firstTopRefs - 2);
    EXPECT_EQ(addIn->CEReleasePointers(), S_OK);
}

TEST_F(Automation, ANullMainNodeTakesTheWorkbookOffTheList) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    const ULONG mainRefs = Main().RefCount();
    Bstr name = Name(kKey);
    BSTR raw = name.Get();
    DebugCapture debug;
    ASSERT_EQ(addIn->CESetExcelBlockNodes(block.TopNode(), nullptr, &raw), S_OK);
    EXPECT_EQ(Listener().m_mapMainNodes.count(kKey), 0u);
    EXPECT_EQ(Listener().SavedWorkBks(), 0u);
    // The top node alone is kept, but is not looked at without a main node.
    EXPECT_EQ(Listener().m_mapTopNodes.count(kKey), 1u);
    EXPECT_FALSE(debug.Has("CESetExcelBlockNodes:: Adding WorkBookName\n"));
    EXPECT_EQ(Main().RefCount(), mainRefs - 1);
}

// ---- GetBlockMainNode -------------------------------------------------------

TEST_F(Automation, MainNodeLookupChecksItsArguments) {
    ISimNode* node = reinterpret_cast<ISimNode*>(0xdeadbeef);
    Bstr name = Name(kKey);
    EXPECT_EQ(addIn->GetBlockMainNode(name.Get(), nullptr), E_INVALIDARG);
    // An empty name is refused even while the maps are empty, and before a
    // listener exists.
    EXPECT_EQ(addIn->GetBlockMainNode(nullptr, &node), E_INVALIDARG);
    Bstr empty(L"");
    EXPECT_EQ(addIn->GetBlockMainNode(empty.Get(), &node), E_INVALIDARG);
    EXPECT_EQ(node, reinterpret_cast<ISimNode*>(0xdeadbeef));
    EXPECT_EQ(addIn->GetBlockMainNode(name.Get(), &node), S_OK);
    EXPECT_EQ(node, reinterpret_cast<ISimNode*>(0xdeadbeef));
}

TEST_F(Automation, MainNodeLookupHandsOutANewReferenceAndChangesNothing) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    const ULONG mainRefs = Main().RefCount();

    ComPtr<ISimNode> found;
    Bstr name = Name(kKey);
    ASSERT_EQ(addIn->GetBlockMainNode(name.Get(), found.Put()), S_OK);
    EXPECT_EQ(found.Get(), block.MainNode());
    EXPECT_EQ(Main().RefCount(), mainRefs + 1);
    found = nullptr;

    // A key never stored, and the same key in other letter case.
    for (const char* other : {"C:\\blocks\\Other.xlsx", "c:\\blocks\\calc.xlsx"}) {
        ISimNode* node = reinterpret_cast<ISimNode*>(0xdeadbeef);
        Bstr otherName = Name(other);
        EXPECT_EQ(addIn->GetBlockMainNode(otherName.Get(), &node), S_OK) << other;
        EXPECT_EQ(node, reinterpret_cast<ISimNode*>(0xdeadbeef)) << other;
    }
    EXPECT_EQ(Listener().m_mapMainNodes.size(), 1u);
    EXPECT_EQ(Listener().m_mapTopNodes.size(), 1u);
    EXPECT_EQ(Main().RefCount(), mainRefs);
}

// ---- SetNewVarName and UpdateExcel -----------------------------------------

TEST_F(Automation, NewVariableNamesNeedAControllerAndAName) {
    Bstr name = Name("FLOW1");
    EXPECT_EQ(addIn->SetNewVarName(name.Get()), E_FAIL);
    Connect();
    EXPECT_EQ(addIn->SetNewVarName(nullptr), E_INVALIDARG);
    Bstr empty(L"");
    EXPECT_EQ(addIn->SetNewVarName(empty.Get()), E_INVALIDARG);
    EXPECT_EQ(addIn->SetNewVarName(name.Get()), S_OK);
}

TEST_F(Automation, UpdateRequestsCheckTheirArgumentsByMode) {
    Bstr key = Name(kKey), var = Name("FLOW1"), empty(L"");
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), var.Get(), nullptr, VARIANT_FALSE), E_FAIL);
    ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_Startup, nullptr, nullptr), S_OK);
    // A controller without a listener is not enough.
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), var.Get(), nullptr, VARIANT_FALSE), E_FAIL);
    ASSERT_EQ(AddIn().OnStartupComplete(nullptr), S_OK);
    ASSERT_EQ(HandOver(), S_OK);

    // The toolbar check looks at nothing else: no toolbar is ever registered.
    QueryRecorder notARange;
    EXPECT_EQ(addIn->UpdateExcel(empty.Get(), var.Get(), &notARange, VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(notARange.queries, 0);
    // Any other value is a full update, which needs a block key.
    EXPECT_EQ(addIn->UpdateExcel(empty.Get(), var.Get(), nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(addIn->UpdateExcel(nullptr, var.Get(), nullptr, VARIANT_FALSE), E_INVALIDARG);

    // The range: none is fine, a range is fine, anything else is refused
    // after the update has run.
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), var.Get(), nullptr, VARIANT_FALSE), S_OK);
    ComPtr<excel::Range> cell = sheet->RangeObject("B2");
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), var.Get(), cell->Dispatch(), VARIANT_FALSE), S_OK);
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), var.Get(), sheet->Dispatch(), VARIANT_FALSE), E_NOINTERFACE);
    EXPECT_EQ(addIn->UpdateExcel(key.Get(), var.Get(), &notARange, 1), E_NOINTERFACE);
    EXPECT_EQ(notARange.RefCount(), 1u);
}

// ---- CEReleasePointers and the ribbon callbacks ------------------------------

TEST_F(Automation, ReleasingLetsGoOfEverythingAndSilencesTheRibbon) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    const ULONG mainRefs = Main().RefCount();
    ASSERT_EQ(addIn->CEReleasePointers(), S_OK);
    EXPECT_EQ(AddIn().Controller(), nullptr);
    EXPECT_EQ(AddIn().Listener(), nullptr);
    EXPECT_EQ(app->Events().Connections(), 0u);
    EXPECT_EQ(Main().RefCount(), mainRefs - 2);

    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("ButtonDefVarClick");
    IDispatch* ribbon = control->Dispatch();
    BSTR text = reinterpret_cast<BSTR>(0xdeadbeef);
    VARIANT_BOOL enabled = 0x1234;
    LONG count = 0x1234;
    IPictureDisp* picture = reinterpret_cast<IPictureDisp*>(0xdeadbeef);
    EXPECT_EQ(addIn->OnLoad(ribbon), S_OK);
    EXPECT_EQ(addIn->ButtonClicked(ribbon), S_OK);
    EXPECT_EQ(addIn->GetButtonLabel(ribbon, &text), S_OK);
    EXPECT_EQ(addIn->GetEnabled(ribbon, &enabled), S_OK);
    EXPECT_EQ(addIn->GetItemLabel(ribbon, 0, &text), S_OK);
    EXPECT_EQ(addIn->GetItemCount(ribbon, &count), S_OK);
    EXPECT_EQ(addIn->GetText(ribbon, &text), S_OK);
    EXPECT_EQ(addIn->OnChange(ribbon, nullptr), S_OK);
    EXPECT_EQ(addIn->GetScreenTip(ribbon, &text), S_OK);
    EXPECT_EQ(addIn->GetSuperTip(ribbon, &text), S_OK);
    EXPECT_EQ(addIn->GetImage(ribbon, &picture), S_OK);
    EXPECT_EQ(text, reinterpret_cast<BSTR>(0xdeadbeef));
    EXPECT_EQ(enabled, 0x1234);
    EXPECT_EQ(count, 0x1234);
    EXPECT_EQ(picture, reinterpret_cast<IPictureDisp*>(0xdeadbeef));
    // Without a controller even null out pointers are fine.
    EXPECT_EQ(addIn->GetText(ribbon, nullptr), S_OK);
}

TEST_F(Automation, RibbonCallbacksAnswerFromTheController) {
    Connect();
    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("ComboDefVarClick");
    IDispatch* ribbon = control->Dispatch();
    EXPECT_EQ(addIn->GetText(ribbon, nullptr), E_POINTER);
    EXPECT_EQ(addIn->GetEnabled(ribbon, nullptr), E_POINTER);
    EXPECT_EQ(addIn->GetItemCount(ribbon, nullptr), E_POINTER);

    // The group is shown for the first worksheet and hidden for another.
    ComPtr<excel::Worksheet> second = workbook->AddWorksheet("Sheet2");
    VARIANT_BOOL enabled = 0x1234;
    for (bool first : {false, true, false}) {
        Controller().WorkbookSheetActivate(xl::Worksheet::Query((first ? sheet : second)->Dispatch()));
        ASSERT_EQ(addIn->GetEnabled(ribbon, &enabled), S_OK);
        EXPECT_EQ(enabled, first ? VARIANT_TRUE : VARIANT_FALSE) << first;
    }
    Controller().SetComboText("FLOW1");
    Bstr text;
    ASSERT_EQ(addIn->GetText(ribbon, text.Put()), S_OK);
    EXPECT_STREQ(text.Get(), L"FLOW1");
    Controller().SetComboText("");
    ASSERT_EQ(addIn->GetText(ribbon, text.Put()), S_OK);
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text.Length(), 0u);
}

// ---- reached by name, as Office and the simulator's scripts do --------------

class ByName : public Automation {
protected:
    SimNodeTypeLib simNodeLibrary;

    DISPID IdOf(const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        EXPECT_EQ(addIn->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
        return id;
    }

    HRESULT Call(const wchar_t* name, std::vector<VARIANT> reversedArgs, VARIANT* result) {
        DISPPARAMS params{reversedArgs.data(), nullptr, static_cast<UINT>(reversedArgs.size()), 0};
        return addIn->Invoke(IdOf(name), IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }
};

TEST_F(ByName, EveryMethodHasItsDispid) {
    ASSERT_EQ(simNodeLibrary.Status(), S_OK);
    UINT count = 0;
    EXPECT_EQ(addIn->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    const wchar_t* names[] = {L"CESetExcelBlockNodes", L"GetBlockMainNode", L"SetNewVarName", L"UpdateExcel",
                              L"CEReleasePointers",    L"OnLoad",           L"ButtonClicked", L"GetButtonLabel",
                              L"GetEnabled",           L"GetItemLabel",     L"GetItemCount",  L"GetText",
                              L"OnChange",             L"GetScreenTip",     L"GetSuperTip",   L"GetImage"};
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(IdOf(names[i]), static_cast<DISPID>(0x60020000 + i)) << static_cast<const void*>(names[i]);
}

// Office's calls of the callbacks are answered without the type library;
// the answers are the library's own, for every control, for an object that
// is no ribbon control and for none: the same texts (an unanswered one
// included), the same flag and count, a picture of the same shared icon.
// Every other shape of the call is left to the library.
TEST_F(ByName, OfficesCallsAnswerAsTheTypeLibraryDoes) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(addIn->GetTypeInfo(0, 0, info.Put()), S_OK);
    std::vector<ComPtr<excel::RibbonControl>> controls;
    for (const char* id : {"ComboDefVarClick", "ButtonDefVarClick", "ButtonCancelClick", "ButtonDeleteClick",
                           "ButtonRefreshClick", "ButtonChangedClick", "ButtonHelpClick", "NoSuchControl"})
        controls.push_back(excel::RibbonControl::Create(id));
    std::vector<IDispatch*> objects;
    for (const auto& control : controls) objects.push_back(control->Dispatch());
    objects.push_back(app->Dispatch());
    objects.push_back(nullptr);
    struct Asked {
        const wchar_t* name;
        std::optional<LONG> index;
    };
    const Asked asked[] = {{L"GetButtonLabel", {}}, {L"GetScreenTip", {}}, {L"GetSuperTip", {}},
                           {L"GetText", {}},        {L"GetEnabled", {}},   {L"GetItemCount", {}},
                           {L"GetItemLabel", 0},    {L"GetItemLabel", 5},  {L"GetImage", {}}};
    for (IDispatch* object : objects) {
        for (const Asked& ask : asked) {
            const std::string where = ToAnsi(std::wstring_view(ask.name)) + " of object " +
                                      std::to_string(&object - objects.data());
            VARIANT args[2];
            UINT count = 1;
            if (ask.index) {
                V_VT(&args[0]) = VT_I4;
                V_I4(&args[0]) = *ask.index;
                count = 2;
            }
            V_VT(&args[count - 1]) = VT_DISPATCH;
            V_DISPATCH(&args[count - 1]) = object;
            DISPPARAMS params{args, nullptr, count, 0};
            Variant direct, library;
            const HRESULT hrDirect =
                addIn->Invoke(IdOf(ask.name), IID_NULL, 0, DISPATCH_METHOD, &params, direct.Put(), nullptr, nullptr);
            const HRESULT hrLibrary = info->Invoke(static_cast<IMMConnectExcel*>(addIn.Get()), IdOf(ask.name),
                                                   DISPATCH_METHOD, &params, library.Put(), nullptr, nullptr);
            EXPECT_EQ(hrDirect, hrLibrary) << where;
            ASSERT_EQ(direct.Type(), library.Type()) << where;
            if (direct.Type() != VT_DISPATCH) {
                EXPECT_EQ(VarCmp(const_cast<VARIANT*>(&direct.Raw()), const_cast<VARIANT*>(&library.Raw()), 0, 0),
                          static_cast<HRESULT>(VARCMP_EQ))
                    << where;
                continue;
            }
            ComPtr<IPicture> ours = QueryAs<IPicture>(direct.ObjectOrNull());
            ComPtr<IPicture> theirs = QueryAs<IPicture>(library.ObjectOrNull());
            ASSERT_EQ(ours != nullptr, theirs != nullptr) << where;
            if (!ours) continue;
            OLE_HANDLE a = 0, b = 0;
            ours->get_Handle(&a);
            theirs->get_Handle(&b);
            EXPECT_EQ(a, b) << where << ": the same shared icon";
        }
    }
    // Two arguments are the library's to refuse.
    VARIANT args[2];
    V_VT(&args[0]) = VT_DISPATCH;
    V_DISPATCH(&args[0]) = objects[1];
    args[1] = args[0];
    DISPPARAMS two{args, nullptr, 2, 0};
    Variant result;
    EXPECT_EQ(addIn->Invoke(IdOf(L"GetImage"), IID_NULL, 0, DISPATCH_METHOD, &two, result.Put(), nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
}

TEST_F(ByName, TheSimulatorHandsOverABlockThroughInvoke) {
    ASSERT_EQ(simNodeLibrary.Status(), S_OK);
    Connect();
    Bstr key = Bstr::FromAnsi(kKey);
    BSTR raw = key.Get();
    VARIANT args[3];
    // In reverse: the name by reference, then the main node, then the top node.
    V_VT(&args[0]) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&args[0]) = &raw;
    V_VT(&args[1]) = VT_DISPATCH;
    V_DISPATCH(&args[1]) = block.MainNode();
    V_VT(&args[2]) = VT_DISPATCH;
    V_DISPATCH(&args[2]) = block.TopNode();
    Variant result;
    ASSERT_EQ(Call(L"CESetExcelBlockNodes", {args[0], args[1], args[2]}, result.Put()), S_OK);
    EXPECT_EQ(Listener().m_mapMainNodes.at(kKey).Get(), block.MainNode());

    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("ComboDefVarClick");
    VARIANT ribbon;
    V_VT(&ribbon) = VT_DISPATCH;
    V_DISPATCH(&ribbon) = control->Dispatch();
    ASSERT_EQ(Call(L"GetItemCount", {ribbon}, result.Put()), S_OK);
    EXPECT_EQ(result.Type(), VT_I4);
    EXPECT_EQ(V_I4(&result.Raw()), 5);
    EXPECT_EQ(Call(L"CEReleasePointers", {}, result.Put()), S_OK);
}

// A copy of the add-in's library registered as its installation registers
// it, under its own locale 0x409; the copy's description of IMMConnectExcel
// tells it apart from the library in the module's resources.
class RegisteredLibrary {
public:
    static constexpr wchar_t kMark[] = L"the registered copy";

    RegisteredLibrary() {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        m_path = std::wstring(folder) + L"vx_registered_addin.tlb";
        ComPtr<ICreateTypeLib2> library;
        ComPtr<ICreateTypeInfo> info;
        m_hr = CreateTypeLib2(SYS_WIN64, m_path.c_str(), library.Put());
        if (SUCCEEDED(m_hr)) m_hr = library->SetGuid(LIBID_VuriRirivIriZaZUDLib);
        if (SUCCEEDED(m_hr)) m_hr = library->SetVersion(kTypeLibMajor, kTypeLibMinor);
        if (SUCCEEDED(m_hr)) m_hr = library->SetLcid(kTypeLibLocale);
        if (SUCCEEDED(m_hr)) m_hr = library->CreateTypeInfo(const_cast<LPOLESTR>(L"IMMConnectExcel"), TKIND_INTERFACE,
                                                            info.Put());
        if (SUCCEEDED(m_hr)) m_hr = info->SetGuid(__uuidof(IMMConnectExcel));
        if (SUCCEEDED(m_hr)) m_hr = info->SetDocString(const_cast<LPOLESTR>(kMark));
        if (SUCCEEDED(m_hr)) m_hr = info->LayOut();
        if (SUCCEEDED(m_hr)) m_hr = library->SaveAllChanges();
        ComPtr<ITypeLib> saved;
        if (SUCCEEDED(m_hr)) m_hr = LoadTypeLibEx(m_path.c_str(), REGKIND_NONE, saved.Put());
        if (SUCCEEDED(m_hr)) m_hr = RegisterTypeLib(saved.Get(), m_path.data(), nullptr);
    }
    ~RegisteredLibrary() {
        UnRegisterTypeLib(LIBID_VuriRirivIriZaZUDLib, kTypeLibMajor, kTypeLibMinor, kTypeLibLocale, SYS_WIN64);
        DeleteFileW(m_path.c_str());
    }
    HRESULT Status() const { return m_hr; }

private:
    std::wstring m_path;
    HRESULT m_hr;
};

TEST_F(Automation, TheDispatchPartIsServedFromTheRegisteredLibrary) {
    RegisteredLibrary registered;
    ASSERT_EQ(registered.Status(), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(addIn->GetTypeInfo(0, 0, info.Put()), S_OK);
    Bstr description;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, nullptr, description.Put(), nullptr, nullptr), S_OK);
    EXPECT_STREQ(description.Get(), RegisteredLibrary::kMark);
}

}  // namespace
}  // namespace vx::test
