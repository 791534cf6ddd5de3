// Office's calls of the ribbon callbacks, and the names it asks for, are
// answered without the type library. Their answers must be the library's own
// to the letter: the same DISPIDs, the same HRESULT, the same result and
// exception, and the callback run once, whatever it answers (S_OK, another
// success code, a failure with or without error information). Every other
// name and shape of the call stays the library's.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <cwctype>
#include <string>
#include <vector>

#include "addin/MMConnectExcel.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace vx::test {
namespace {

constexpr TypeLibSource kLibrary{LIBID_VuriRirivIriZaZUDLib, kTypeLibMajor, kTypeLibMinor, kTypeLibLocale, true};

// What every callback of the scripted object answers.
struct Script {
    HRESULT hr = S_OK;
    bool writes = true;  // false: the [retval] is left as the caller passed it
    std::wstring text = L"Define";
    VARIANT_BOOL flag = VARIANT_TRUE;
    LONG number = 7;
    IPictureDisp* picture = nullptr;
    const wchar_t* description = nullptr;  // error information set with a failure
};

// IMMConnectExcel served like the add-in's (its IDispatch part from the type
// library, the callbacks answered directly), with callbacks that answer a
// script and record how they were called.
class ScriptedCallbacks final : public TypeLibDispatch<IMMConnectExcel> {
public:
    explicit ScriptedCallbacks(const Script& script) : TypeLibDispatch(kLibrary), m_script(script) {}

    int calls = 0;
    IDispatch* control = nullptr;
    LONG index = -1;
    std::wstring changed;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != __uuidof(IMMConnectExcel)) return E_NOINTERFACE;
        *object = static_cast<IMMConnectExcel*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CESetExcelBlockNodes(ISimNode*, ISimNode*, BSTR*) override { return Answer(); }
    HRESULT STDMETHODCALLTYPE GetBlockMainNode(BSTR, ISimNode**) override { return Answer(); }
    HRESULT STDMETHODCALLTYPE SetNewVarName(BSTR) override { return Answer(); }
    HRESULT STDMETHODCALLTYPE UpdateExcel(BSTR, BSTR, IUnknown*, VARIANT_BOOL) override { return Answer(); }
    HRESULT STDMETHODCALLTYPE CEReleasePointers() override { return Answer(); }
    HRESULT STDMETHODCALLTYPE OnLoad(IDispatch* ribbon) override { return Seen(ribbon); }
    HRESULT STDMETHODCALLTYPE ButtonClicked(IDispatch* ribbon) override { return Seen(ribbon); }
    HRESULT STDMETHODCALLTYPE OnChange(IDispatch* ribbon, BSTR text) override {
        changed = text ? text : L"(null)";
        return Seen(ribbon);
    }
    HRESULT STDMETHODCALLTYPE GetButtonLabel(IDispatch* ribbon, BSTR* out) override { return Text(ribbon, out); }
    HRESULT STDMETHODCALLTYPE GetScreenTip(IDispatch* ribbon, BSTR* out) override { return Text(ribbon, out); }
    HRESULT STDMETHODCALLTYPE GetSuperTip(IDispatch* ribbon, BSTR* out) override { return Text(ribbon, out); }
    HRESULT STDMETHODCALLTYPE GetText(IDispatch* ribbon, BSTR* out) override { return Text(ribbon, out); }
    HRESULT STDMETHODCALLTYPE GetItemLabel(IDispatch* ribbon, LONG at, BSTR* out) override {
        index = at;
        return Text(ribbon, out);
    }
    HRESULT STDMETHODCALLTYPE GetEnabled(IDispatch* ribbon, VARIANT_BOOL* out) override {
        if (m_script.writes) *out = m_script.flag;
        return Seen(ribbon);
    }
    HRESULT STDMETHODCALLTYPE GetItemCount(IDispatch* ribbon, LONG* out) override {
        if (m_script.writes) *out = m_script.number;
        return Seen(ribbon);
    }
    HRESULT STDMETHODCALLTYPE GetImage(IDispatch* ribbon, IPictureDisp** out) override {
        if (m_script.writes && m_script.picture) {
            m_script.picture->AddRef();
            *out = m_script.picture;
        }
        return Seen(ribbon);
    }

private:
    HRESULT Answer() {
        ++calls;
        if (FAILED(m_script.hr) && m_script.description) {
            ComPtr<ICreateErrorInfo> create;
            if (SUCCEEDED(CreateErrorInfo(create.Put()))) {
                create->SetDescription(const_cast<LPOLESTR>(m_script.description));
                create->SetSource(const_cast<LPOLESTR>(L"ScriptedCallbacks"));
                if (ComPtr<IErrorInfo> info = QueryAs<IErrorInfo>(create.Get())) SetErrorInfo(0, info.Get());
            }
        }
        return m_script.hr;
    }
    HRESULT Seen(IDispatch* ribbon) {
        control = ribbon;
        return Answer();
    }
    HRESULT Text(IDispatch* ribbon, BSTR* out) {
        if (m_script.writes) *out = SysAllocString(m_script.text.c_str());
        return Seen(ribbon);
    }

