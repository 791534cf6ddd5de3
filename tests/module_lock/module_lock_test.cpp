// The add-in object keeps the module locked until the last of its parts is
// destroyed, so that DllCanUnloadNow never answers S_OK while its code still
// runs.
//
// This executable supplies LoadInterfaceTypeInfo itself, so the linker leaves
// the library's own out: the object's type information is then an object of
// the test's. The object's base parts hold it and release it last, while the
// object is being destroyed; at that moment it notes the module's lock count.
#include <gtest/gtest.h>

#include <vector>

#include "addin/MMConnectExcel.h"
#include "common/com_object.h"
#include "addin/typelib_dispatch.h"
#include "module/module.h"

namespace vx {
namespace {

// The lock count at the final release of every type information object.
std::vector<LONG>& LocksAtFinalRelease() {
    static std::vector<LONG> locks;
    return locks;
}

// Type information that answers nothing but notes its final release.
class LockProbeTypeInfo final : public kit::ComObject<ITypeInfo> {
public:
    LockProbeTypeInfo() : ComObject("test", "LockProbeTypeInfo") {}
    ~LockProbeTypeInfo() override { LocksAtFinalRelease().push_back(Module().GetLockCount()); }

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID, BSTR*, UINT, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR*) override {}
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}
};

}  // namespace

ComPtr<ITypeInfo> LoadInterfaceTypeInfo(const TypeLibSource&, const IID&) {
    return ComPtr<ITypeInfo>::Attach(new LockProbeTypeInfo);
}

namespace {

TEST(ModuleLock, IsHeldUntilTheAddInObjectIsFullyDestroyed) {
    LocksAtFinalRelease().clear();
    const LONG before = Module().GetLockCount();
    {
        ComPtr<IMMConnectExcel> addIn;
        ASSERT_EQ(CMMConnectExcel::CreateInstance(__uuidof(IMMConnectExcel), addIn.PutVoid()), S_OK);
        EXPECT_EQ(Module().GetLockCount(), before + 1);
        // Both dual interfaces load their type information.
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(addIn->GetTypeInfo(0, 0, info.Put()), S_OK);
        ComPtr<_IDTExtensibility2> lifecycle = QueryAs<_IDTExtensibility2>(addIn.Get());
        ASSERT_TRUE(lifecycle);
        ASSERT_EQ(lifecycle->GetTypeInfo(0, 0, info.Put()), S_OK);
    }
    EXPECT_EQ(LocksAtFinalRelease(), (std::vector<LONG>{before + 1, before + 1}));
    EXPECT_EQ(Module().GetLockCount(), before);
    EXPECT_EQ(Module().CanUnloadNow(), before == 0 ? S_OK : S_FALSE);
}

}  // namespace
}  // namespace vx
