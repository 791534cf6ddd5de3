#include "excelhost/addin_host.h"

#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "session/session_link.h"
#include "platform/ansi_text.h"
#include "platform/registry_key.h"

namespace vx::host {
namespace {

// The ribbon that Excel asks an add-in for, for its workbook windows.
constexpr wchar_t kWorkbookRibbonId[] = L"Microsoft.Excel.Workbook";

using Clock = std::chrono::steady_clock;

// Milliseconds with one decimal: loading the smallest add-in takes a few.
std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

std::string Ms(Clock::time_point from, Clock::time_point to) {
    return Ms(std::chrono::duration<double, std::milli>(to - from).count());
}

// Office's "custom" argument: a pointer to an empty array of VARIANTs.
class CustomArray {
public:
    CustomArray() noexcept : m_array(SafeArrayCreateVector(VT_VARIANT, 0, 0)) {}
    ~CustomArray() {
        if (m_array) SafeArrayDestroy(m_array);
    }
    CustomArray(const CustomArray&) = delete;
    CustomArray& operator=(const CustomArray&) = delete;
    SAFEARRAY** Get() noexcept { return &m_array; }

private:
    SAFEARRAY* m_array;
};

std::string ReadText(HKEY key, const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    return ToAnsi(std::wstring_view(buffer));
}

bool ReadNumber(HKEY key, const wchar_t* name, DWORD& value) {
    DWORD size = sizeof value;
    DWORD type = 0;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

struct KeyValues {
    std::string friendlyName, description;
    std::optional<DWORD> loadBehavior;
};

// The add-in keys of one hive, by ProgID.
std::map<std::string, KeyValues> ReadAddInKeys(HKEY hive) {
    std::map<std::string, KeyValues> keys;
    RegKey addins;
    if (addins.Open(hive, kAddinsKey, KEY_READ) != ERROR_SUCCESS) return keys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(addins.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        RegKey key;
        if (key.Open(addins.Get(), name, KEY_READ) != ERROR_SUCCESS) continue;
        KeyValues values;
        values.friendlyName = ReadText(key.Get(), L"FriendlyName");
        values.description = ReadText(key.Get(), L"Description");
        DWORD behaviour = 0;
        if (ReadNumber(key.Get(), L"LoadBehavior", behaviour)) values.loadBehavior = behaviour;
        keys[ToAnsi(std::wstring_view(name, length))] = values;
    }
    return keys;
}

// Office's own ribbon has shown its icons by the time it loads add-ins, so
// the system's icon and OLE picture code has run in the process already. The
// host does the same once, before any add-in's load is timed: an icon of the
// system's own, loaded shared, and a picture made of it.
void WarmIconsAndPictures() {
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, 0, 0, LR_SHARED));
    if (!icon) return;
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_ICON;
    description.icon.hicon = icon;
    ComPtr<IPictureDisp> picture;
    OleCreatePictureIndirect(&description, IID_IPictureDisp, FALSE, picture.PutVoid());
}

void WriteLoadBehavior(const std::string& progId, DWORD value) {
    const std::wstring key = std::wstring(kAddinsKey) + L"\\" + ToWide(progId);
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"LoadBehavior", REG_DWORD, &value, sizeof value);
}

}  // namespace

AddInHost::AddInHost(ExcelSession& excel, Say say, RibbonHost::Failure failure, std::function<void()> invalidated)
    : m_excel(excel), m_say(std::move(say)), m_failure(std::move(failure)), m_invalidated(std::move(invalidated)) {}

const AddIn* AddInHost::Find(const std::string& progId) const {
    for (const auto& addIn : m_addIns) {
        if (AnsiEqualIgnoringCase(addIn->progId, progId)) return addIn.get();
    }
    return nullptr;
}

