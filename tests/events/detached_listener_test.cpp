// A listener that Excel still holds after the add-in let it go: Excel
// refused the Unadvise, so it keeps the sink and goes on raising its events
// into it after the controller is gone. The events must then end in the
// listener: nothing may reach the destroyed controller.
#include <gtest/gtest.h>

#include "event_session.h"

namespace vx::test {
namespace {

class DetachedListener : public EventSession {};

TEST_F(DetachedListener, IgnoresEventsOnceTheControllerIsGone) {
    Connect();
    LoadRibbon();
    List(Listing::Both);
    app->Events().FailMember("Unadvise", RPC_E_DISCONNECTED);
    const struct {
        const char* how;
        HRESULT (*shutDown)(CMMConnectExcel& addIn);
    } shutdowns[] = {
        {"OnBeginShutdown", [](CMMConnectExcel& a) { return a.OnBeginShutdown(nullptr); }},
        {"CEReleasePointers", [](CMMConnectExcel& a) { return a.CEReleasePointers(); }},
        {"OnDisconnection by the user", [](CMMConnectExcel& a) { return a.OnDisconnection(ext_dm_UserClosed, nullptr); }},
    };
    for (const auto& shutdown : shutdowns) {
        ASSERT_EQ(AddIn().OnConnection(App(), ext_cm_AfterStartup, nullptr, nullptr), S_OK) << shutdown.how;
        List(Listing::Both);
        ASSERT_EQ(shutdown.shutDown(AddIn()), S_OK) << shutdown.how;
        ASSERT_EQ(AddIn().Controller(), nullptr) << shutdown.how;
        ASSERT_GE(app->Events().Connections(), 1u) << "Excel still holds the sink";

        // What a controller would do with these events reads the application
        // and refreshes the ribbon.
        const int workbooksRead = app->Calls("Workbooks"), cellsRead = app->Calls("ActiveCell");
        const int refreshes = Refreshes();
        namespace ev = dispid::appevents;
        EXPECT_EQ(Raise(ev::WorkbookActivate, Obj::Calc), S_OK) << shutdown.how;
        EXPECT_EQ(Raise(ev::SheetActivate, Obj::Sheet1), S_OK) << shutdown.how;
        EXPECT_EQ(Raise(ev::SheetSelectionChange, Obj::Sheet1, Obj::DutyCell), S_OK) << shutdown.how;
        EXPECT_EQ(Raise(ev::WindowActivate, Obj::Calc, Obj::Window), S_OK) << shutdown.how;
        EXPECT_EQ(Raise(ev::WorkbookBeforeClose, Obj::Other), S_OK) << shutdown.how;
        EXPECT_EQ(Raise(ev::WorkbookBeforeClose, Obj::Calc), S_OK) << shutdown.how;
        EXPECT_EQ(app->Calls("Workbooks"), workbooksRead) << shutdown.how;
        EXPECT_EQ(app->Calls("ActiveCell"), cellsRead) << shutdown.how;
        EXPECT_EQ(Refreshes(), refreshes) << shutdown.how;
        EXPECT_EQ(cancel, VARIANT_FALSE) << shutdown.how;
    }
}

}  // namespace
}  // namespace vx::test
