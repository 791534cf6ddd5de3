// IMMConnectExcel reached through IDispatch::Invoke with an object argument
// in each form automation allows (VT_DISPATCH, VT_UNKNOWN, by reference,
// inside a VARIANT by reference) and an argument list that does not fit the
// method: too few or too many arguments, one that does not convert, a named
// one in the wrong place. The dispatcher (ITypeInfo::Invoke) judges such a
// call, as it does for every type-library-served object: it is refused with
// the dispatcher's code, and a surplus argument is refused by Windows and
// ignored by Wine. Wine's dispatcher keeps one reference of an object that it
// converted for a call it refuses (tests/fuzz/invoke_probe_test.cpp shows it
// without the add-in); every object argument is left with the references it
// had but for that one, which the test gives back. Calls that fit arrive.
#include <gtest/gtest.h>

#include <vector>

#include "common/addin_fixture.h"
#include "common/simnode_typelib.h"
#include "common/wine.h"

namespace vx::test {
namespace {

namespace ids {
constexpr DISPID CESetExcelBlockNodes = 0x60020000, UpdateExcel = 0x60020003, CEReleasePointers = 0x60020004,
                 OnLoad = 0x60020005,
                 ButtonClicked = 0x60020006, GetButtonLabel = 0x60020007, GetEnabled = 0x60020008,
                 GetItemLabel = 0x60020009, GetItemCount = 0x6002000A, OnChange = 0x6002000C,
                 GetImage = 0x6002000F;
}

// How the object argument travels.
enum class Form { Dispatch, Unknown, DispatchByRef, VariantByRef };

const char* FormName(Form form) {
    switch (form) {
    case Form::Dispatch: return "VT_DISPATCH";
    case Form::Unknown: return "VT_UNKNOWN";
    case Form::DispatchByRef: return "VT_DISPATCH|VT_BYREF";
    case Form::VariantByRef: return "VT_VARIANT|VT_BYREF";
    }
    return "?";
}

// The references that the dispatcher keeps of the object argument of a call
// that it refuses: Wine's keeps that of the copy it made, for every form but
// the plain VT_DISPATCH that an IDispatch* or a node parameter takes as it
// is. Windows' frees its copies.
long KeptOfARefusal(Form form) { return test::RunsOnWine() && form != Form::Dispatch ? 1 : 0; }

// Gives back what the dispatcher kept of object, once it has been counted.
void GiveBack(IUnknown* object, long kept) {
    for (long i = 0; i < kept; ++i) object->Release();
}

// What follows the object, in declared order.
enum class Extra { None, Int, Text, Object };

struct Misfit {
    const char* what;
    DISPID member;
    std::vector<Extra> after;  // the arguments after the first (the object)
    bool withObject;           // false: no argument at all
    HRESULT expected;
    bool lastNamedAsPutValue = false;  // the last argument named DISPID_PROPERTYPUT
};

const Misfit kMisfits[] = {
    {"OnLoad without arguments", ids::OnLoad, {}, false, DISP_E_BADPARAMCOUNT},
    // One too many where the method has a [retval]: the surplus stands in
    // its place, which Wine's dispatcher refuses too.
    {"GetButtonLabel with one too many", ids::GetButtonLabel, {Extra::Int}, true, DISP_E_BADPARAMCOUNT},
    {"GetButtonLabel with two too many", ids::GetButtonLabel, {Extra::Int, Extra::Int}, true, DISP_E_BADPARAMCOUNT},
    {"GetItemLabel without its index", ids::GetItemLabel, {}, true, DISP_E_BADPARAMCOUNT},
    {"GetItemLabel with a text index", ids::GetItemLabel, {Extra::Text}, true, DISP_E_TYPEMISMATCH},
    {"GetItemLabel with an object index", ids::GetItemLabel, {Extra::Object}, true, DISP_E_TYPEMISMATCH},
    {"GetItemLabel with one too many", ids::GetItemLabel, {Extra::Int, Extra::Int}, true, DISP_E_BADPARAMCOUNT},
    {"OnChange without its text", ids::OnChange, {}, true, DISP_E_BADPARAMCOUNT},
    {"OnChange with an object text", ids::OnChange, {Extra::Object}, true, DISP_E_TYPEMISMATCH},
    {"GetImage with one too many", ids::GetImage, {Extra::Int}, true, DISP_E_BADPARAMCOUNT},
    {"GetEnabled with one too many", ids::GetEnabled, {Extra::Int}, true, DISP_E_BADPARAMCOUNT},
    {"GetItemCount with one too many", ids::GetItemCount, {Extra::Int}, true, DISP_E_BADPARAMCOUNT},
    // A named argument goes to the parameter it names: DISPID_PROPERTYPUT
    // names the last one, the [retval], which leaves the index without one.
    {"GetItemLabel with its index named as a put value", ids::GetItemLabel, {Extra::Int}, true, DISP_E_BADPARAMCOUNT,
     true},
    {"OnChange with its text named as a put value", ids::OnChange, {Extra::Text}, true, S_OK, true},
};

class DispatchMisfits : public AddInSession {
protected:
    SimNodeTypeLib simNodeLibrary;