void AddInHost::StartUp() {
    m_parser = RibbonHost::CreateParser(m_parserError);
    WarmIconsAndPictures();
    // An add-in registered for the user and for the machine is one add-in;
    // the user's values win.
    std::map<std::string, KeyValues> keys = ReadAddInKeys(HKEY_LOCAL_MACHINE);
    for (auto& [progId, values] : ReadAddInKeys(HKEY_CURRENT_USER)) {
        auto found = std::find_if(keys.begin(), keys.end(),
                                  [&](const auto& entry) { return AnsiEqualIgnoringCase(entry.first, progId); });
        if (found == keys.end()) {
            keys[progId] = values;
            continue;
        }
        if (!values.friendlyName.empty()) found->second.friendlyName = values.friendlyName;
        if (!values.description.empty()) found->second.description = values.description;
        if (values.loadBehavior) found->second.loadBehavior = values.loadBehavior;
    }
    for (const auto& [progId, values] : keys) {
        auto addIn = std::make_unique<AddIn>();
        addIn->progId = progId;
        addIn->friendlyName = values.friendlyName;
        addIn->description = values.description;
        addIn->loadBehavior = values.loadBehavior.value_or(0);
        addIn->entry = m_excel.App().AddCOMAddIn(progId, values.description);
        addIn->entry->SetConnected(false);
        m_addIns.push_back(std::move(addIn));
    }
    for (const auto& addIn : m_addIns) {
        if (addIn->loadBehavior == 3 || addIn->loadBehavior == 16) {
            Load(*addIn);
        } else {
            m_say("add-in " + addIn->progId + ": LoadBehavior " + std::to_string(addIn->loadBehavior) +
                  ", not loaded at start-up");
        }
    }
}

void AddInHost::SoftDisable(AddIn& addIn, const std::string& why) {
    addIn.ribbon.reset();
    addIn.extensibility = nullptr;
    addIn.object = nullptr;
    addIn.entry->SetConnected(false);
    addIn.entry->SetObjectRef(nullptr);
    m_say("add-in " + addIn.progId + ": " + why + "; LoadBehavior " + std::to_string(addIn.loadBehavior) +
          " -> 2, Excel goes on without it");
    addIn.loadBehavior = 2;
    WriteLoadBehavior(addIn.progId, 2);
}

void AddInHost::Load(AddIn& addIn) {
    const auto start = Clock::now();
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(ToWide(addIn.progId).c_str(), &clsid);
    if (FAILED(hr)) return SoftDisable(addIn, "no class is registered for it (" + session::HResultText(hr) + ")");
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, addIn.object.PutVoid());
    if (FAILED(hr)) return SoftDisable(addIn, "the object cannot be created (" + session::HResultText(hr) + ")");
    addIn.extensibility = QueryAs<_IDTExtensibility2>(addIn.object.Get(), &hr);
    if (!addIn.extensibility) {
        return SoftDisable(addIn, "the object has no _IDTExtensibility2 (" + session::HResultText(hr) + ")");
    }
    const auto created = Clock::now();

    CustomArray custom;
    hr = addIn.extensibility->OnConnection(m_excel.AppDispatch(), ext_cm_Startup, addIn.entry->Dispatch(),
                                           custom.Get());
    if (FAILED(hr)) return SoftDisable(addIn, "OnConnection failed (" + session::HResultText(hr) + ")");
    const auto connected = Clock::now();
    hr = addIn.extensibility->OnStartupComplete(custom.Get());
    if (FAILED(hr)) return SoftDisable(addIn, "OnStartupComplete failed (" + session::HResultText(hr) + ")");
    const auto started = Clock::now();

    addIn.loaded = true;
    addIn.entry->SetConnected(true);
    if (addIn.loadBehavior == 16) {
        // Loaded once at start-up; from now on on demand.
        addIn.loadBehavior = 9;
        WriteLoadBehavior(addIn.progId, 9);
    }
    RibbonTimes times;
    LoadRibbon(addIn, times);
    const auto ready = Clock::now();
    // The host reads every picture answered into a PNG for its transcript
    // and page; Office keeps the picture it was handed. That reading is the
    // host's, not the add-in's, and is left out of the time (and shown).
    std::string callbacks;
    double pictures = 0;
    if (addIn.ribbon) {
        // What the first round of callbacks spent, the slowest first.
        const CallbackStats& stats = addIn.ribbon->Stats();
        std::vector<std::pair<double, std::string>> spent;
        for (const auto& [name, ms] : stats.msByCallback) spent.emplace_back(ms, name);
        std::sort(spent.rbegin(), spent.rend());
        for (const auto& [ms, name] : spent) callbacks += ", " + name + " " + Ms(ms);
        pictures = stats.picturesMs;
    }
    const double ms = std::chrono::duration<double, std::milli>(ready - start).count() - pictures;
    const double ribbon = std::chrono::duration<double, std::milli>(ready - started).count() - pictures;
    m_say("add-in " + addIn.progId + ": loaded in " + Ms(ms) + " ms (create " + Ms(start, created) + ", OnConnection " +
          Ms(created, connected) + ", OnStartupComplete " + Ms(connected, started) + ", ribbon " + Ms(ribbon) +
          ": GetCustomUI " + Ms(times.customUI) + ", document " + Ms(times.parse) + ", onLoad " + Ms(times.onLoad) +
          ", first callbacks " + Ms(times.callbacks - pictures) + callbacks + "; besides, the host reading the pictures " +
          Ms(pictures) + ")");
}

