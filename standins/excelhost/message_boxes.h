// The user in front of the add-in's message boxes. The add-in shows real
// MessageBoxA boxes, which block Excel's main thread until someone answers;
// under Wine's null graphics driver they are real dialog windows. A second
// thread of the host finds every box window of this process (class
// "#32770", with its text in the static control 65535 and no edit control,
// which tells it from the wizard's dialog), reads caption and text, and
// presses the button that the session armed, as a person would. A box that
// nobody armed an answer for is pressed Cancel and counts as unexpected.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vx::host {

struct AnsweredBox {
    std::string caption;
    std::string text;
    int button = IDCANCEL;
    bool expected = false;
};

class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    // The answer for the next box (IDOK or IDCANCEL).
    void Arm(int button);
    // Answers armed and not used; they are dropped.
    int TakeUnused();
    std::vector<AnsweredBox> TakeAnswered();

private:
    void Watch();
    void Answer(HWND box);

    std::mutex m_mutex;
    std::deque<int> m_armed;
    std::vector<AnsweredBox> m_answered;
    std::set<HWND> m_pressed;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A dialog of this process that is no message box: the wizard's, with its
// edit control. Null when there is none.
HWND FindDialogWithEdit();

}  // namespace vx::host
