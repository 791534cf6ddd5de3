// Self-registration of the built DLL into the registry of the test prefix,
// through regsvr32 as a child process and through the exports in-process.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <map>
#include <variant>

#include "common/regsvr32.h"
#include "module/registry_script.h"
#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"
#include "platform/registry_key.h"
#include "common/simnode_typelib.h"
#include "registry_access.h"
#include "registry_snapshot.h"
#include "server_dll.h"

namespace vx {
namespace {

using test::KeyExists;
using test::ReadNumber;
using test::ReadText;

constexpr wchar_t kProgId38[] = L"VuriRirivIriZaZUD64.MMConnectExcel.38";
constexpr wchar_t kProgIdIndependent[] = L"VuriRirivIriZaZUD64.MMConnectExcel";
constexpr wchar_t kAddinsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins";
constexpr wchar_t kAutomationMarshaller[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_MMConnectExcel); }
std::wstring AddInKey() { return std::wstring(kAddinsKey) + L"\\" + kProgId38; }
// RegisterTypeLib spells the version 38.0 in hexadecimal.
std::wstring TypeLibVersionKey() { return L"TypeLib\\" + GuidText(LIBID_VuriRirivIriZaZUDLib) + L"\\26.0"; }
// The folder of a file as a help directory names it: "C:\\" for a file in a
// drive's root.
std::wstring FolderOf(const std::wstring& path) {
    const size_t name = path.find_last_of(L'\\');
    return path.substr(0, name > 0 && path[name - 1] == L':' ? name + 1 : name);
}
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }
// Lines of a difference list, one per line; empty when there are none.
std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One value the registration must have written; a key alone when data is empty.
struct Entry {
    HKEY root;
    std::wstring key;
    const wchar_t* name;
    std::variant<std::monostate, std::wstring, DWORD> data;
};

