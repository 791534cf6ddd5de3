#include "excelhost/message_boxes.h"

#include <utility>
#include <chrono>
#include <cstring>

namespace vx::host {
namespace {

constexpr int kMessageBoxTextId = 0xFFFF;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool IsDialogOfThisProcess(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return false;
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    return std::strcmp(name, "#32770") == 0;
}

bool HasChildOfClass(HWND window, const char* wanted) {
    struct Search {
        const char* wanted;
        bool found;
    } search{wanted, false};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            char name[32] = {};
            GetClassNameA(child, name, sizeof name);
            if (_stricmp(name, s->wanted) == 0) s->found = true;
            return !s->found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool IsMessageBox(HWND window) {
    return IsDialogOfThisProcess(window) && GetDlgItem(window, kMessageBoxTextId) && !HasChildOfClass(window, "Edit");
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string WindowText(HWND window) {
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace

HWND FindDialogWithEdit() {
    for (HWND window : TopLevelWindows()) {
        if (IsDialogOfThisProcess(window) && HasChildOfClass(window, "Edit")) return window;
    }
    return nullptr;
}

BoxAnswerer::BoxAnswerer() : m_thread([this] { Watch(); }) {}

BoxAnswerer::~BoxAnswerer() {
    m_stop = true;
    m_thread.join();
}

void BoxAnswerer::Arm(int button) {
    std::lock_guard lock(m_mutex);
    m_armed.push_back(button);
}

int BoxAnswerer::TakeUnused() {
    std::lock_guard lock(m_mutex);
    const int unused = static_cast<int>(m_armed.size());
    m_armed.clear();
    return unused;
}

std::vector<AnsweredBox> BoxAnswerer::TakeAnswered() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_answered, {});
}

void BoxAnswerer::Watch() {
    while (!m_stop) {
        for (HWND window : TopLevelWindows()) {
            if (IsMessageBox(window)) Answer(window);
        }
        std::lock_guard lock(m_mutex);
        std::erase_if(m_pressed, [](HWND window) { return !IsWindow(window); });
        std::this_thread::sleep_for(kPollInterval);
    }
}

void BoxAnswerer::Answer(HWND box) {
    std::lock_guard lock(m_mutex);
    // A box that was pressed closes within a few milliseconds; it is pressed once.
    if (m_pressed.count(box)) return;
    AnsweredBox answered;
    answered.caption = WindowText(box);
    char text[4096] = {};
    GetDlgItemTextA(box, kMessageBoxTextId, text, sizeof text);
    answered.text = text;
    answered.expected = !m_armed.empty();
    answered.button = answered.expected ? m_armed.front() : IDCANCEL;
    if (answered.expected) m_armed.pop_front();
    // A box without a Cancel button closes with its only button.
    int button = answered.button;
    if (!GetDlgItem(box, button)) button = GetDlgItem(box, IDOK) ? IDOK : IDCANCEL;
    answered.button = button;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    m_pressed.insert(box);
    m_answered.push_back(std::move(answered));
}

}  // namespace vx::host
