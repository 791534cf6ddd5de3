// What the Excel host and the simulator share to keep a two-process session
// in step: named events, the node-call counts the simulator publishes, and a
// wait that keeps a single-threaded apartment serving calls.
//
// The host starts the simulator and hands it its own process id; every object
// name below is made from that id, so that two sessions never meet.
//
//   Paused        simulator -> host (auto reset): the simulator reached a
//                 pause in its script and waits for Resume.
//   Resume        host -> simulator (auto reset): go on to the next pause.
//   Idle          host (manual reset): set while no ribbon refresh is due.
//                 The host resets it inside IRibbonUI::Invalidate, before the
//                 call that invalidated returns, so a simulator that waits for
//                 it after each request never overtakes the refresh that its
//                 request caused.
//   CountRequest  host -> simulator (auto reset): publish your counts now.
//   CountReady    simulator -> host (auto reset): the counts are published.
//   Counts        file mapping holding one NodeCallCounts.
//
// The host's end is SimulatorProcess (simulator_process.h), the simulator's
// HostLink (host_link.h).
#pragma once

#include <windows.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vx::session {

// Excel's Application class, under which Excel registers its running
// Application as the active object.
inline constexpr CLSID CLSID_ExcelApplication = {0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr wchar_t kPaused[] = L"Paused";
inline constexpr wchar_t kResume[] = L"Resume";
inline constexpr wchar_t kIdle[] = L"Idle";
inline constexpr wchar_t kCountRequest[] = L"CountRequest";
inline constexpr wchar_t kCountReady[] = L"CountReady";
inline constexpr wchar_t kCounts[] = L"Counts";

// The exit code of a simulator that ended abruptly because its command line
// told it to (/exit-at:N, /exit-during:N).
inline constexpr UINT kAbruptExitCode = 3;

inline std::wstring LinkObjectName(DWORD hostProcessId, std::wstring_view what) {
    return L"Local\\VxExcelHost." + std::to_wstring(hostProcessId) + L"." + std::wstring(what);
}

// The operations of the simulator's nodes and lists that the simulator counts,
// in the order of NodeCallCounts; QueryInterface last, as it is no operation
// of the node interfaces but still a call into the simulator.
inline constexpr std::array<const char*, 13> kCountedOperations = {
    "GetName",  "GetValue", "PutValue",  "GetAttribute", "GetChildren", "FindChild", "SetWriteFlag",
    "GetCount", "GetItem",  "GetLabel",  "FindLabel",    "DeleteRow",   "QueryInterface",
};
inline constexpr size_t kQueryInterfaceSlot = kCountedOperations.size() - 1;

struct NodeCallCounts {
    LONG counts[kCountedOperations.size()];
};

// The calls between two counts, as both transcripts print them:
// "node calls 57 (FindChild 6, GetChildren 5); QueryInterface 14".
inline std::string NodeCallText(const NodeCallCounts& before, const NodeCallCounts& after, long* total = nullptr) {
    long sum = 0;
    std::string parts;
    for (size_t i = 0; i < kQueryInterfaceSlot; ++i) {
        const long calls = after.counts[i] - before.counts[i];
        if (!calls) continue;
        sum += calls;
        parts += (parts.empty() ? "" : ", ") + std::string(kCountedOperations[i]) + " " + std::to_string(calls);
    }
    if (total) *total = sum;
    std::string text = "node calls " + std::to_string(sum);
    if (!parts.empty()) text += " (" + parts + ")";
    const long queries = after.counts[kQueryInterfaceSlot] - before.counts[kQueryInterfaceSlot];
    return text + "; QueryInterface " + std::to_string(queries);
}

// HRESULTs as the transcripts print them: the name of a common one, else hex.
inline std::string HResultText(HRESULT hr) {
    struct Known {
        HRESULT hr;
        const char* name;
    };
    static constexpr Known kKnown[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_FAIL, "E_FAIL"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_POINTER, "E_POINTER"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
        {RPC_E_DISCONNECTED, "RPC_E_DISCONNECTED"},
        {RPC_E_CALL_REJECTED, "RPC_E_CALL_REJECTED"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
    };
    for (const Known& known : kKnown) {
        if (known.hr == hr) return known.name;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The HRESULT that a script names ("E_FAIL", "0x80004005"); false when the
// text is neither.
inline bool ParseHResult(std::string_view text, HRESULT& hr) {
    for (HRESULT candidate : {S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_NOINTERFACE, E_NOTIMPL, E_POINTER,
                              E_OUTOFMEMORY, E_UNEXPECTED}) {
        if (HResultText(candidate) == text) {
            hr = candidate;
            return true;
        }
    }
    if (text.size() != 10 || text.substr(0, 2) != "0x") return false;
    unsigned long value = 0;
    for (char c : text.substr(2)) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    hr = static_cast<HRESULT>(value);
    return true;
}

// An owned kernel handle.
class Handle {
public:
    Handle() noexcept = default;
    explicit Handle(HANDLE handle) noexcept : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = other.m_handle;
            other.m_handle = nullptr;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }

    void Reset() noexcept {
        if (m_handle) CloseHandle(m_handle);
        m_handle = nullptr;
    }
    HANDLE Get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};

inline Handle LinkEvent(DWORD hostProcessId, std::wstring_view what, bool manualReset, bool initiallySet) {
    return Handle(CreateEventW(nullptr, manualReset, initiallySet, LinkObjectName(hostProcessId, what).c_str()));
}

// The named objects of one host's link, as either end makes them (the end
// that comes first creates them, the other opens them): the events above and
// the counts, mapped for reading (the host) or writing (the simulator).
struct LinkObjects {
    LinkObjects(DWORD hostProcessId, DWORD countsAccess)
        : paused(LinkEvent(hostProcessId, kPaused, false, false)),
          resume(LinkEvent(hostProcessId, kResume, false, false)),
          idle(LinkEvent(hostProcessId, kIdle, true, true)),
          countRequest(LinkEvent(hostProcessId, kCountRequest, false, false)),
          countReady(LinkEvent(hostProcessId, kCountReady, false, false)),
          mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(NodeCallCounts),
                                     LinkObjectName(hostProcessId, kCounts).c_str())) {
        if (mapping) {
            counts = static_cast<NodeCallCounts*>(
                MapViewOfFile(mapping.Get(), countsAccess, 0, 0, sizeof(NodeCallCounts)));
        }
    }
    ~LinkObjects() {
        if (counts) UnmapViewOfFile(counts);
    }
    LinkObjects(const LinkObjects&) = delete;
    LinkObjects& operator=(const LinkObjects&) = delete;

    Handle paused;
    Handle resume;
    Handle idle;
    Handle countRequest;
    Handle countReady;
    Handle mapping;
    NodeCallCounts* counts = nullptr;  // null when the mapping failed
};

// Waits until one of the handles is signalled or the time is up, and
// dispatches every message that arrives meanwhile: in a single-threaded
// apartment the calls of other processes arrive as messages. afterMessage
// runs after each dispatched message. Answers the index of the signalled
// handle, or WAIT_TIMEOUT.
template <class AfterMessage>
DWORD PumpingWait(std::initializer_list<HANDLE> handles, DWORD timeoutMs, AfterMessage&& afterMessage) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        const DWORD result = MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.begin(), left,
                                                         QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result < WAIT_OBJECT_0 + handles.size()) return result - WAIT_OBJECT_0;
        if (result != WAIT_OBJECT_0 + handles.size()) return WAIT_TIMEOUT;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            afterMessage();
        }
    }
}

inline DWORD PumpingWait(std::initializer_list<HANDLE> handles, DWORD timeoutMs) {
    return PumpingWait(handles, timeoutMs, [] {});
}

}  // namespace vx::session