std::vector<Entry> ExpectedEntries(const std::wstring& dllPath) {
    const std::wstring appId = GuidText(APPID_VuriRirivIriZaZUD);
    const std::wstring clsid = GuidText(CLSID_MMConnectExcel);
    const std::wstring libid = GuidText(LIBID_VuriRirivIriZaZUDLib);
    const std::wstring iface = L"Interface\\" + GuidText(IID_IMMConnectExcel);
    const std::wstring progId = kProgId38, independent = kProgIdIndependent;
    const HKEY cr = HKEY_CLASSES_ROOT;
    return {
        {cr, L"AppID", nullptr, {}},
        {cr, L"AppID\\" + appId, nullptr, L"VuriRirivIriZaZUD"},
        {cr, L"AppID\\VuriRirivIriZaZUD.DLL", L"AppID", appId},
        {cr, progId, nullptr, L"MMConnectExcel Class"},
        {cr, progId + L"\\CLSID", nullptr, clsid},
        {cr, independent, nullptr, L"MMConnectExcel Class"},
        {cr, independent + L"\\CLSID", nullptr, clsid},
        {cr, independent + L"\\CurVer", nullptr, progId},
        {cr, ClassKey(), nullptr, L"MMConnectExcel Class"},
        {cr, ClassKey() + L"\\ProgID", nullptr, progId},
        {cr, ClassKey() + L"\\VersionIndependentProgID", nullptr, independent},
        {cr, ClassKey() + L"\\Programmable", nullptr, {}},
        {cr, ClassKey() + L"\\InprocServer32", nullptr, dllPath},
        {cr, ClassKey() + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {cr, ClassKey() + L"\\TypeLib", nullptr, libid},
        {cr, TypeLibVersionKey() + L"\\409\\win64", nullptr, dllPath},
        // Under the neutral locale too, where the automation marshaller looks.
        {cr, TypeLibVersionKey() + L"\\0\\win64", nullptr, dllPath},
        {cr, TypeLibVersionKey() + L"\\HELPDIR", nullptr, FolderOf(dllPath)},
        {cr, iface + L"\\ProxyStubClsid32", nullptr, kAutomationMarshaller},
        {cr, iface + L"\\TypeLib", nullptr, libid},
        {HKEY_CURRENT_USER, AddInKey(), L"FriendlyName", L"Velmora V12 64 bit Excel Calculator(ATL)"},
        {HKEY_CURRENT_USER, AddInKey(), L"Description", L"ATLCOM Excel Addin"},
        {HKEY_CURRENT_USER, AddInKey(), L"LoadBehavior", DWORD{3}},
        {HKEY_CURRENT_USER, AddInKey(), L"CommandLineSafe", DWORD{0}},
    };
}

void ExpectRegistered(const std::wstring& dllPath) {
    for (const Entry& entry : ExpectedEntries(dllPath)) {
        const std::string where = ToAnsi(entry.key) + " " + (entry.name ? ToAnsi(std::wstring_view(entry.name)) : "(default)");
        if (const auto* text = std::get_if<std::wstring>(&entry.data)) {
            EXPECT_EQ(ReadText(entry.root, entry.key, entry.name), *text) << where;
        } else if (const auto* number = std::get_if<DWORD>(&entry.data)) {
            EXPECT_EQ(ReadNumber(entry.root, entry.key, entry.name), *number) << where;
        } else {
            EXPECT_TRUE(KeyExists(entry.root, entry.key)) << where;
        }
    }
}

// Whether each key that registration may write exists.
std::map<std::string, bool> TouchedKeys() {
    const std::pair<HKEY, std::wstring> keys[] = {
        {HKEY_CLASSES_ROOT, L"AppID"},
        {HKEY_CLASSES_ROOT, L"AppID\\" + GuidText(APPID_VuriRirivIriZaZUD)},
        {HKEY_CLASSES_ROOT, L"AppID\\VuriRirivIriZaZUD.DLL"},
        {HKEY_CLASSES_ROOT, kProgId38},
        {HKEY_CLASSES_ROOT, kProgIdIndependent},
        {HKEY_CLASSES_ROOT, L"CLSID"},
        {HKEY_CLASSES_ROOT, ClassKey()},
        {HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(LIBID_VuriRirivIriZaZUDLib)},
        {HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IMMConnectExcel)},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Office"},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel"},
        {HKEY_CURRENT_USER, kAddinsKey},
        {HKEY_CURRENT_USER, AddInKey()},
    };
    std::map<std::string, bool> exists;
    for (const auto& [root, key] : keys) {
        exists[(root == HKEY_CLASSES_ROOT ? "HKCR\\" : "HKCU\\") + ToAnsi(key)] = KeyExists(root, key);
    }
    return exists;
}

// Switches the thread to a locale other than the system default for a test.
class ForeignThreadLocale {
public:
    ForeignThreadLocale() : m_lcidSaved(GetThreadLocale()) {
        m_lcid = ConvertDefaultLocale(LOCALE_SYSTEM_DEFAULT) == 0x040C ? 0x0407 : 0x040C;
        SetThreadLocale(m_lcid);
    }
    ~ForeignThreadLocale() { SetThreadLocale(m_lcidSaved); }
    LCID Locale() const { return m_lcid; }

private:
    LCID m_lcidSaved;
    LCID m_lcid;
};

class RegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dll.Loaded()) << "cannot load the add-in DLL, error " << GetLastError();
        ASSERT_EQ(m_dll.DllUnregisterServer(), S_OK);
        // Whatever an unregistration may have left behind goes too, so that
        // the round trips start from a registry that never held the entries.
        WipeEntries();
        m_before = TouchedKeys();
        ASSERT_FALSE(m_before["HKCR\\" + ToAnsi(ClassKey())]);
        ASSERT_TRUE(m_before["HKCR\\CLSID"]);
        m_clean = test::TakeSnapshot(test::RegistrationRoots());
    }
    void TearDown() override {
        for (const auto& [root, key] : m_plantedKeys) test::DeleteTree(root, key);
        if (m_dll.Loaded()) {
            EXPECT_EQ(m_dll.DllUnregisterServer(), S_OK);
        }
    }

    static std::optional<DWORD> Regsvr32(const wchar_t* options, const std::wstring& path = test::ServerDllPath()) {
        return test::RunRegsvr32(std::wstring(options) + L" " + Quoted(path));
    }

    // Deletes every key the registration writes, with all below it, and the
    // keys of the Excel add-in chain that are left empty.
    static void WipeEntries() {
        const std::pair<HKEY, std::wstring> trees[] = {
            {HKEY_CLASSES_ROOT, kProgId38},
            {HKEY_CLASSES_ROOT, kProgIdIndependent},
            {HKEY_CLASSES_ROOT, ClassKey()},
            {HKEY_CLASSES_ROOT, L"AppID\\" + GuidText(APPID_VuriRirivIriZaZUD)},
            {HKEY_CLASSES_ROOT, L"AppID\\VuriRirivIriZaZUD.DLL"},
            {HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(LIBID_VuriRirivIriZaZUDLib)},
            {HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(IID_IMMConnectExcel)},
            {HKEY_CURRENT_USER, AddInKey()},
        };
        for (const auto& [root, key] : trees) test::DeleteTree(root, key);
        for (std::wstring key = kAddinsKey; key != L"Software\\Microsoft"; key.resize(key.find_last_of(L'\\'))) {
            if (!test::SubkeyNames(HKEY_CURRENT_USER, key).empty() || HasValues(HKEY_CURRENT_USER, key)) break;
            RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
        }
    }

    static bool HasValues(HKEY root, const std::wstring& path) {
        RegKey key;
        if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
        DWORD values = 0;
        RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        return values != 0;
    }

    // Writes a value, creating its key; the first key of the path that did
    // not exist yet is removed again, with everything below it, at the end.
    void Plant(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
        for (size_t end = key.find(L'\\');; end = key.find(L'\\', end + 1)) {
            const std::wstring part = key.substr(0, end);
            if (!KeyExists(root, part)) {
                m_plantedKeys.emplace_back(root, part);
                break;
            }
            if (end == std::wstring::npos) break;
        }
        test::PlantText(root, key, name, text);
    }

    // Every difference from the registry as the test found it, apart from
    // AppID and CLSID, which unregistration never removes and so may have
    // appeared (empty).
    static std::vector<std::string> ChangesSince(const test::RegistrySnapshot& before) {
        return test::SnapshotDifferences(before, test::TakeSnapshot(test::RegistrationRoots()),
                                         {L"HKLM\\Software\\Classes\\AppID", L"HKLM\\Software\\Classes\\CLSID"});
    }

    test::ServerDll m_dll{test::ServerDllPath()};
    std::map<std::string, bool> m_before;
    // The registry below every root that registration reaches, as the test
    // started (unregistered).
    test::RegistrySnapshot m_clean;
    // Keys a test planted, removed before the final unregistration.
    std::vector<std::pair<HKEY, std::wstring>> m_plantedKeys;
};

TEST_F(RegistrationTest, Regsvr32WritesEveryEntry) {
    ASSERT_EQ(Regsvr32(L"/s"), 0u);
    ExpectRegistered(test::ServerDllPath());
}

TEST_F(RegistrationTest, Regsvr32UnregisterRestoresTheRegistry) {
    ASSERT_EQ(Regsvr32(L"/s"), 0u);
    ASSERT_EQ(Regsvr32(L"/u /s"), 0u);
    // AppID and CLSID are never removed; they existed before and still do.
    EXPECT_EQ(TouchedKeys(), m_before);
}

// regsvr32 and regsvr32 /u, each once and twice and in turn: every
// registration leaves the registry exactly as the first one did (also when
// the entries are already there), every unregistration exactly as it was
// before the first.
TEST_F(RegistrationTest, Regsvr32RoundTripsLeaveTheRegistryAsItWas) {
    const struct {
        const char* name;
        std::vector<bool> steps;  // true: register, false: unregister
    } sequences[] = {
        {"register, unregister", {true, false}},
        {"register twice, unregister", {true, true, false}},
        {"register, unregister twice", {true, false, false}},
        {"both twice", {true, true, false, false}},
        {"two round trips", {true, false, true, false}},
    };
    std::optional<test::RegistrySnapshot> registered;
    int roundTrips = 0;
    for (const auto& sequence : sequences) {
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            const std::string where = std::string(sequence.name) + ", step " + std::to_string(i + 1);
            if (sequence.steps[i]) {
                ASSERT_EQ(Regsvr32(L"/s"), 0u) << where;
                test::RegistrySnapshot now = test::TakeSnapshot(test::RegistrationRoots());
                if (!registered) {
                    ExpectRegistered(test::ServerDllPath());
                    registered = std::move(now);
                } else {
                    EXPECT_EQ(Listed(test::SnapshotDifferences(*registered, now)), "") << where;
                }
            } else {
                ASSERT_EQ(Regsvr32(L"/u /s"), 0u) << where;
                EXPECT_EQ(Listed(ChangesSince(m_clean)), "") << where;
                ++roundTrips;
            }
        }
    }
    RecordProperty("RoundTrips", roundTrips);
}

