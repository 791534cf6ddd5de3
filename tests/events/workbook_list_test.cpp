// The list of the simulator's workbooks: what closing a workbook takes off
// it, when the controller lets the block go, and the references that the
// two maps hold on the nodes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "event_session.h"

namespace vx::test {
namespace {

namespace ev = dispid::appevents;

// The reference counts of a block's two nodes.
struct NodeRefs {
    ULONG main;
    ULONG top;
    friend bool operator==(const NodeRefs&, const NodeRefs&) = default;
};

void PrintTo(const NodeRefs& refs, std::ostream* out) { *out << "main " << refs.main << ", top " << refs.top; }

NodeRefs RefsOf(const simnode::Block& block) { return {block.Main().RefCount(), block.Top()->RefCount()}; }

NodeRefs Plus(NodeRefs refs, ULONG added) { return {refs.main + added, refs.top + added}; }

class WorkbookList : public EventSession {
protected:
    bool Listed(const std::string& key) const {
        return Listener().m_mapMainNodes.count(key) != 0 || Listener().m_mapTopNodes.count(key) != 0;
    }
};

TEST_F(WorkbookList, EachMapEntryHoldsOneReferenceUntilItGoes) {
    const NodeRefs before = RefsOf(block);
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    // The map's reference and the controller's.
    EXPECT_EQ(RefsOf(block), Plus(before, 2));
    Controller().ReleasePointers();
    EXPECT_EQ(RefsOf(block), Plus(before, 1));

    // An event that attaches the block again takes only the controller's.
    ASSERT_EQ(app->FireWorkbookActivate(workbook), S_OK);
    EXPECT_EQ(RefsOf(block), Plus(before, 2));

    ASSERT_EQ(app->FireWorkbookBeforeClose(workbook, nullptr), S_OK);
    EXPECT_EQ(RefsOf(block), before);
}

// The controller holds the block of Other.xlsx, handed over last. Closing
// that workbook while Calc.xlsx is listed leaves the controller's block in
// place; closing Calc.xlsx, the last one, releases it.
TEST_F(WorkbookList, ClosingTheLastListedWorkbookReleasesTheBlock) {
    const NodeRefs calcBefore = RefsOf(block);
    const NodeRefs otherBefore = RefsOf(otherBlock);
    Connect();
    List(Listing::Both);
    ASSERT_EQ(AttachedOf(Controller()).main, otherBlock.MainNode());
    EXPECT_EQ(RefsOf(block), Plus(calcBefore, 1));
    EXPECT_EQ(RefsOf(otherBlock), Plus(otherBefore, 2));

    cancel = VARIANT_TRUE;
    ASSERT_EQ(Raise(ev::WorkbookBeforeClose, Obj::Other), S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_FALSE(Listed(kOtherPath));
    EXPECT_TRUE(Listed(kWorkbookPath));
    EXPECT_EQ(Listener().SavedWorkBks(), 1u);
    EXPECT_EQ(AttachedOf(Controller()).main, otherBlock.MainNode());
    EXPECT_TRUE(AttachedOf(Controller()).varTypes);
    EXPECT_EQ(RefsOf(otherBlock), Plus(otherBefore, 1));

    cancel = VARIANT_FALSE;
    ASSERT_EQ(Raise(ev::WorkbookBeforeClose, Obj::Calc), S_OK);
    EXPECT_EQ(cancel, VARIANT_FALSE);
    EXPECT_TRUE(Listener().m_mapMainNodes.empty());
    EXPECT_TRUE(Listener().m_mapTopNodes.empty());
    EXPECT_FALSE(AttachedOf(Controller()).main);
    EXPECT_FALSE(AttachedOf(Controller()).top);
    EXPECT_FALSE(AttachedOf(Controller()).inputs);
    EXPECT_FALSE(AttachedOf(Controller()).varTypes);
    EXPECT_FALSE(AttachedOf(Controller()).readVars);
    EXPECT_FALSE(AttachedOf(Controller()).writeVars);
    EXPECT_FALSE(AttachedOf(Controller()).scales);
    EXPECT_EQ(RefsOf(block), calcBefore);
    EXPECT_EQ(RefsOf(otherBlock), otherBefore);
}

TEST_F(WorkbookList, ClosingAnUnlistedWorkbookChangesNothing) {
    Connect();
    List(Listing::Calc);
    const NodeRefs before = RefsOf(block);
    simnode::ResetTally();

    ASSERT_EQ(Raise(ev::WorkbookBeforeClose, Obj::Other), S_OK);

    EXPECT_TRUE(Listed(kWorkbookPath));
    EXPECT_EQ(Listener().m_mapMainNodes.size(), 1u);
    EXPECT_EQ(Listener().m_mapTopNodes.size(), 1u);
    EXPECT_EQ(AttachedOf(Controller()).main, block.MainNode());
    EXPECT_EQ(RefsOf(block), before);
    EXPECT_EQ(simnode::TotalCalls(), 0);
}

// A workbook that the simulator took off the list with a null main node
// keeps its top node until it closes; closing it is not the last listed
// workbook closing.
TEST_F(WorkbookList, ClosingAWorkbookWithOnlyATopNodeDropsIt) {
    Connect();
    List(Listing::Both);
    Bstr name = Bstr::FromAnsi(kOtherPath);
    BSTR raw = name.Get();
    ASSERT_EQ(addIn->CESetExcelBlockNodes(otherBlock.TopNode(), nullptr, &raw), S_OK);
    ASSERT_EQ(Listener().m_mapTopNodes.count(kOtherPath), 1u);
    const ULONG topRefs = otherBlock.Top()->RefCount();

    ASSERT_EQ(Raise(ev::WorkbookBeforeClose, Obj::Other), S_OK);

    EXPECT_FALSE(Listed(kOtherPath));
    EXPECT_EQ(otherBlock.Top()->RefCount(), topRefs - 1);
    EXPECT_TRUE(Listed(kWorkbookPath));
    EXPECT_TRUE(AttachedOf(Controller()).main);
}

// RemoveWorkBkFromListGivenName answers 1 only for an entry of the main
// node map, and removes the top node map's entry in any case.
TEST_F(WorkbookList, RemovalByKeyAnswersWhetherAMainNodeWent) {
    const auto handOver = [this] { ASSERT_EQ(HandOver(), S_OK); };
    const auto handOverTopOnly = [this] {
        Bstr name = Bstr::FromAnsi(kWorkbookPath);
        BSTR raw = name.Get();
        ASSERT_EQ(addIn->CESetExcelBlockNodes(block.TopNode(), nullptr, &raw), S_OK);
    };
    const struct {
        const char* what;
        std::function<void()> list;
        std::string key;
        int answer;
        std::vector<std::string> lines;
    } cases[] = {
        {"key in both maps", handOver, kWorkbookPath, 1,
         {kRemoveByName, "Removed Workbook C:\\blocks\\Calc.xlsx found in the collection\n"}},
        {"key in the top node map only", handOverTopOnly, kWorkbookPath, 0, {kRemoveByName}},
        {"key in other letter case", handOver, "c:\\blocks\\calc.xlsx", 0, {kRemoveByName}},
        {"no entries", [] {}, kWorkbookPath, 0, {kRemoveByName}},
    };
    Connect();
    for (const auto& c : cases) {
        c.list();
        const bool hadTop = Listener().m_mapTopNodes.count(c.key) != 0;
        const ULONG mainRefs = block.Main().RefCount();
        const ULONG topRefs = block.Top()->RefCount();
        DebugCapture debug;

        EXPECT_EQ(Listener().RemoveWorkBkFromListGivenName(c.key), c.answer) << c.what;

        EXPECT_EQ(debug.Lines(), c.lines) << c.what;
        EXPECT_FALSE(Listed(c.key)) << c.what;
        EXPECT_EQ(block.Main().RefCount(), mainRefs - static_cast<ULONG>(c.answer)) << c.what;
        EXPECT_EQ(block.Top()->RefCount(), topRefs - (hadTop ? 1 : 0)) << c.what;
        // Leave the maps empty for the next case.
        Listener().m_mapMainNodes.clear();
        Listener().m_mapTopNodes.clear();
    }
}

// Shutting down destroys the listener, and its maps let go of every node.
TEST_F(WorkbookList, TheListenerReleasesItsNodesWhenItGoes) {
    const NodeRefs calcBefore = RefsOf(block);
    const NodeRefs otherBefore = RefsOf(otherBlock);
    Connect();
    List(Listing::Both);
    Controller().ReleasePointers();
    ASSERT_EQ(RefsOf(block), Plus(calcBefore, 1));
    ASSERT_EQ(RefsOf(otherBlock), Plus(otherBefore, 1));

    ASSERT_EQ(AddIn().OnBeginShutdown(nullptr), S_OK);

    EXPECT_EQ(RefsOf(block), calcBefore);
    EXPECT_EQ(RefsOf(otherBlock), otherBefore);
    EXPECT_EQ(app->Events().Connections(), 0u);
}

}  // namespace
}  // namespace vx::test
