// Reading an event's arguments: each form of argument against what the
// reader gives for it, and the arguments' places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event_args.h"
#include "stack_dispatch.h"

namespace vx {
namespace {

// An object that counts its references and its Invoke calls. Its default
// value is a text, so that reading it as text by conversion would show.
class CountingObject : public StackDispatch {
public:
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        ++invokes;
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(L"FLOW1");
        }
        return S_OK;
    }

    int invokes = 0;
};

// What the reader gives for one argument.
enum class Gives { Nothing, Object, Text, EmptyText, BoolReference };

struct Form {
    const char* what;
    Gives gives;
};

// The storage that arguments by reference point into.
struct Targets {
    CountingObject object;
    IDispatch* dispatch = &object;
    IUnknown* unknown = &object;
    IDispatch* nullDispatch = nullptr;
    Bstr text = Bstr::FromAnsi("FLOW1");
    BSTR textRef = text.Get();
    BSTR nullText = nullptr;
    LONG number = 7;
    VARIANT_BOOL boolean = VARIANT_FALSE;
    VARIANT inner{};
    VARIANT innerRef{};
};

// Fills slot with the form of argument number index; answers the form.
Form MakeArgument(int index, Targets& t, VARIANT& slot) {
    VariantInit(&slot);
    auto inVariant = [&](VARTYPE type) {
        V_VT(&t.inner) = type;
        V_VT(&slot) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&slot) = &t.inner;
    };
    switch (index) {
    case 0: V_VT(&slot) = VT_DISPATCH; V_DISPATCH(&slot) = &t.object; return {"an object", Gives::Object};
    case 1: V_VT(&slot) = VT_UNKNOWN; V_UNKNOWN(&slot) = &t.object; return {"an IUnknown", Gives::Object};
    case 2: V_VT(&slot) = VT_DISPATCH; V_DISPATCH(&slot) = nullptr; return {"a null object", Gives::Nothing};
    case 3:
        V_VT(&slot) = VT_DISPATCH | VT_BYREF;
        V_DISPATCHREF(&slot) = &t.dispatch;
        return {"an object by reference", Gives::Object};
    case 4:
        V_VT(&slot) = VT_UNKNOWN | VT_BYREF;
        V_UNKNOWNREF(&slot) = &t.unknown;
        return {"an IUnknown by reference", Gives::Object};
    case 5:
        inVariant(VT_DISPATCH);
        V_DISPATCH(&t.inner) = &t.object;
        return {"an object in a VARIANT by reference", Gives::Object};
    case 6:
        V_VT(&slot) = VT_DISPATCH | VT_BYREF;
        V_DISPATCHREF(&slot) = &t.nullDispatch;
        return {"a null object by reference", Gives::Nothing};
    case 7:
        V_VT(&slot) = VT_DISPATCH | VT_BYREF;
        V_DISPATCHREF(&slot) = nullptr;
        return {"a reference to nothing", Gives::Nothing};
    case 8:
        V_VT(&t.innerRef) = VT_DISPATCH | VT_BYREF;
        V_DISPATCHREF(&t.innerRef) = &t.dispatch;
        V_VT(&slot) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&slot) = &t.innerRef;
        return {"a reference to a reference", Gives::Nothing};
    case 9: V_VT(&slot) = VT_BSTR; V_BSTR(&slot) = t.text.Get(); return {"a text", Gives::Text};
    case 10:
        V_VT(&slot) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&slot) = &t.textRef;
        return {"a text by reference", Gives::Text};
    case 11:
        inVariant(VT_BSTR);
        V_BSTR(&t.inner) = t.text.Get();
        return {"a text in a VARIANT by reference", Gives::Text};
    case 12: V_VT(&slot) = VT_BSTR; V_BSTR(&slot) = nullptr; return {"a null text", Gives::EmptyText};
    case 13:
        V_VT(&slot) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&slot) = &t.nullText;
        return {"a null text by reference", Gives::EmptyText};
    case 14:
        V_VT(&slot) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&slot) = nullptr;
        return {"a text reference to nothing", Gives::Nothing};
    case 15: V_VT(&slot) = VT_I4; V_I4(&slot) = 7; return {"a number", Gives::Nothing};
    case 16:
        V_VT(&slot) = VT_I4 | VT_BYREF;
        V_I4REF(&slot) = &t.number;
        return {"a number by reference", Gives::Nothing};
    case 17: V_VT(&slot) = VT_BOOL; V_BOOL(&slot) = VARIANT_TRUE; return {"a boolean", Gives::Nothing};
    case 18:
        V_VT(&slot) = VT_BOOL | VT_BYREF;
        V_BOOLREF(&slot) = &t.boolean;
        return {"a boolean by reference", Gives::BoolReference};
    case 19:
        inVariant(VT_BOOL);
        V_BOOL(&t.inner) = VARIANT_FALSE;
        return {"a boolean in a VARIANT by reference", Gives::BoolReference};
    case 20: return {"empty", Gives::Nothing};
    case 21: V_VT(&slot) = VT_NULL; return {"null", Gives::Nothing};
    case 22:
        V_VT(&slot) = VT_ERROR;
        V_ERROR(&slot) = DISP_E_PARAMNOTFOUND;
        return {"an optional argument left out", Gives::Nothing};
    case 23: V_VT(&slot) = VT_R8; V_R8(&slot) = 2.5; return {"a double", Gives::Nothing};
    default: return {nullptr, Gives::Nothing};
    }
}