// Other software's entries beside the add-in's: another Excel add-in, Excel's
// own options, another Office application, other classes and AppIDs, and an
// older release's version of the add-in's own type library. Registration
// writes around them; unregistration takes only its own entries away.
TEST_F(RegistrationTest, RoundTripKeepsOtherSoftwaresEntries) {
    const std::wstring otherClass = L"{7D5E0B2A-61C4-4F1B-9A3E-2C8D4B6F1E90}";
    const std::wstring oldTypeLib = L"TypeLib\\" + GuidText(LIBID_VuriRirivIriZaZUDLib) + L"\\25.0";
    const struct {
        HKEY root;
        std::wstring key;
        const wchar_t* name;
        std::wstring text;
    } foreign[] = {
        {HKEY_CURRENT_USER, std::wstring(kAddinsKey) + L"\\Other.Connect", L"FriendlyName", L"Other add-in"},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\Options", L"OPEN", L"/R other.xlam"},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Word\\Addins\\Other.Connect", L"Description", L"Other add-in"},
        {HKEY_CLASSES_ROOT, L"AppID\\" + otherClass, nullptr, L"Other"},
        {HKEY_CLASSES_ROOT, L"CLSID\\" + otherClass + L"\\InprocServer32", nullptr, L"C:\\Other\\other.dll"},
        {HKEY_CLASSES_ROOT, L"Other.Connect\\CLSID", nullptr, otherClass},
        {HKEY_CLASSES_ROOT, oldTypeLib + L"\\409\\win64", nullptr, L"C:\\Old\\VuriRirivIriZaZUD.dll"},
    };
    for (const auto& entry : foreign) Plant(entry.root, entry.key, entry.name, entry.text);
    const test::RegistrySnapshot before = test::TakeSnapshot(test::RegistrationRoots());

    ASSERT_EQ(Regsvr32(L"/s"), 0u);
    ExpectRegistered(test::ServerDllPath());
    for (const auto& entry : foreign)
        EXPECT_EQ(ReadText(entry.root, entry.key, entry.name), entry.text) << ToAnsi(entry.key);
    ASSERT_EQ(Regsvr32(L"/u /s"), 0u);
    EXPECT_EQ(Listed(ChangesSince(before)), "");
}

TEST_F(RegistrationTest, UnregisteringWhatIsNotRegisteredSucceeds) {
    EXPECT_EQ(Regsvr32(L"/u /s"), 0u);
    EXPECT_EQ(m_dll.DllUnregisterServer(), S_OK);
    EXPECT_EQ(TouchedKeys(), m_before);
}