    Script m_script;
};

// One way to call: the DISPID, the arguments after the control, what the
// result is.
struct Callback {
    const wchar_t* name;
    VARTYPE second;  // VT_EMPTY: the control alone
};

const Callback kCallbacks[] = {
    {L"OnLoad", VT_EMPTY},         {L"ButtonClicked", VT_EMPTY}, {L"OnChange", VT_BSTR},
    {L"GetButtonLabel", VT_EMPTY}, {L"GetScreenTip", VT_EMPTY},  {L"GetSuperTip", VT_EMPTY},
    {L"GetText", VT_EMPTY},        {L"GetItemLabel", VT_I4},     {L"GetEnabled", VT_EMPTY},
    {L"GetItemCount", VT_EMPTY},   {L"GetImage", VT_EMPTY},
};

// The library's DISPID of a name.
DISPID LibraryId(ITypeInfo* info, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << static_cast<const void*>(name);
    return id;
}

// A result as a comparable text: its type and value (objects by identity).
std::wstring Shown(const VARIANT& value) {
    std::wstring text = std::to_wstring(V_VT(&value)) + L":";
    switch (V_VT(&value)) {
    case VT_BSTR: text += V_BSTR(&value) ? L"\"" + std::wstring(V_BSTR(&value)) + L"\"" : L"null"; break;
    case VT_BOOL: text += std::to_wstring(V_BOOL(&value)); break;
    case VT_I4: text += std::to_wstring(V_I4(&value)); break;
    case VT_DISPATCH: {
        ComPtr<IUnknown> identity = QueryAs<IUnknown>(V_DISPATCH(&value));
        text += std::to_wstring(reinterpret_cast<UINT_PTR>(identity.Get()));
        break;
    }
    default: break;
    }
    return text;
}

std::wstring Shown(const EXCEPINFO& info) {
    auto text = [](BSTR b) { return b ? std::wstring(b) : std::wstring(L"null"); };
    return std::to_wstring(info.wCode) + L"/" + std::to_wstring(info.scode) + L"/" + text(info.bstrSource) + L"/" +
           text(info.bstrDescription) + L"/" + text(info.bstrHelpFile) + L"/" + std::to_wstring(info.dwHelpContext);
}

void Clear(EXCEPINFO& info) {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
}

// An OLE picture of a system icon, as a callback's picture.
ComPtr<IPictureDisp> SomePicture() {
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_ICON;
    description.icon.hicon = static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, 0, 0, LR_SHARED));
    ComPtr<IPictureDisp> picture;
    EXPECT_EQ(OleCreatePictureIndirect(&description, IID_IPictureDisp, FALSE, picture.PutVoid()), S_OK);
    return picture;
}

