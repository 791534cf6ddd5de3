#include "common/capture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::test {

DebugCapture::DebugCapture() {
    m_previous = SetDebugSink([this](std::string_view line) { m_lines.emplace_back(line); });
}

DebugCapture::~DebugCapture() { SetDebugSink(std::move(m_previous)); }

bool DebugCapture::Has(const std::string& text) const { return Count(text) > 0; }

size_t DebugCapture::Count(const std::string& text) const {
    return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), text));
}

MessageBoxScript::MessageBoxScript(std::deque<int> answers) : m_answers(std::move(answers)) {
    m_previous = SetMessageBoxHandler([this](HWND owner, std::string_view text, std::string_view caption, UINT type) {
        m_shown.push_back({owner, std::string(text), std::string(caption), type});
        if (m_answers.empty()) {
            ADD_FAILURE() << "message box beyond the expected ones: " << text;
            return IDCANCEL;
        }
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

MessageBoxScript::~MessageBoxScript() { SetMessageBoxHandler(std::move(m_previous)); }

}  // namespace vx::test
