// The DLL's exports and its class object, with the built DLL loaded into the
// test process as COM would load it.
#include <gtest/gtest.h>

#include <objbase.h>

#include "platform/com_ptr.h"
#include "platform/identities.h"
#include "server_dll.h"

namespace vx {
namespace {

void* const kSentinel = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

// {5C1B7A7E-0D43-4C3B-9E43-3A63D2A1F0B1}: a class that no module serves.
constexpr CLSID kUnknownClass = {0x5c1b7a7e, 0x0d43, 0x4c3b, {0x9e, 0x43, 0x3a, 0x63, 0xd2, 0xa1, 0xf0, 0xb1}};

class ServerExportsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dll.Loaded()) << "cannot load the add-in DLL, error " << GetLastError();
        ASSERT_TRUE(m_dll.DllCanUnloadNow && m_dll.DllGetClassObject && m_dll.DllInstall);
        ASSERT_EQ(m_dll.DllCanUnloadNow(), S_OK) << "an earlier test left the module locked";
    }

    ComPtr<IClassFactory> ClassObject() {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(m_dll.DllGetClassObject(CLSID_MMConnectExcel, IID_IClassFactory, factory.PutVoid()), S_OK);
        return factory;
    }

    test::ServerDll m_dll{test::ServerDllPath()};
};

struct ClassObjectCase {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    bool nullOut;
    HRESULT expected;
};

TEST_F(ServerExportsTest, DllGetClassObjectRefusals) {
    const ClassObjectCase cases[] = {
        {"null out pointer", &CLSID_MMConnectExcel, &IID_IClassFactory, true, E_POINTER},
        {"another class", &kUnknownClass, &IID_IClassFactory, false, CLASS_E_CLASSNOTAVAILABLE},
        {"another class, IUnknown", &CLSID_StdGlobalInterfaceTable, &IID_IUnknown, false, CLASS_E_CLASSNOTAVAILABLE},
        {"interface the class object lacks", &CLSID_MMConnectExcel, &IID_IDispatch, false, E_NOINTERFACE},
    };
    for (const ClassObjectCase& c : cases) {
        void* object = kSentinel;
        EXPECT_EQ(m_dll.DllGetClassObject(*c.clsid, *c.iid, c.nullOut ? nullptr : &object), c.expected) << c.name;
        if (!c.nullOut) {
            EXPECT_EQ(object, nullptr) << c.name;
        }
    }
    EXPECT_EQ(m_dll.DllCanUnloadNow(), S_OK);
}

TEST_F(ServerExportsTest, ClassObjectIsCreatedOnceAndAnswersItsInterfaces) {
    ComPtr<IUnknown> first, second;
    ASSERT_EQ(m_dll.DllGetClassObject(CLSID_MMConnectExcel, IID_IUnknown, first.PutVoid()), S_OK);
    ASSERT_EQ(m_dll.DllGetClassObject(CLSID_MMConnectExcel, IID_IClassFactory, second.PutVoid()), S_OK);
    EXPECT_EQ(QueryAs<IUnknown>(second.Get()), first);
    EXPECT_FALSE(QueryAs<IDispatch>(first.Get()));
}

struct CreateCase {
    const char* name;
    bool withOuter;
    const IID* iid;
    bool nullOut;
    HRESULT expected;
};

TEST_F(ServerExportsTest, CreateInstanceRefusalsLeakNothing) {
    const CreateCase cases[] = {
        {"null out pointer", false, &IID_IUnknown, true, E_POINTER},
        {"outer object", true, &IID_IUnknown, false, CLASS_E_NOAGGREGATION},
        {"outer object, null out pointer", true, &IID_IUnknown, true, E_POINTER},
        {"interface the object lacks", false, &IID_IClassFactory, false, E_NOINTERFACE},
        {"another interface it lacks", false, &IID_IPersist, false, E_NOINTERFACE},
    };
    {
        ComPtr<IClassFactory> factory = ClassObject();
        ASSERT_TRUE(factory);
        for (const CreateCase& c : cases) {
            void* object = kSentinel;
            IUnknown* outer = c.withOuter ? factory.Get() : nullptr;
            EXPECT_EQ(factory->CreateInstance(outer, *c.iid, c.nullOut ? nullptr : &object), c.expected) << c.name;
            if (!c.nullOut) {
                EXPECT_EQ(object, nullptr) << c.name;
            }
        }
    }
    EXPECT_EQ(m_dll.DllCanUnloadNow(), S_OK);
}

TEST_F(ServerExportsTest, CanUnloadNowFollowsObjectsAndLocks) {
    ComPtr<IUnknown> object;
    {
        ComPtr<IClassFactory> factory = ClassObject();
        ASSERT_TRUE(factory);
        EXPECT_EQ(m_dll.DllCanUnloadNow(), S_FALSE) << "the class object has an outside reference";
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
        ComPtr<IUnknown> another;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, another.PutVoid()), S_OK);
        EXPECT_NE(QueryAs<IUnknown>(another.Get()), object) << "every call creates a new object";
    }
    EXPECT_EQ(m_dll.DllCanUnloadNow(), S_FALSE) << "an object lives";
    object = nullptr;
    EXPECT_EQ(m_dll.DllCanUnloadNow(), S_OK);

    ClassObject()->LockServer(TRUE);
    EXPECT_EQ(m_dll.DllCanUnloadNow(), S_FALSE) << "LockServer(TRUE) is outstanding";
    ClassObject()->LockServer(FALSE);
    EXPECT_EQ(m_dll.DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace vx
