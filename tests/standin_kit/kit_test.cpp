// The stand-in kit on its own: the IUnknown every stand-in and fake is built
// on, the census, the fault table and the scopes that disarm it.
#include <gtest/gtest.h>

#include <ocidl.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/kit.h"
#include "platform/com_ptr.h"

namespace vx::test {
namespace {

// An object with two interfaces, one more IID that it answers with its first
// one (as an Excel object answers its dispinterface's), and hooks that
// record what reaches them.
class Probe final : public kit::ComObject<IDispatch, IConnectionPointContainer> {
public:
    explicit Probe(kit::Lifetime lifetime = kit::Lifetime::Heap) : ComObject("kit-test", "Probe", lifetime) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }

    HRESULT refuseWith = S_OK;
    std::vector<ULONG> released;
    int answered = 0;

private:
    void* InterfaceFor(REFIID iid) noexcept override {
        if (IsEqualIID(iid, IID_ITypeInfo)) return static_cast<IDispatch*>(this);
        return ComObject::InterfaceFor(iid);
    }
    HRESULT OnQuery(REFIID) noexcept override { return refuseWith; }
    void OnAnswered(REFIID) noexcept override { ++answered; }
    void OnReleased(ULONG remaining) noexcept override { released.push_back(remaining); }
};

class Other final : public kit::ComObject<IUnknown> {
public:
    Other() : ComObject("kit-test", "Other") {}
};

TEST(ComObject, AnswersItsInterfacesWithOneIdentityAndCountsEachReference) {
    Probe probe(kit::Lifetime::Unowned);
    IUnknown* identity = probe.Unknown();
    const struct {
        const IID* iid;
        void* expected;
    } cases[] = {
        {&IID_IUnknown, identity},
        {&IID_IDispatch, static_cast<IDispatch*>(&probe)},
        {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(&probe)},
        {&IID_ITypeInfo, static_cast<IDispatch*>(&probe)},
        {&IID_IConnectionPoint, nullptr},
    };
    for (const auto& c : cases) {
        void* out = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(identity->QueryInterface(*c.iid, &out), c.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(out, c.expected);
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_EQ(probe.answered, 4);
    EXPECT_EQ(probe.RefCount(), 1u);
    EXPECT_EQ(probe.released, (std::vector<ULONG>{1, 1, 1, 1}));
    EXPECT_EQ(identity->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    probe.refuseWith = E_ACCESSDENIED;
    void* out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(identity->QueryInterface(IID_IUnknown, &out), E_ACCESSDENIED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(probe.RefCount(), 1u);
}

TEST(ComObject, TheCensusCountsObjectsAndReferencesUntilTheLastReleaseDeletes) {
    EXPECT_EQ(kit::CensusOf("kit-test"), kit::Count{});
    EXPECT_EQ(kit::CensusSummary("kit-test"), "none");
    {
        ComPtr<Probe> first = ComPtr<Probe>::Attach(new Probe());
        ComPtr<Probe> second = ComPtr<Probe>::Attach(new Probe());
        ComPtr<Other> other = ComPtr<Other>::Attach(new Other());
        ComPtr<Probe> again = first;
        Probe onStack(kit::Lifetime::Unowned);
        EXPECT_EQ(kit::CensusOf("kit-test"), (kit::Count{4, 5}));
        EXPECT_EQ(kit::CensusOf("kit-test", "Probe"), (kit::Count{3, 4}));
        EXPECT_EQ(kit::CensusOf("kit-test", "Other"), (kit::Count{1, 1}));
        EXPECT_EQ(kit::CensusOf("kit-tests"), kit::Count{});
        EXPECT_EQ(kit::CensusSummary("kit-test"), "Other 1, Probe 3");

        // The last Release of a heap object deletes it; an unowned one stays.
        second = nullptr;
        EXPECT_EQ(onStack.Release(), 0u);
        EXPECT_EQ(kit::CensusOf("kit-test", "Probe"), (kit::Count{2, 2}));
    }
    EXPECT_EQ(kit::CensusOf("kit-test"), kit::Count{});
}

TEST(FaultTable, AFaultWaitsStrikesOnceOrAnswersANullResult) {
    kit::FaultTable table;
    table.Arm("FullName", E_FAIL, {.after = 1, .once = true});
    table.Arm("Names", E_FAIL, {.nullOf = VT_DISPATCH});
    table.Arm("Index", E_ACCESSDENIED);

    EXPECT_FALSE(table.Enter("fullname"));  // names ignore ASCII letter case
    const std::optional<kit::Strike> once = table.Enter(L"FULLNAME");
    ASSERT_TRUE(once);
    EXPECT_EQ(once->Answer(), E_FAIL);
    EXPECT_FALSE(table.Enter("FullName"));  // gone with the call it struck

    const std::optional<kit::Strike> null = table.Enter("Names");
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->NullResult());
    EXPECT_EQ(null->Answer(), S_OK);
    EXPECT_EQ(null->nullOf, VT_DISPATCH);

    for (int call = 0; call < 3; ++call) EXPECT_EQ(table.Enter("Index")->hr, E_ACCESSDENIED);
    table.Arm("Index", E_FAIL);  // armed again: replaced
    EXPECT_EQ(table.Enter("Index")->hr, E_FAIL);
    table.Arm("Index", S_OK);  // S_OK disarms
    EXPECT_FALSE(table.Armed("Index"));
    EXPECT_FALSE(table.Enter("Name"));
}

// The test's side of a server DLL's probe: what the scopes tell it.
std::vector<unsigned>& ServerDisarms() {
    static std::vector<unsigned> scopes;
    return scopes;
}
void __cdecl ServerDisarmFrom(unsigned scope) { ServerDisarms().push_back(scope); }

TEST(FaultScope, EachScopeDisarmsWhatWasArmedWhileItLived) {
    kit::FaultTable table;
    table.Arm("Before", E_FAIL);  // outside every scope: stays
    kit::FaultScope::Reach(&ServerDisarmFrom);
    ServerDisarms().clear();
    {
        kit::FaultScope outer;
        const unsigned outerNumber = kit::FaultScope::Current();
        table.Arm("Outer", E_FAIL);
        {
            kit::FaultScope inner;
            EXPECT_GT(kit::FaultScope::Current(), outerNumber);
            table.Arm("Inner", E_FAIL);
            kit::FaultTable later;  // a table made inside the scope
            later.Arm("Inner", E_FAIL);
            inner.End();
            EXPECT_FALSE(later.Armed("Inner"));
            inner.End();  // once is enough
        }
        EXPECT_EQ(kit::FaultScope::Current(), outerNumber);
        EXPECT_FALSE(table.Armed("Inner"));
        EXPECT_TRUE(table.Armed("Outer"));
        EXPECT_EQ(ServerDisarms().size(), 1u);
    }
    EXPECT_EQ(ServerDisarms().size(), 2u);
    EXPECT_EQ(kit::FaultScope::Current(), 0u);
    EXPECT_FALSE(table.Armed("Outer"));
    EXPECT_TRUE(table.Armed("Before"));
    table.Clear();
    EXPECT_TRUE(table.Empty());
}

// A fixture's scope may end in TearDown while a scope inside it (a road's)
// still lives: the inner one then belongs to what is around the outer.
TEST(FaultScope, AnOuterScopeThatEndsFirstLeavesTheInnerOneInPlace) {
    kit::FaultTable table;
    auto outer = std::make_unique<kit::FaultScope>();
    {
        kit::FaultScope inner;
        table.Arm("Inner", E_FAIL);
        outer->End();
        EXPECT_FALSE(table.Armed("Inner"));
        outer.reset();
        table.Arm("Later", E_FAIL);
    }
    EXPECT_FALSE(table.Armed("Later"));
    EXPECT_EQ(kit::FaultScope::Current(), 0u);
}

}  // namespace
}  // namespace vx::test