TEST(EventArguments, TakesEachKindOnlyInItsOwnFormAndConvertsNothing) {
    for (int index = 0;; ++index) {
        Targets t;
        VARIANT slot;
        const Form form = MakeArgument(index, t, slot);
        if (!form.what) break;
        DISPPARAMS params{&slot, nullptr, 1, 0};
        const EventArguments args(params);
        {
            const ComPtr<IUnknown> object = args.Object(0);
            EXPECT_EQ(object.Get(), form.gives == Gives::Object ? static_cast<IUnknown*>(&t.object) : nullptr)
                << form.what;
            // Held for as long as the reader's caller keeps it.
            if (object) {
                EXPECT_EQ(t.object.RefCount(), 2u) << form.what;
            }
        }
        const std::optional<Bstr> text = args.Text(0);
        EXPECT_EQ(text.has_value(), form.gives == Gives::Text || form.gives == Gives::EmptyText) << form.what;
        if (text) {
            EXPECT_EQ(text->Ansi(), form.gives == Gives::Text ? "FLOW1" : "") << form.what;
        }
        VARIANT_BOOL* cancel = args.BoolReference(0);
        EXPECT_EQ(cancel != nullptr, form.gives == Gives::BoolReference) << form.what;
        if (cancel) {
            // Written through the reference, the caller's boolean changes.
            *cancel = VARIANT_TRUE;
            EXPECT_TRUE(t.boolean == VARIANT_TRUE || V_BOOL(&t.inner) == VARIANT_TRUE) << form.what;
        }
        // Nothing was converted: the object was never asked for its value,
        // and every reference taken was given back.
        EXPECT_EQ(t.object.invokes, 0) << form.what;
        EXPECT_EQ(t.object.RefCount(), 1u) << form.what;
    }
}

TEST(EventArguments, AreTakenByTheirDeclaredPlace) {
    CountingObject first, second;
    Bstr name = Bstr::FromAnsi("TEMP");
    // As automation lays them out: the last declared argument first.
    std::vector<VARIANT> rgvarg(3);
    V_VT(&rgvarg[0]) = VT_BSTR;
    V_BSTR(&rgvarg[0]) = name.Get();
    V_VT(&rgvarg[1]) = VT_DISPATCH;
    V_DISPATCH(&rgvarg[1]) = &second;
    V_VT(&rgvarg[2]) = VT_DISPATCH;
    V_DISPATCH(&rgvarg[2]) = &first;
    DISPPARAMS params{rgvarg.data(), nullptr, 3, 0};
    const EventArguments args(params);
    EXPECT_EQ(args.Count(), 3u);
    EXPECT_EQ(args.Object(0).Get(), static_cast<IUnknown*>(&first));
    EXPECT_EQ(args.Object(1).Get(), static_cast<IUnknown*>(&second));
    EXPECT_EQ(args.Text(2)->Ansi(), "TEMP");
    EXPECT_FALSE(args.Object(3));
    EXPECT_FALSE(args.Text(3));

    // Named-argument ids are not looked at: every element counts by its place.
    DISPID named[] = {2};
    DISPPARAMS withNames{rgvarg.data(), named, 3, 1};
    const EventArguments namedArgs(withNames);
    EXPECT_EQ(namedArgs.Object(0).Get(), static_cast<IUnknown*>(&first));
    EXPECT_EQ(namedArgs.Text(2)->Ansi(), "TEMP");

    // A count without its array holds no arguments.
    DISPPARAMS noArray{nullptr, nullptr, 2, 0};
    const EventArguments none(noArray);
    EXPECT_FALSE(none.Object(0));
    EXPECT_FALSE(none.Text(1));
    EXPECT_EQ(none.BoolReference(1), nullptr);
    EXPECT_EQ(first.RefCount(), 1u);
    EXPECT_EQ(second.RefCount(), 1u);
}

}  // namespace
}  // namespace vx