TEST_F(RegistrationTest, SecondRegistrationLeavesOneCleanClassKey) {
    ASSERT_EQ(m_dll.DllRegisterServer(), S_OK);
    m_plantedKeys.emplace_back(HKEY_CLASSES_ROOT, ClassKey() + L"\\Stray");
    test::PlantText(HKEY_CLASSES_ROOT, ClassKey(), L"Stray", L"left over");
    test::PlantText(HKEY_CLASSES_ROOT, ClassKey() + L"\\Stray\\Deeper", nullptr, L"left over");
    test::PlantText(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", L"Stray", L"left over");

    ASSERT_EQ(Regsvr32(L"/s"), 0u);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey() + L"\\Stray"));
    EXPECT_FALSE(ReadText(HKEY_CLASSES_ROOT, ClassKey(), L"Stray"));
    EXPECT_FALSE(ReadText(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", L"Stray"));
    ExpectRegistered(test::ServerDllPath());
}

// ---- registration faults under Wine's registry access rules ------------------

// A key is made read-only, or closed to the caller, with a DACL of its own
// (test::KeyDacl): Wine then refuses to open it for what the DACL does not
// grant, as Windows does.
constexpr wchar_t kReadOnly[] = L"D:P(A;;KR;;;WD)";
constexpr wchar_t kNoAccess[] = L"D:P";

// Whether Wine refuses to open the key for access.
bool Refused(HKEY root, const std::wstring& path, REGSAM access) {
    RegKey key;
    return key.Open(root, path.c_str(), access) == ERROR_ACCESS_DENIED;
}

struct RegistrationFault {
    const char* name;
    bool registeredBefore;  // a registration in place already, with a stray value in the class key
    HKEY root;              // the key that is planted and made read-only
    std::wstring (*key)();
    const wchar_t* plantedValue;  // a value of the user's own in that key
};

class FailedRegistrationTest : public RegistrationTest, public testing::WithParamInterface<RegistrationFault> {};

// A registration that fails part-way, in-process and through regsvr32, puts
// back everything it wrote: the registry is exactly as it was before, the
// read-only key and a registration that was in place included.
TEST_P(FailedRegistrationTest, LeavesTheRegistryAsItWas) {
    const RegistrationFault& f = GetParam();
    if (f.registeredBefore) {
        ASSERT_EQ(m_dll.DllRegisterServer(), S_OK);
        test::PlantText(HKEY_CLASSES_ROOT, ClassKey(), L"Stray", L"kept");
    }
    Plant(f.root, f.key(), f.plantedValue, L"the user's own");
    test::KeyDacl readOnly(f.root, f.key(), kReadOnly);
    ASSERT_TRUE(readOnly.Applied());
    ASSERT_TRUE(Refused(f.root, f.key(), KEY_SET_VALUE)) << "Wine does not check the key's DACL";
    const test::RegistrySnapshot before = test::TakeSnapshot(test::RegistrationRoots());

    const HRESULT hr = m_dll.DllRegisterServer();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(Listed(test::SnapshotDifferences(before, test::TakeSnapshot(test::RegistrationRoots()))), "");

    const std::optional<DWORD> exitCode = Regsvr32(L"/s");
    ASSERT_TRUE(exitCode);
    EXPECT_NE(*exitCode, 0u);
    EXPECT_EQ(Listed(test::SnapshotDifferences(before, test::TakeSnapshot(test::RegistrationRoots()))), "");
}

INSTANTIATE_TEST_SUITE_P(
    Registration, FailedRegistrationTest,
    testing::Values(
        // The class entries are written by then; the add-in entry fails.
        RegistrationFault{"ReadOnlyAddInKey", false, HKEY_CURRENT_USER, [] { return AddInKey(); }, L"FriendlyName"},
        // Everything but the type library is written by then: a version key
        // of the library left read-only by an earlier installation.
        RegistrationFault{"ReadOnlyTypeLibKey", false, HKEY_CLASSES_ROOT, [] { return TypeLibVersionKey(); }, nullptr},
        // A registration in place: the class key that was deleted before it
        // was written comes back with its stray value.
        RegistrationFault{"ReadOnlyAddInKeyOverARegistration", true, HKEY_CURRENT_USER, [] { return AddInKey(); },
                          L"Note"}),
    [](const testing::TestParamInfo<RegistrationFault>& info) { return std::string(info.param.name); });

class UnregistrationAccessTest : public RegistrationTest, public testing::WithParamInterface<bool> {
protected:
    // Unregisters in-process or through regsvr32; true when it reported success.
    bool Unregister() {
        if (!GetParam()) return SUCCEEDED(m_dll.DllUnregisterServer());
        const std::optional<DWORD> exitCode = Regsvr32(L"/u /s");
        EXPECT_TRUE(exitCode);
        return exitCode && *exitCode == 0;
    }
};

// A key that unregistration cannot open stops nothing else: every other entry
// goes, and the failure is the result. Once the key can be opened again, a
// second unregistration takes the rest.
TEST_P(UnregistrationAccessTest, GoesOnPastAKeyItCannotOpen) {
    ASSERT_EQ(m_dll.DllRegisterServer(), S_OK);
    {
        test::KeyDacl closed(HKEY_CURRENT_USER, AddInKey(), kNoAccess);
        ASSERT_TRUE(closed.Applied());
        ASSERT_TRUE(Refused(HKEY_CURRENT_USER, AddInKey(), KEY_QUERY_VALUE)) << "Wine does not check the key's DACL";
        if (!GetParam()) {
            EXPECT_EQ(m_dll.DllUnregisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        } else {
            EXPECT_FALSE(Unregister());
        }
    }
    std::map<std::string, bool> expected = m_before;
    for (const char* kept : {"HKCU\\Software\\Microsoft\\Office", "HKCU\\Software\\Microsoft\\Office\\Excel",
                             "HKCU\\Software\\Microsoft\\Office\\Excel\\Addins"}) {
        expected[kept] = true;
    }
    expected["HKCU\\" + ToAnsi(AddInKey())] = true;
    EXPECT_EQ(TouchedKeys(), expected);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, AddInKey(), L"Description"), L"ATLCOM Excel Addin");

    EXPECT_TRUE(Unregister());
    EXPECT_EQ(Listed(ChangesSince(m_clean)), "");
}