    void SetUp() override {
        AddInSession::SetUp();
        ASSERT_EQ(simNodeLibrary.Status(), S_OK);
        Connect();
        ASSERT_EQ(HandOver(), S_OK);
    }

    // The arguments of one call, in the order Invoke receives them (the last
    // declared first), and the storage that by-reference ones point into.
    struct Call {
        std::vector<VARIANT> args;
        IDispatch* objectSlot = nullptr;
        VARIANT variantSlot{};
        Bstr text = Bstr::FromAnsi("five");
    };

    static void Fill(Call& call, IDispatch* object, IDispatch* other, Form form, const std::vector<Extra>& after,
                     bool withObject) {
        call.args.assign(after.size() + (withObject ? 1 : 0), VARIANT{});
        for (size_t i = 0; i < after.size(); ++i) {
            VARIANT& arg = call.args[after.size() - 1 - i];
            switch (after[i]) {
            case Extra::None: break;
            case Extra::Int: V_VT(&arg) = VT_I4; V_I4(&arg) = 0; break;
            case Extra::Text: V_VT(&arg) = VT_BSTR; V_BSTR(&arg) = call.text.Get(); break;
            case Extra::Object: V_VT(&arg) = VT_DISPATCH; V_DISPATCH(&arg) = other; break;
            }
        }
        if (!withObject) return;
        VARIANT& first = call.args.back();
        call.objectSlot = object;
        V_VT(&call.variantSlot) = VT_DISPATCH;
        V_DISPATCH(&call.variantSlot) = object;
        switch (form) {
        case Form::Dispatch: V_VT(&first) = VT_DISPATCH; V_DISPATCH(&first) = object; break;
        case Form::Unknown: V_VT(&first) = VT_UNKNOWN; V_UNKNOWN(&first) = object; break;
        case Form::DispatchByRef: V_VT(&first) = VT_DISPATCH | VT_BYREF; V_DISPATCHREF(&first) = &call.objectSlot; break;
        case Form::VariantByRef: V_VT(&first) = VT_VARIANT | VT_BYREF; V_VARIANTREF(&first) = &call.variantSlot; break;
        }
    }

    HRESULT Invoke(DISPID member, Call& call, VARIANT* result, bool lastNamedAsPutValue = false) {
        // Named arguments come first in the array: the last declared one is.
        DISPID putValue = DISPID_PROPERTYPUT;
        DISPPARAMS params{call.args.data(), lastNamedAsPutValue ? &putValue : nullptr,
                          static_cast<UINT>(call.args.size()), lastNamedAsPutValue ? 1u : 0u};
        return addIn->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }
};

TEST_F(DispatchMisfits, AreRefusedWithOnlyWhatTheDispatcherKeepsLeftOnTheObjects) {
    for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
        for (const Misfit& misfit : kMisfits) {
            ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("ButtonDefVarClick");
            ComPtr<excel::RibbonControl> other = excel::RibbonControl::Create("ButtonHelpClick");
            const ULONG refs = control->RefCount(), otherRefs = other->RefCount();
            Call call;
            Fill(call, control->Dispatch(), other->Dispatch(), form, misfit.after, misfit.withObject);
            Variant result;
            EXPECT_EQ(Invoke(misfit.member, call, result.Put(), misfit.lastNamedAsPutValue), misfit.expected)
                << misfit.what << ", " << FormName(form);
            const long kept = misfit.withObject && FAILED(misfit.expected) ? KeptOfARefusal(form) : 0;
            EXPECT_EQ(control->RefCount(), refs + kept) << misfit.what << ", " << FormName(form);
            EXPECT_EQ(other->RefCount(), otherRefs) << misfit.what << ", " << FormName(form);
            EXPECT_EQ(result.Type(), VT_EMPTY) << misfit.what << ", " << FormName(form);
            if (control->RefCount() == refs + kept) GiveBack(control->Dispatch(), kept);
        }
    }
}

// A surplus argument where the method has no [retval] is the dispatcher's
// to judge: Windows' refuses the call, Wine's ignores the argument and makes
// it. Either way nothing of the call is kept but what the method keeps.
TEST_F(DispatchMisfits, ASurplusArgumentIsTheDispatchersToJudge) {
    const HRESULT expected = test::RunsOnWine() ? S_OK : DISP_E_BADPARAMCOUNT;
    for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
        // OnLoad with one too many: a call made leaves the ribbon with the
        // controller.
        ComPtr<excel::RibbonUI> ribbon = excel::RibbonUI::Create();
        const ULONG ribbonRefs = ribbon->RefCount();
        Call onLoad;
        Fill(onLoad, ribbon->Dispatch(), nullptr, form, {Extra::Int}, true);
        Variant result;
        EXPECT_EQ(Invoke(ids::OnLoad, onLoad, result.Put()), expected) << FormName(form);
        EXPECT_EQ(ribbon->RefCount(), ribbonRefs + (expected == S_OK ? 1 : 0)) << FormName(form);
        // ButtonClicked of a control that is no button, with a text too many.
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("NoSuchButton");
        const ULONG refs = control->RefCount();
        Call clicked;
        Fill(clicked, control->Dispatch(), nullptr, form, {Extra::Text}, true);
        EXPECT_EQ(Invoke(ids::ButtonClicked, clicked, result.Put()), expected) << FormName(form);
        EXPECT_EQ(control->RefCount(), refs) << FormName(form);
    }
}

