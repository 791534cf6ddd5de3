// Shared pieces of the stand-in's own tests: a fixture with one application,
// workbook and worksheet that proves at its end that every stand-in object
// was released, and small helpers around the add-in's typed wrappers.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/fault_table.h"
#include "excel/standin_excel.h"
#include "platform/com_error.h"
#include "platform/dispatch.h"
#include "platform/excel.h"

namespace vx::test {

// The add-in's wrapper around a stand-in object.
template <class Wrapper, class T>
Wrapper Wrap(const ComPtr<T>& object) {
    return Wrapper::Wrap(ComPtr<IDispatch>(object->Dispatch()));
}

// The HRESULT that a call raised, S_OK when it raised nothing.
template <class Body>
HRESULT RaisedBy(Body&& body) {
    try {
        body();
        return S_OK;
    } catch (const ComError& error) {
        return error.Code();
    }
}

// One raw Invoke with the arguments given in declared order.
struct RawResult {
    HRESULT hr = S_OK;
    Variant value;
    SCODE scode = S_OK;  // EXCEPINFO.scode when Invoke raised
};
RawResult InvokeRaw(IDispatch* object, DISPID id, WORD flags, const std::vector<Variant>& args = {});

class StandInTest : public testing::Test {
protected:
    // Whatever an earlier test left alive would spoil this test's count.
    void SetUp() override { ASSERT_EQ(m_aliveBefore, 0) << m_leftBefore; }
    void TearDown() override {
        sheet = nullptr;
        workbook = nullptr;
        app = nullptr;
        EXPECT_EQ(excel::LiveObjects(), 0) << "still alive: " << excel::LiveObjectSummary();
    }

    xl::Application XlApp() const { return Wrap<xl::Application>(app); }
    xl::Worksheet XlSheet() const { return Wrap<xl::Worksheet>(sheet); }
    xl::Names XlNames() const { return Wrap<xl::Workbook>(workbook).GetNames(); }
    xl::Range XlRange(std::string_view cell) const { return XlSheet().GetRange(cell); }

    const int m_aliveBefore = excel::LiveObjects();
    const std::string m_leftBefore = excel::LiveObjectSummary();
    // Whatever a test arms is disarmed when the fixture goes.
    kit::FaultScope faultScope;
    ComPtr<excel::Application> app = excel::Application::Create();
    ComPtr<excel::Workbook> workbook = app->AddWorkbook("Calc.xlsx", "C:\\blocks\\Calc.xlsx");
    ComPtr<excel::Worksheet> sheet = workbook->AddWorksheet("Sheet1");
};

}  // namespace vx::test