TEST(DirectDispatch, TheCallbacksAnswerAsTheLibrarysDispatcherDoes) {
    ComPtr<IPictureDisp> picture = SomePicture();
    Script written;
    written.picture = picture.Get();
    Script untouched;
    untouched.writes = false;
    Script otherSuccess = written;
    otherSuccess.hr = S_FALSE;
    Script failed = written;
    failed.hr = E_ACCESSDENIED;
    failed.description = L"the callback failed";
    Script failedBare = untouched;
    failedBare.hr = E_OUTOFMEMORY;
    const std::pair<const char*, Script> scripts[] = {
        {"S_OK", written}, {"S_OK, nothing written", untouched}, {"S_FALSE", otherSuccess},
        {"a failure with its description", failed}, {"a bare failure", failedBare}};

    ScriptedCallbacks probe(written);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(probe.GetTypeInfo(0, 0, info.Put()), S_OK);
    IDispatch* const control = static_cast<IMMConnectExcel*>(&probe);
    Bstr text(L"FLOW1");

    for (const auto& [scriptName, script] : scripts) {
        for (const Callback& callback : kCallbacks) {
            for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
                for (bool withResult : {true, false}) {
                    const std::string where = std::string(scriptName) + ", " + ToAnsi(std::wstring_view(callback.name)) +
                                              (flags == DISPATCH_METHOD ? "" : ", method|get") +
                                              (withResult ? "" : ", no result");
                    VARIANT args[2];
                    UINT count = 1;
                    if (callback.second == VT_I4) {
                        V_VT(&args[0]) = VT_I4;
                        V_I4(&args[0]) = 3;
                        count = 2;
                    } else if (callback.second == VT_BSTR) {
                        V_VT(&args[0]) = VT_BSTR;
                        V_BSTR(&args[0]) = text.Get();
                        count = 2;
                    }
                    V_VT(&args[count - 1]) = VT_DISPATCH;
                    V_DISPATCH(&args[count - 1]) = control;
                    DISPPARAMS params{args, nullptr, count, 0};
                    const DISPID id = LibraryId(info.Get(), callback.name);

                    ScriptedCallbacks direct(script), library(script);
                    VARIANT directResult, libraryResult;
                    // A result that is not empty on the way in: both must leave it alike.
                    for (VARIANT* r : {&directResult, &libraryResult}) {
                        VariantInit(r);
                        V_VT(r) = VT_I2;
                        V_I2(r) = 99;
                    }
                    EXCEPINFO directException{}, libraryException{};
                    UINT directArg = 77, libraryArg = 77;
                    SetErrorInfo(0, nullptr);
                    const HRESULT hrDirect = direct.Invoke(id, IID_NULL, 0, flags, &params,
                                                           withResult ? &directResult : nullptr, &directException,
                                                           &directArg);
                    SetErrorInfo(0, nullptr);
                    const HRESULT hrLibrary =
                        info->Invoke(static_cast<IMMConnectExcel*>(&library), id, flags, &params,
                                     withResult ? &libraryResult : nullptr, &libraryException, &libraryArg);
                    EXPECT_EQ(hrDirect, hrLibrary) << where;
                    EXPECT_EQ(Shown(directResult), Shown(libraryResult)) << where;
                    EXPECT_EQ(Shown(directException), Shown(libraryException)) << where;
                    EXPECT_EQ(directArg, libraryArg) << where;
                    EXPECT_EQ(direct.calls, 1) << where;
                    EXPECT_EQ(library.calls, 1) << where;
                    EXPECT_EQ(direct.control, library.control) << where;
                    EXPECT_EQ(direct.index, library.index) << where;
                    EXPECT_EQ(direct.changed, library.changed) << where;
                    VariantClear(&directResult);
                    VariantClear(&libraryResult);
                    Clear(directException);
                    Clear(libraryException);
                }
            }
        }
    }
    SetErrorInfo(0, nullptr);
}

