// Test seams: the debug lines the code writes and the message boxes it shows.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace vx::test {

// Collects every debug line written while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }
    // Whether a line equal to text was written.
    bool Has(const std::string& text) const;
    size_t Count(const std::string& text) const;

private:
    std::vector<std::string> m_lines;
    DebugSink m_previous;
};

// One message box as the code asked for it.
struct ShownBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Answers message boxes with the queued answers, in order, and records them.
// A box beyond the queued answers fails the test and is answered IDCANCEL.
class MessageBoxScript {
public:
    explicit MessageBoxScript(std::deque<int> answers = {});
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    void Answer(int button) { m_answers.push_back(button); }
    const std::vector<ShownBox>& Shown() const { return m_shown; }

private:
    std::deque<int> m_answers;
    std::vector<ShownBox> m_shown;
    MessageBoxHandler m_previous;
};

}  // namespace vx::test
