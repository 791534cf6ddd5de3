// The module object's class table in-process, with class-object creators of
// the test's own: first creation under the lock, the cache and its release.
#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "common/census.h"
#include "common/com_object.h"
#include "module/class_factory.h"
#include "module/module.h"
#include "platform/com_ptr.h"

namespace vx {
namespace {

// {0E5D5C2A-8F37-4E0B-A3C9-5B2B9D7E6F10}
constexpr CLSID kTestClass = {0x0e5d5c2a, 0x8f37, 0x4e0b, {0xa3, 0xc9, 0x5b, 0x2b, 0x9d, 0x7e, 0x6f, 0x10}};

HRESULT NoInstances(REFIID, void** object) noexcept {
    if (object) *object = nullptr;
    return E_NOTIMPL;
}

// A class object that counts its creations; the census tells whether one is
// still alive. Its references are counted atomically, as the threads of the
// racing test share it.
class FakeClassObject final : public kit::ComObject<IUnknown> {
public:
    static inline std::atomic<int> s_created{0};
    static inline std::atomic<bool> s_failNext{false};

    static void Reset() {
        s_created = 0;
        s_failNext = false;
    }
    static long Live() { return kit::CensusOf("test", "FakeClassObject").objects; }

    // Slow on purpose, so that racing first requests overlap.
    static HRESULT Create(CreateInstanceFn, REFIID iid, void** object) noexcept {
        *object = nullptr;
        Sleep(20);
        if (s_failNext.exchange(false)) return E_OUTOFMEMORY;
        ++s_created;
        auto created = ComPtr<IUnknown>::Attach(new FakeClassObject);
        return created->QueryInterface(iid, object);
    }

private:
    FakeClassObject() : ComObject("test", "FakeClassObject") {}
};

class ModuleObjectTest : public testing::Test {
protected:
    void SetUp() override { FakeClassObject::Reset(); }

    // Outlives the module objects of the tests, as the DLL's table does.
    ClassEntry m_table[1] = {{&kTestClass, nullptr, &FakeClassObject::Create, &NoInstances}};
};

TEST_F(ModuleObjectTest, RacingFirstRequestsCreateOneClassObject) {
    CVuriRirivIriZaZUDModule module;
    module.SetClassTable(m_table);
    constexpr int kThreads = 8;
    std::vector<ComPtr<IUnknown>> answers(kThreads);
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = module.GetClassObject(kTestClass, IID_IUnknown, answers[i].PutVoid());
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(FakeClassObject::s_created, 1);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], S_OK) << "thread " << i;
        EXPECT_EQ(answers[i], answers[0]) << "thread " << i;
    }
}

TEST_F(ModuleObjectTest, DestructionReleasesTheCachedClassObject) {
    {
        CVuriRirivIriZaZUDModule module;
        module.SetClassTable(m_table);
        ComPtr<IUnknown> classObject;
        ASSERT_EQ(module.GetClassObject(kTestClass, IID_IUnknown, classObject.PutVoid()), S_OK);
        classObject = nullptr;
        ASSERT_EQ(module.GetClassObject(kTestClass, IID_IUnknown, classObject.PutVoid()), S_OK);
        classObject = nullptr;
        EXPECT_EQ(FakeClassObject::s_created, 1) << "later requests reuse the cached class object";
        EXPECT_EQ(FakeClassObject::Live(), 1) << "the cache keeps it for the module's lifetime";
    }
    EXPECT_EQ(FakeClassObject::Live(), 0);
    EXPECT_EQ(m_table[0].pClassObject.Get(), nullptr);
}

TEST_F(ModuleObjectTest, FailedCreationIsReturnedAndTriedAgainNextTime) {
    CVuriRirivIriZaZUDModule module;
    module.SetClassTable(m_table);
    FakeClassObject::s_failNext = true;
    void* object = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));
    EXPECT_EQ(module.GetClassObject(kTestClass, IID_IUnknown, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);

    ComPtr<IUnknown> classObject;
    EXPECT_EQ(module.GetClassObject(kTestClass, IID_IUnknown, classObject.PutVoid()), S_OK);
    EXPECT_TRUE(classObject);
}

TEST(ClassFactory, LocksTheModuleOnlyForOutsideReferences) {
    const LONG base = Module().GetLockCount();
    ComPtr<IUnknown> cached;
    ASSERT_EQ(CClassFactory::CreateClassObject(&NoInstances, IID_IUnknown, cached.PutVoid()), S_OK);
    EXPECT_EQ(Module().GetLockCount(), base) << "the cache's own reference does not lock";
    {
        ComPtr<IClassFactory> outside = QueryAs<IClassFactory>(cached.Get());
        EXPECT_EQ(Module().GetLockCount(), base + 1);
        ComPtr<IClassFactory> another = outside;
        EXPECT_EQ(Module().GetLockCount(), base + 1) << "one lock for all outside references";
    }
    EXPECT_EQ(Module().GetLockCount(), base);
}

TEST(ModuleObject, HandsOutTheProcessGlobalInterfaceTable) {
    ComPtr<IGlobalInterfaceTable> first, second;
    ASSERT_EQ(Module().GetGITPtr(first.Put()), S_OK);
    ASSERT_EQ(Module().GetGITPtr(second.Put()), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Module().GetGITPtr(nullptr), E_POINTER);
}

}  // namespace
}  // namespace vx