// Shapes that Office never sends go to the library, which converts or
// refuses them as it does for every object it serves.
TEST(DirectDispatch, OtherShapesAreTheLibrarys) {
    Script script;
    ScriptedCallbacks probe(script);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(probe.GetTypeInfo(0, 0, info.Put()), S_OK);
    IDispatch* const control = static_cast<IMMConnectExcel*>(&probe);
    struct Shape {
        const char* what;
        const wchar_t* name;
        std::vector<VARTYPE> types;  // in declared order
        WORD flags;
        bool named;
    };
    const Shape shapes[] = {
        {"an index as a short", L"GetItemLabel", {VT_DISPATCH, VT_I2}, DISPATCH_METHOD, false},
        {"the control as IUnknown", L"GetButtonLabel", {VT_UNKNOWN}, DISPATCH_METHOD, false},
        {"a property get", L"GetEnabled", {VT_DISPATCH}, DISPATCH_PROPERTYGET, false},
        {"no control", L"OnLoad", {}, DISPATCH_METHOD, false},
        {"one argument too many", L"GetImage", {VT_DISPATCH, VT_I4}, DISPATCH_METHOD, false},
        {"a named argument", L"OnChange", {VT_DISPATCH, VT_BSTR}, DISPATCH_METHOD, true},
    };
    Bstr text(L"x");
    for (const Shape& shape : shapes) {
        std::vector<VARIANT> args(shape.types.size());
        for (size_t i = 0; i < shape.types.size(); ++i) {
            VARIANT& arg = args[shape.types.size() - 1 - i];
            V_VT(&arg) = shape.types[i];
            if (shape.types[i] == VT_DISPATCH || shape.types[i] == VT_UNKNOWN) V_DISPATCH(&arg) = control;
            if (shape.types[i] == VT_I2) V_I2(&arg) = 1;
            if (shape.types[i] == VT_I4) V_I4(&arg) = 1;
            if (shape.types[i] == VT_BSTR) V_BSTR(&arg) = text.Get();
        }
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), shape.named ? &put : nullptr, static_cast<UINT>(args.size()),
                          shape.named ? 1u : 0u};
        const DISPID id = LibraryId(info.Get(), shape.name);
        ScriptedCallbacks direct(script), library(script);
        Variant directResult, libraryResult;
        const HRESULT hrDirect =
            direct.Invoke(id, IID_NULL, 0, shape.flags, &params, directResult.Put(), nullptr, nullptr);
        const HRESULT hrLibrary = info->Invoke(static_cast<IMMConnectExcel*>(&library), id, shape.flags, &params,
                                               libraryResult.Put(), nullptr, nullptr);
        EXPECT_EQ(hrDirect, hrLibrary) << shape.what;
        EXPECT_EQ(Shown(directResult.Raw()), Shown(libraryResult.Raw())) << shape.what;
        EXPECT_EQ(direct.calls, library.calls) << shape.what;
    }
}

TEST(DirectDispatch, NamesResolveAsTheLibraryResolvesThem) {
    Script script;
    ScriptedCallbacks object(script);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object.GetTypeInfo(0, 0, info.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    std::vector<std::wstring> names;
    for (UINT i = 0; i < attributes->cFuncs; ++i) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
        Bstr name;
        UINT got = 0;
        ASSERT_EQ(info->GetNames(function->memid, name.Put(), 1, &got), S_OK);
        names.emplace_back(name.Get(), name.Length());
        info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(attributes);
    // The methods of IMMConnectExcel itself and of IDispatch and IUnknown.
    ASSERT_GE(names.size(), 16u);

    std::vector<std::wstring> asked = names;
    for (const std::wstring& name : names) {
        std::wstring lower = name;
        for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
        asked.push_back(lower);
    }
    asked.insert(asked.end(), {L"NoSuchCallback", L"", L"GetImage "});
    for (const std::wstring& name : asked) {
        LPOLESTR one[] = {const_cast<LPOLESTR>(name.c_str())};
        DISPID ours = 1234, theirs = 1234;
        const HRESULT hrOurs = object.GetIDsOfNames(IID_NULL, one, 1, 0, &ours);
        const HRESULT hrTheirs = info->GetIDsOfNames(one, 1, &theirs);
        EXPECT_EQ(hrOurs, hrTheirs) << ToAnsi(std::wstring_view(name));
        EXPECT_EQ(ours, theirs) << ToAnsi(std::wstring_view(name));
    }
    // A method with its parameters' names.
    LPOLESTR withParameters[] = {const_cast<LPOLESTR>(L"GetItemLabel"), const_cast<LPOLESTR>(L"index")};
    DISPID ours[2] = {1, 1}, theirs[2] = {2, 2};
    EXPECT_EQ(object.GetIDsOfNames(IID_NULL, withParameters, 2, 0, ours), info->GetIDsOfNames(withParameters, 2, theirs));
    EXPECT_EQ(ours[0], theirs[0]);
    EXPECT_EQ(ours[1], theirs[1]);
}

}  // namespace
}  // namespace vx::test
