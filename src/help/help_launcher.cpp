#include "help/help_launcher.h"

#include <cstdio>
#include <vector>

#include "platform/com_types.h"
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
    std::wstring wideName = ToWide(method);
    LPOLESTR names[] = {wideName.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(held->GetIDsOfNames(IID_NULL, names, 1, kLocaleUserDefault, &id))) return;

    // Automation wants the arguments last to first.
    std::vector<Variant> reversed;
    reversed.reserve(args.size());
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) reversed.push_back(Variant::AnsiString(*it));
    std::vector<VARIANT> raw;
    raw.reserve(reversed.size());
    for (Variant& arg : reversed) raw.push_back(arg.Raw());
    DISPPARAMS params{raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    held->Invoke(id, IID_NULL, kLocaleUserDefault, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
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