// Keys that unregistration only reads (a key that keeps another add-in's
// entry) may be read-only: it opens for writing only the keys it changes.
TEST_P(UnregistrationAccessTest, OpensForWritingOnlyTheKeysItChanges) {
    Plant(HKEY_CURRENT_USER, std::wstring(kAddinsKey) + L"\\Other.Connect", L"FriendlyName", L"Other add-in");
    const test::RegistrySnapshot before = test::TakeSnapshot(test::RegistrationRoots());
    ASSERT_EQ(m_dll.DllRegisterServer(), S_OK);
    {
        test::KeyDacl readOnly(HKEY_CURRENT_USER, kAddinsKey, kReadOnly);
        ASSERT_TRUE(readOnly.Applied());
        ASSERT_TRUE(Refused(HKEY_CURRENT_USER, kAddinsKey, KEY_SET_VALUE)) << "Wine does not check the key's DACL";
        EXPECT_TRUE(Unregister());
    }
    EXPECT_EQ(Listed(ChangesSince(before)), "");
}

INSTANTIATE_TEST_SUITE_P(Registration, UnregistrationAccessTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Regsvr32" : "InProcess";
                         });

class AddinsKeyTest : public RegistrationTest, public testing::WithParamInterface<bool> {};

TEST_P(AddinsKeyTest, StaysOnlyWhileAnotherAddInIsListed) {
    const bool anotherAddIn = GetParam();
    ASSERT_FALSE(m_before["HKCU\\" + ToAnsi(std::wstring_view(kAddinsKey))]) << "the prefix already lists Excel add-ins";
    const std::wstring otherKey = std::wstring(kAddinsKey) + L"\\Other.Connect";
    if (anotherAddIn) {
        m_plantedKeys.emplace_back(HKEY_CURRENT_USER, otherKey);
        test::PlantText(HKEY_CURRENT_USER, otherKey, L"FriendlyName", L"Other");
    }

    ASSERT_EQ(m_dll.DllRegisterServer(), S_OK);
    ASSERT_EQ(m_dll.DllUnregisterServer(), S_OK);

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, AddInKey()));
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, kAddinsKey), anotherAddIn);
    if (anotherAddIn) {
        EXPECT_EQ(ReadText(HKEY_CURRENT_USER, otherKey, L"FriendlyName"), L"Other");
        test::DeleteTree(HKEY_CURRENT_USER, otherKey);
        // With the other entry gone, the now empty chain goes as well.
        ASSERT_EQ(m_dll.DllUnregisterServer(), S_OK);
    }
    EXPECT_EQ(TouchedKeys(), m_before);
}

INSTANTIATE_TEST_SUITE_P(Registration, AddinsKeyTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AnotherAddInListed" : "OnlyThisAddIn";
                         });