bool AddInHost::LoadRibbon(AddIn& addIn, RibbonTimes& times) {
    auto start = Clock::now();
    auto lap = [&start](double& part) {
        const auto now = Clock::now();
        part = std::chrono::duration<double, std::milli>(now - start).count();
        start = now;
    };
    ComPtr<IRibbonExtensibility> extensibility = QueryAs<IRibbonExtensibility>(addIn.object.Get());
    if (!extensibility) {
        m_say("add-in " + addIn.progId + ": no ribbon");
        return true;
    }
    Bstr document;
    const HRESULT hr = extensibility->GetCustomUI(Bstr(kWorkbookRibbonId).Get(), document.Put());
    lap(times.customUI);
    if (FAILED(hr) || document.Empty()) {
        m_failure(addIn.progId + ": GetCustomUI answered " + session::HResultText(hr) +
                  (document.Empty() ? " without a document" : ""));
        return false;
    }
    ComPtr<IDispatch> dispatch = QueryAs<IDispatch>(addIn.object.Get(), IID_IDispatch);
    if (!dispatch) {
        m_failure(addIn.progId + ": the add-in has a ribbon but no IDispatch for its callbacks");
        return false;
    }
    auto ribbon = std::make_unique<RibbonHost>(addIn.progId, dispatch, m_invalidated, m_failure);
    const bool loaded = ribbon->Load(std::wstring(document.Get(), document.Length()), m_parser.Get(), m_parserError);
    lap(times.parse);
    m_say("ribbon " + addIn.progId + ": " + std::to_string(ribbon->Controls().size()) + " controls, " +
          std::to_string(ribbon->CallbackNames()) + " callback names resolved" + (loaded ? "" : ", broken"));
    ribbon->CallOnLoad();
    lap(times.onLoad);
    ribbon->Refresh(m_excel.ActiveWindow());
    lap(times.callbacks);
    addIn.ribbon = std::move(ribbon);
    return loaded;
}

void AddInHost::Shutdown() {
    for (auto it = m_addIns.rbegin(); it != m_addIns.rend(); ++it) {
        AddIn& addIn = **it;
        if (!addIn.loaded) continue;
        CustomArray custom;
        const HRESULT begin = addIn.extensibility->OnBeginShutdown(custom.Get());
        const HRESULT disconnect = addIn.extensibility->OnDisconnection(ext_dm_HostShutdown, custom.Get());
        m_say("add-in " + addIn.progId + ": OnBeginShutdown " + session::HResultText(begin) + ", OnDisconnection " +
              session::HResultText(disconnect));
        if (addIn.ribbon) addIn.ribbon->Release();
        addIn.ribbon.reset();
        addIn.extensibility = nullptr;
        addIn.object = nullptr;
        addIn.loaded = false;
        addIn.entry->SetConnected(false);
        addIn.entry->SetObjectRef(nullptr);
    }
    m_addIns.clear();
}

}  // namespace vx::host
