// Names that Excel refuses as defined names, and names at Excel's length
// limit, arriving from the simulator (SetNewVarName, UpdateExcel) and from
// the combo box (OnChange): each call answers its HRESULT, no Name is made
// of a refused or cut text, and the session lets go of everything.
#include <gtest/gtest.h>

#include <string>

#include "common/addin_fixture.h"
#include "platform/diagnostics.h"

namespace vx::test {
namespace {

// Answers every message box (the warning of a refused combo text) with OK and
// counts them.
class AnyMessageBoxes {
public:
    AnyMessageBoxes()
        : m_previous(SetMessageBoxHandler([this](HWND, std::string_view, std::string_view, UINT) {
              ++m_count;
              return IDOK;
          })) {}
    ~AnyMessageBoxes() { SetMessageBoxHandler(m_previous); }
    AnyMessageBoxes(const AnyMessageBoxes&) = delete;
    AnyMessageBoxes& operator=(const AnyMessageBoxes&) = delete;
    int Count() const { return m_count; }

private:
    int m_count = 0;
    MessageBoxHandler m_previous;
};

// Texts that Excel does not take as a defined name.
std::vector<std::wstring> RefusedNames() {
    return {L"A1",         L"XFD1048576", L"ab2",       L"R",    L"C",     L"RC",       L"R1C1",
            L"R2C3x",      L"TRUE",       L"false",     L"1FLOW", L"FLOW 1", L"FLOW-1", L"FLOW,1",
            L".FLOW",      std::wstring(L"FLOW\0X", 6), std::wstring(256, L'N')};
}

class RefusedNamesTest : public AddInSession {
protected:
    void SetUp() override {
        AddInSession::SetUp();
        Connect();
        ASSERT_EQ(HandOver(), S_OK);
    }

    // No Name of the workbook spells text, or begins like text and is cut.
    void ExpectNoNameFrom(const std::wstring& text, const std::string& where) {
        const std::string ansi = ToAnsi(std::wstring_view(text));
        for (const auto& entry : workbook->NameList()) {
            EXPECT_FALSE(entry.name == ansi) << where;
            EXPECT_FALSE(entry.name.size() >= 200 && ansi.rfind(entry.name, 0) == 0) << where << ": cut to a Name";
        }
    }
};

TEST_F(RefusedNamesTest, FromTheSimulatorAndTheComboBox) {
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    ComPtr<excel::Range> cell = sheet->RangeObject("B2");
    AnyMessageBoxes boxes;
    Bstr key = Bstr::FromAnsi(kWorkbookPath);
    for (const std::wstring& text : RefusedNames()) {
        const std::string where = ToAnsi(std::wstring_view(text));
        Bstr name(text);
        const int boxesBefore = boxes.Count();
        EXPECT_EQ(addIn->SetNewVarName(name.Get()), S_OK) << where;
        EXPECT_EQ(addIn->OnChange(combo->Dispatch(), name.Get()), S_OK) << where;
        EXPECT_LE(boxes.Count() - boxesBefore, 1) << where << ": one warning at most";
        EXPECT_EQ(addIn->UpdateExcel(key.Get(), name.Get(), cell->Dispatch(), VARIANT_FALSE), S_OK) << where;
        ExpectNoNameFrom(text, where);
        EXPECT_FALSE(workbook->NameOfCell(L"Sheet1", excel::CellOf("B2"))) << where;
    }
}

TEST_F(RefusedNamesTest, ANameOfExcelsLongestLengthIsNeverCut) {
    ComPtr<excel::RibbonControl> combo = excel::RibbonControl::Create("ComboDefVarClick");
    AnyMessageBoxes boxes;
    const std::wstring longest(255, L'M');
    Bstr name(longest);
    EXPECT_EQ(addIn->SetNewVarName(name.Get()), S_OK);
    EXPECT_EQ(addIn->OnChange(combo->Dispatch(), name.Get()), S_OK);
    // The name is taken whole or not at all.
    for (const auto& entry : workbook->NameList()) {
        if (entry.name.front() == 'M') {
            EXPECT_EQ(entry.name, ToAnsi(std::wstring_view(longest)));
        }
    }
    Bstr text;
    ASSERT_EQ(addIn->GetText(combo->Dispatch(), text.Put()), S_OK);
    EXPECT_EQ(std::wstring(text.Get(), text.Length()), longest);
}

}  // namespace
}  // namespace vx::test