TEST_F(RegistrationTest, DllInstallWritesAndRemovesNothing) {
    const struct {
        BOOL install;
        const wchar_t* commandLine;
    } cases[] = {{TRUE, nullptr}, {FALSE, nullptr}, {TRUE, L""}, {FALSE, L"user"}, {TRUE, L"i"}};
    for (const auto& c : cases) EXPECT_EQ(m_dll.DllInstall(c.install, c.commandLine), E_FAIL);
    EXPECT_EQ(TouchedKeys(), m_before);

    ASSERT_EQ(m_dll.DllRegisterServer(), S_OK);
    for (const auto& c : cases) EXPECT_EQ(m_dll.DllInstall(c.install, c.commandLine), E_FAIL);
    ExpectRegistered(test::ServerDllPath());
}

struct PathCase {
    const char* name;
    std::wstring folder;    // under the temporary folder; "#" is widened to reach total;
                            // empty: the root of the system drive
    std::wstring fileName;  // the DLL's file name
    size_t total;           // length of the DLL's full path, 0: as it comes
    HRESULT expected;
};

// A copy of the DLL at a path of the test's choosing, loaded and removed again.
class DllCopy {
public:
    explicit DllCopy(const PathCase& c) {
        if (c.folder.empty()) {
            wchar_t windows[MAX_PATH] = {};
            GetSystemWindowsDirectoryW(windows, MAX_PATH);
            m_path = std::wstring(windows, 2) + L"\\" + c.fileName;
        } else {
            wchar_t temp[MAX_PATH] = {};
            GetTempPathW(MAX_PATH, temp);
            m_base = std::wstring(temp) + L"VxRegistration";
            std::wstring name = c.folder;
            if (c.total) {
                const size_t fixed = m_base.size() + 1 + (name.size() - 1) + 1 + c.fileName.size();
                name.replace(name.find(L'#'), 1, c.total - fixed, L'x');
            }
            m_folder = m_base + L"\\" + name;
            m_path = m_folder + L"\\" + c.fileName;
            // Each level in turn; the long forms pass the length limits of the
            // file functions.
            for (size_t end = m_base.size(); end != std::wstring::npos; end = m_folder.find(L'\\', end + 1))
                CreateDirectoryW((L"\\\\?\\" + m_folder.substr(0, end)).c_str(), nullptr);
            CreateDirectoryW((L"\\\\?\\" + m_folder).c_str(), nullptr);
        }
        CopyFileW(test::ServerDllPath().c_str(), (L"\\\\?\\" + m_path).c_str(), FALSE);
        m_dll.emplace(LoadPath());
    }
    ~DllCopy() {
        m_dll.reset();
        DeleteFileW((L"\\\\?\\" + m_path).c_str());
        for (std::wstring folder = m_folder; folder.size() >= m_base.size() && !m_base.empty();
             folder.resize(folder.find_last_of(L'\\'))) {
            RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
        }
    }
    // The full path of the file, as the module reports it.
    const std::wstring& Path() const { return m_path; }
    // The path to load it by: a trailing dot keeps the loader from adding
    // ".dll" to a file name without an extension.
    std::wstring LoadPath() const {
        const size_t name = m_path.find_last_of(L'\\');
        return m_path.find(L'.', name) == std::wstring::npos ? m_path + L"." : m_path;
    }
    test::ServerDll& Dll() { return *m_dll; }

private:
    std::wstring m_base;    // the test's own folder under the temporary folder
    std::wstring m_folder;  // the folder of the copy, below m_base
    std::wstring m_path;
    std::optional<test::ServerDll> m_dll;
};

// Whether every character of text has its own code in the ANSI code page.
bool FitsAnsiCodePage(const std::wstring& text) {
    BOOL defaultUsed = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, &defaultUsed);
    return length > 0 && !defaultUsed;
}

class ModulePathTest : public RegistrationTest, public testing::WithParamInterface<PathCase> {};