TEST_F(DispatchMisfits, CallsThatFitArriveInEveryForm) {
    for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("ButtonDefVarClick");
        const ULONG refs = control->RefCount();
        Call call;
        Fill(call, control->Dispatch(), nullptr, form, {}, true);
        Variant label;
        ASSERT_EQ(Invoke(ids::GetButtonLabel, call, label.Put()), S_OK) << FormName(form);
        EXPECT_EQ(label.Type(), VT_BSTR) << FormName(form);
        LONG count = 0;
        ASSERT_EQ(addIn->GetItemCount(control->Dispatch(), &count), S_OK);
        Call withIndex;
        Fill(withIndex, control->Dispatch(), nullptr, form, {Extra::Int}, true);
        Variant item;
        ASSERT_EQ(Invoke(ids::GetItemLabel, withIndex, item.Put()), S_OK) << FormName(form);
        EXPECT_EQ(item.TextOrEmpty(), "FLOW1") << FormName(form);
        EXPECT_EQ(control->RefCount(), refs) << FormName(form);
    }
}

// The simulator's methods take nodes: a call without its key, and one with
// an object that is no node, are refused; the object passed in the form
// under test keeps only what the dispatcher keeps of its copy.
TEST_F(DispatchMisfits, NodeArgumentsAreLeftAsTheyWereToo) {
    ComPtr<excel::RibbonControl> notANode = excel::RibbonControl::Create("ButtonDefVarClick");
    simnode::CSimNode& main = block.Main();
    const ULONG mainRefs = main.RefCount(), notANodeRefs = notANode->RefCount();
    Bstr key = Bstr::FromAnsi(kWorkbookPath);
    BSTR keySlot = key.Get();
    for (Form form : {Form::Dispatch, Form::Unknown, Form::DispatchByRef, Form::VariantByRef}) {
        for (IDispatch* node : {static_cast<IDispatch*>(block.MainNode()), notANode->Dispatch()}) {
            const bool isNode = node == block.MainNode();
            // The node as topnode in the form and as mainnode; the key left
            // out after a node, given after an object that is no node.
            Call call;
            Fill(call, node, node, form, isNode ? std::vector<Extra>{Extra::Object} : std::vector<Extra>{Extra::Object, Extra::None},
                 true);
            if (!isNode) {
                V_VT(&call.args[0]) = VT_BSTR | VT_BYREF;
                V_BSTRREF(&call.args[0]) = &keySlot;
            }
            Variant result;
            EXPECT_EQ(Invoke(ids::CESetExcelBlockNodes, call, result.Put()), isNode ? DISP_E_BADPARAMCOUNT : E_NOINTERFACE)
                << FormName(form);
            const long kept = KeptOfARefusal(form);
            EXPECT_EQ(main.RefCount(), mainRefs + (isNode ? kept : 0)) << FormName(form);
            EXPECT_EQ(notANode->RefCount(), notANodeRefs + (isNode ? 0 : kept)) << FormName(form);
            if (isNode && main.RefCount() == mainRefs + kept) GiveBack(block.MainNode(), kept);
            if (!isNode && notANode->RefCount() == notANodeRefs + kept) GiveBack(notANode->Dispatch(), kept);
        }
    }
    EXPECT_EQ(Listener().m_mapMainNodes.at(kWorkbookPath).Get(), block.MainNode());
}

// An argument array that does not hold together: a count without its array,
// named arguments without their names, more names than arguments.
TEST_F(DispatchMisfits, ArgumentArraysThatDoNotHoldTogetherAreRefused) {
    ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create("ButtonDefVarClick");
    VARIANT args[2];
    V_VT(&args[0]) = VT_I4;
    V_I4(&args[0]) = 0;
    V_VT(&args[1]) = VT_DISPATCH;
    V_DISPATCH(&args[1]) = control->Dispatch();
    DISPID named[] = {DISPID_PROPERTYPUT};
    const struct {
        const char* what;
        DISPPARAMS params;
    } cases[] = {
        {"a count without its array", {nullptr, nullptr, 2, 0}},
        {"a named argument without its name", {args, nullptr, 2, 1}},
        {"more names than arguments", {args, named, 1, 2}},
    };
    for (auto c : cases) {
        for (DISPID member : {ids::GetItemLabel, ids::ButtonClicked, ids::CEReleasePointers, DISPID(0x7777)}) {
            Variant result;
            EXPECT_EQ(addIn->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &c.params, result.Put(), nullptr, nullptr),
                      E_INVALIDARG)
                << c.what << ", DISPID " << member;
        }
    }
    EXPECT_EQ(control->RefCount(), 1u);
    EXPECT_TRUE(AddIn().Controller());
}

}  // namespace
}  // namespace vx::test
