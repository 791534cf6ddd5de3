#include "help/help_launcher.h"

#include <cstdio>
#include <vector>

#include "platform/com_types.h"
#include "platform/dispatch.h"
#include "platform/diagnostics.h"
#include "platform/identities.h"

namespace vx {
namespace {

constexpr wchar_t kHelpLauncherProgId[] = L"HtmlHelpLauncher.5";

}  // namespace

ComPtr<IDispatch> CreateHelpLauncher() {
    ComPtr<IDispatch> launcher;
    CLSID clsid;
    // CLSIDFromString takes a ProgID as well as a braced CLSID.
    HRESULT hr = CLSIDFromString(kHelpLauncherProgId, &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, launcher.PutVoid());
    if (FAILED(hr)) {
        launcher.Reset();
        DebugOut("Failed to create THtmlHelpLauncher\n");
    }
    return launcher;
}

void InvokeHelpMethod(IDispatch* launcher, const char* method, std::initializer_list<std::string> args) {
    if (!launcher) return;
    // Held for the call: the launcher may be let go of while it runs.
    ComPtr<IDispatch> held(launcher);
    std::vector<Variant> texts;
    texts.reserve(args.size());
    for (const std::string& arg : args) texts.push_back(Variant::AnsiString(arg));
    TryInvokeByName(held.Get(), method, DISPATCH_METHOD, texts, kLocaleUserDefault);
}

void InitHelpLauncher(IDispatch* launcher, const std::string& root) {
    InvokeHelpMethod(launcher, kHelpInit, {"Velmora", "V12.0", kRegVersion, root, "Velmora Excel Calculator Add-In"});
}

std::string HelpTopicAddress(const std::string& root) {
    const int size = std::snprintf(nullptr, 0, kHelpTopicFormat, root.c_str(), kHelpTopicId);
    std::string address(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(address.data(), address.size(), kHelpTopicFormat, root.c_str(), kHelpTopicId);
    address.resize(static_cast<size_t>(size));
    return address;
}

}  // namespace vx
