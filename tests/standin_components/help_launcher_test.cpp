// The stand-in help launcher, driven as the add-in drives it: created from
// its ProgID through CLSIDFromString, every method looked up by name and
// invoked with its text arguments reversed.
#include <gtest/gtest.h>

#include <objbase.h>

#include <string>
#include <vector>

#include "common/fault_table.h"
#include "component_fakes.h"
#include "helplauncher/help_probe.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace vx::test {
namespace {

namespace help = standin::help;

struct InvokeResult {
    HRESULT lookup;
    HRESULT invoke;
    UINT argError;
};

// Looks the method up and invokes it with the arguments given in parameter
// order, the way the add-in calls the launcher.
InvokeResult InvokeByName(IDispatch* launcher, const wchar_t* method, std::vector<Variant> args,
                          LCID lcid = kLocaleUserDefault, UINT named = 0) {
    InvokeResult result{S_OK, E_UNEXPECTED, 0xdeadbeef};
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(method);
    result.lookup = launcher->GetIDsOfNames(IID_NULL, &name, 1, lcid, &id);
    if (FAILED(result.lookup)) return result;
    std::vector<VARIANTARG> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Raw());
    DISPID namedIds[] = {0};
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), named ? namedIds : nullptr,
                      static_cast<UINT>(reversed.size()), named};
    result.invoke = launcher->Invoke(id, IID_NULL, lcid, DISPATCH_METHOD, &params, nullptr, nullptr, &result.argError);
    return result;
}

std::vector<Variant> Texts(std::initializer_list<const wchar_t*> texts) {
    std::vector<Variant> args;
    for (const wchar_t* text : texts) args.push_back(Variant::String(text));
    return args;
}

class HelpLauncherTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(help::LiveObjects(), 0) << "an earlier test left launcher objects alive";
        help::ForgetCalls();
        ASSERT_TRUE(help::Register());
        ASSERT_EQ(Create(launcher), S_OK);
    }

    void TearDown() override {
        launcher = nullptr;
        EXPECT_EQ(help::LiveObjects(), 0);
        help::Unregister();
    }

    // As the add-in creates it: CLSIDFromString accepts the ProgID.
    static HRESULT Create(ComPtr<IDispatch>& out) {
        CLSID clsid{};
        const HRESULT hr = CLSIDFromString(help::kProgId, &clsid);
        if (FAILED(hr)) return hr;
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, out.PutVoid());
    }

    // Whatever a test arms is disarmed when the fixture goes.
    kit::FaultScope faultScope;
    ComPtr<IDispatch> launcher;
};

TEST_F(HelpLauncherTest, RecordsEachMethodWithItsArgumentsInParameterOrder) {
    EXPECT_EQ(help::LiveObjects(), 1);
    const InvokeResult init = InvokeByName(
        launcher.Get(), L"HtmlHelpInit",
        Texts({L"Velmora", L"V12.0", L"38.0", L"C:\\Help", L"Velmora Excel Calculator Add-In"}));
    EXPECT_EQ(init.lookup, S_OK);
    EXPECT_EQ(init.invoke, S_OK);
    EXPECT_EQ(InvokeByName(launcher.Get(), L"htmlhelpdisplaytopic", Texts({L"C:\\Help#cshid=210150"})).invoke,
              S_OK);
    EXPECT_EQ(InvokeByName(launcher.Get(), L"HtmlHelpClose", {}, 0x409).invoke, S_OK);

    const std::vector<help::Call> calls = help::Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "HtmlHelpInit");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"Velmora", "V12.0", "38.0", "C:\\Help",
                                                        "Velmora Excel Calculator Add-In"}));
    EXPECT_EQ(calls[0].lcid, kLocaleUserDefault);
    EXPECT_EQ(calls[0].firstArgType, VT_BSTR);
    EXPECT_EQ(calls[1].method, "HtmlHelpDisplayTopic");
    EXPECT_EQ(calls[1].args, std::vector<std::string>{"C:\\Help#cshid=210150"});
    EXPECT_EQ(calls[2].method, "HtmlHelpClose");
    EXPECT_TRUE(calls[2].args.empty());
    EXPECT_EQ(calls[2].lcid, 0x409u);
    EXPECT_EQ(calls[2].firstArgType, VT_EMPTY);
}