// In-process and through regsvr32, as an installer runs it: the entries name
// the path exactly as it stands, and unregistration leaves the registry as it
// was.
TEST_P(ModulePathTest, RegistersThePathAsItStands) {
    const PathCase& c = GetParam();
    if (!FitsAnsiCodePage(c.folder + c.fileName)) GTEST_SKIP() << "the ANSI code page lacks a letter of the path";
    DllCopy copy(c);
    if (c.total) {
        ASSERT_EQ(copy.Path().size(), c.total);
    }
    ASSERT_TRUE(copy.Dll().Loaded()) << "cannot load the copy, error " << GetLastError();
    ASSERT_NE(copy.Dll().Handle(), m_dll.Handle());

    {
        ForeignThreadLocale locale;
        EXPECT_EQ(copy.Dll().DllRegisterServer(), c.expected);
        EXPECT_EQ(GetThreadLocale(), locale.Locale()) << "the caller's thread locale is given back";
    }
    if (SUCCEEDED(c.expected)) {
        ExpectRegistered(copy.Path());
        EXPECT_EQ(copy.Dll().DllUnregisterServer(), S_OK);
    }
    EXPECT_EQ(Listed(ChangesSince(m_clean)), "");

    const std::optional<DWORD> registered = Regsvr32(L"/s", copy.LoadPath());
    ASSERT_TRUE(registered) << "regsvr32 did not run";
    if (FAILED(c.expected)) {
        EXPECT_NE(*registered, 0u);
        EXPECT_EQ(Listed(ChangesSince(m_clean)), "");
        return;
    }
    ASSERT_EQ(*registered, 0u);
    ExpectRegistered(copy.Path());
    ASSERT_EQ(Regsvr32(L"/u /s", copy.LoadPath()), 0u);
    EXPECT_EQ(Listed(ChangesSince(m_clean)), "");
}

// The shortest path a module can have: a one-letter file name, without an
// extension, in the root of the system drive (a folder of the build tree,
// where the test prefix lives).
INSTANTIATE_TEST_SUITE_P(
    Registration, ModulePathTest,
    testing::Values(PathCase{"ShortestPath", L"", L"a", 4, S_OK},
                    PathCase{"Length200", L"long#", kModuleFileName, 200, S_OK},
                    PathCase{"Length259", L"long#", kModuleFileName, 259, S_OK},
                    PathCase{"Length260", L"long#", kModuleFileName, 260, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
                    PathCase{"Blanks", L"Program Files (x86)\\Velmora Calc 38", kModuleFileName, 0, S_OK},
                    PathCase{"Quotes", L"Korridan's 'Calc'", L"it's.dll", 0, S_OK},
                    PathCase{"QuoteAndPercent", L"it's 50%MODULE%", kModuleFileName, 0, S_OK},
                    // Letters of code page 1252 beyond ASCII, the euro sign among them.
                    PathCase{"AnsiLetters", L"B\u00FCcher Gr\u00F6\u00DFe \u20AC caf\u00E9", L"\u00C9t\u00E9.dll", 0, S_OK}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(RegistrationTest, ProgIdCreatesTheAddInReachableByName) {
    ASSERT_EQ(Regsvr32(L"/s"), 0u);
    test::SimNodeTypeLib simNode;
    ASSERT_EQ(simNode.Status(), S_OK);

    for (const wchar_t* progId : {kProgId38, kProgIdIndependent}) {
        CLSID clsid = {};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_MMConnectExcel);
    }

    ComPtr<IDispatch> addIn;
    ASSERT_EQ(CoCreateInstance(CLSID_MMConnectExcel, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, addIn.PutVoid()),
              S_OK);
    EXPECT_TRUE(QueryAs<IMMConnectExcel>(addIn.Get()));

    const struct {
        const wchar_t* name;
        DISPID id;
    } members[] = {{L"CEReleasePointers", 0x60020004}, {L"GetBlockMainNode", 0x60020001}, {L"GetImage", 0x6002000F}};
    for (const auto& member : members) {
        LPOLESTR name = const_cast<LPOLESTR>(member.name);
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(addIn->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << ToAnsi(std::wstring_view(member.name));
        EXPECT_EQ(id, member.id) << ToAnsi(std::wstring_view(member.name));
    }
    DISPPARAMS none = {};
    Variant result;
    EXPECT_EQ(addIn->Invoke(0x60020004, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, result.Put(), nullptr,
                            nullptr),
              S_OK);
}

}  // namespace
}  // namespace vx
