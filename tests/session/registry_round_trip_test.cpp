// What the add-in's registration and the simulator's installation write is
// taken back completely: the registry after registering and unregistering
// everything equals the registry before, as reg export writes it.
#include <fstream>
#include <sstream>

#include "common/executable_folder.h"
#include "platform/com_types.h"
#include "session/session_fixture.h"

namespace vx::test::session {
namespace {

const wchar_t* const kHives[] = {L"HKEY_CURRENT_USER\\Software", L"HKEY_LOCAL_MACHINE\\Software"};

std::string Export(const wchar_t* hive, const std::wstring& file) {
    const ProcessResult result = RunProcess(L"reg.exe export \"" + std::wstring(hive) + L"\" \"" + file + L"\" /y", 60000);
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    std::ifstream in(ToAnsi(std::wstring_view(file)), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The first lines where two exports part, for the failure message.
std::string FirstDifference(const std::string& before, const std::string& after) {
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    auto around = [&](const std::string& text) {
        std::string part;
        for (size_t i = at > 200 ? at - 200 : 0; i < text.size() && i < at + 200; ++i) {
            if (text[i] != '\0') part += text[i];
        }
        return part;
    };
    return "before:\n" + around(before) + "\nafter:\n" + around(after);
}

std::vector<std::string> Snapshot(const std::wstring& folder) {
    std::vector<std::string> exports;
    int n = 0;
    for (const wchar_t* hive : kHives) exports.push_back(Export(hive, folder + L"vx_registry_" + std::to_wstring(n++) + L".reg"));
    return exports;
}

void RunOrFail(const std::wstring& program, const std::wstring& arguments) {
    const ProcessResult result = RunProcess(L"\"" + program + L"\" " + arguments, 60000);
    EXPECT_EQ(result.exitCode, 0u) << ToAnsi(std::wstring_view(program)) << "\n" << result.output;
}

TEST(RegistryRoundTrip, RegisteringAndUnregisteringEverythingLeavesTheRegistryAsItWas) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring bin = kit::ExecutableFolder();
    const std::vector<std::string> before = Snapshot(temp);

    RunOrFail(L"regsvr32.exe", L"/s \"" + bin + L"\\VuriRirivIriZaZUD.dll\"");
    RunOrFail(bin + L"\\siminstall.exe", L"/install");
    EXPECT_EQ(LoadBehavior("VuriRirivIriZaZUD64.MMConnectExcel.38"), 3u);
    RunOrFail(bin + L"\\siminstall.exe", L"/uninstall");
    RunOrFail(L"regsvr32.exe", L"/s /u \"" + bin + L"\\VuriRirivIriZaZUD.dll\"");

    const std::vector<std::string> after = Snapshot(temp);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(before[i] == after[i]) << ToAnsi(std::wstring_view(kHives[i])) << " differs\n" << FirstDifference(before[i], after[i]);
    }
}

}  // namespace
}  // namespace vx::test::session