TEST_F(HelpLauncherTest, CallsOfAnotherShapeAreRefusedOrCoerced) {
    struct Case {
        const char* what;
        const wchar_t* method;
        std::vector<Variant> args;
        UINT named;
        HRESULT expected;
        VARTYPE firstArgType;  // of the recorded call
        std::string firstArg;
    };
    const Case cases[] = {
        {"one argument short", L"HtmlHelpInit", Texts({L"a", L"b", L"c", L"d"}), 0, DISP_E_BADPARAMCOUNT},
        {"an argument too many", L"HtmlHelpClose", Texts({L"a"}), 0, DISP_E_BADPARAMCOUNT},
        {"a named argument", L"HtmlHelpDisplayTopic", Texts({L"a"}), 1, DISP_E_NONAMEDARGS},
        {"a number for the topic", L"HtmlHelpDisplayTopic", {Variant::I4(210150)}, 0, S_OK, VT_I4, "210150"},
        {"an object for the topic", L"HtmlHelpDisplayTopic", {Variant::Dispatch(nullptr)}, 0, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        help::ForgetCalls();
        const InvokeResult result = InvokeByName(launcher.Get(), c.method, c.args, kLocaleUserDefault, c.named);
        EXPECT_EQ(result.invoke, c.expected);
        const std::vector<help::Call> calls = help::Calls();
        ASSERT_EQ(calls.size(), SUCCEEDED(c.expected) ? 1u : 0u);
        if (calls.empty()) continue;
        EXPECT_EQ(calls[0].firstArgType, c.firstArgType);
        EXPECT_EQ(calls[0].args.at(0), c.firstArg);
    }

    DISPID id = 0;
    LPOLESTR unknown = const_cast<LPOLESTR>(L"HtmlHelpShow");
    EXPECT_EQ(launcher->GetIDsOfNames(IID_NULL, &unknown, 1, kLocaleUserDefault, &id), DISP_E_UNKNOWNNAME);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(launcher->Invoke(77, IID_NULL, kLocaleUserDefault, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(HelpLauncherTest, ARemovedMethodIsUnknownUntilItsScopeEnds) {
    {
        kit::FaultScope faults;
        help::RemoveMethod("HtmlHelpDisplayTopic");
        EXPECT_EQ(InvokeByName(launcher.Get(), L"HtmlHelpDisplayTopic", Texts({L"t"})).lookup, DISP_E_UNKNOWNNAME);
        EXPECT_EQ(InvokeByName(launcher.Get(), L"HtmlHelpClose", {}).invoke, S_OK);
        ASSERT_EQ(help::Calls().size(), 1u);
        EXPECT_EQ(help::Calls()[0].method, "HtmlHelpClose");
        EXPECT_THROW(help::RemoveMethod("HtmlHelpShow"), std::invalid_argument);
    }

    help::ForgetCalls();
    EXPECT_EQ(InvokeByName(launcher.Get(), L"HtmlHelpDisplayTopic", Texts({L"t"})).invoke, S_OK);
}

TEST_F(HelpLauncherTest, ArmedFaultsAnswerUntilTheirScopeEnds) {
    const HRESULT fault = E_ACCESSDENIED;
    {
        kit::FaultScope faults;
        help::Fail("GetIDsOfNames", fault);
        EXPECT_EQ(InvokeByName(launcher.Get(), L"HtmlHelpClose", {}).lookup, fault);
    }

    help::ForgetCalls();
    kit::FaultScope faults;
    help::Fail("Invoke", fault);
    const InvokeResult failed = InvokeByName(launcher.Get(), L"HtmlHelpClose", {});
    EXPECT_EQ(failed.lookup, S_OK);
    EXPECT_EQ(failed.invoke, fault);
    EXPECT_TRUE(help::Calls().empty());

    help::Fail("CreateInstance", fault);
    ComPtr<IDispatch> another;
    EXPECT_EQ(Create(another), fault);
    EXPECT_FALSE(another);
    EXPECT_THROW(help::Fail("Show", fault), std::invalid_argument);

    faults.End();
    EXPECT_EQ(Create(another), S_OK);
    EXPECT_EQ(help::LiveObjects(), 2);
}

TEST_F(HelpLauncherTest, IsAbsentOnceUnregistered) {
    help::Unregister();
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(help::kProgId, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(help::kProgId, &clsid), CO_E_CLASSSTRING);
    ComPtr<IDispatch> another;
    EXPECT_EQ(CoCreateInstance(help::CLSID_HtmlHelpLauncher, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               another.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // The object already made goes on working.
    EXPECT_EQ(InvokeByName(launcher.Get(), L"HtmlHelpClose", {}).invoke, S_OK);
}

}  // namespace
}  // namespace vx::test
