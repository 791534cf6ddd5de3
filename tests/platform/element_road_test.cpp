// The dispatch road of a block's elements: a call that the IDispatch part
// refuses closes the road, and every later read takes the vtable; a failure of
// the call itself (the member's own error, or a simulator gone away) is the
// read's answer and leaves the road open.
#include <gtest/gtest.h>

#include "platform/sim_node.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"

namespace vx {
namespace {

using simnode::Block;

struct RoadCase {
    const char* what;
    HRESULT invokeFault;   // Invoke of the list answers this
    HRESULT getItemFault;  // or GetItem, reached through Invoke, answers this
    bool fetched;          // the element came, by the vtable road
    HRESULT reported;
    bool refused;
};

TEST(ElementRoad, OnlyARefusalOfTheDispatchLayerClosesTheRoad) {
    const RoadCase cases[] = {
        {"served", S_OK, S_OK, true, S_OK, false},
        {"not implemented", E_NOTIMPL, S_OK, true, S_OK, true},
        {"a dispatch error", DISP_E_BADPARAMCOUNT, S_OK, true, S_OK, true},
        {"the simulator gone", RPC_E_DISCONNECTED, S_OK, false, RPC_E_DISCONNECTED, false},
        {"the member's own error", S_OK, E_ACCESSDENIED, false, E_ACCESSDENIED, false},
    };
    for (const RoadCase& c : cases) {
        simnode::LeakCheck released;
        Block block = Block::Parse("var S STREAM-VAR");
        simnode::CSimNodeList& list = block.List("FVN_VARTYPE");
        if (c.invokeFault != S_OK) list.Fail("Invoke", c.invokeFault);
        if (c.getItemFault != S_OK) list.Fail("GetItem", c.getItemFault);
        const sim::Road road = sim::NewRoad(sim::NodeRoad::Dispatch);
        HRESULT hr = E_UNEXPECTED;
        {
            sim::ListElement element = sim::FetchByName(&list, "S", road, &hr);
            EXPECT_EQ(static_cast<bool>(element), c.fetched) << c.what;
            EXPECT_EQ(hr, c.reported) << c.what;
            EXPECT_EQ(road->Refused(), c.refused) << c.what;
            if (element) {
                EXPECT_EQ(element.ValueText(), std::optional<std::string>("STREAM-VAR")) << c.what;
            }
        }
        // A closed road sends the next fetch to the vtable without asking
        // Invoke again.
        const long invokes = list.Calls("Invoke");
        sim::FetchAt(&list, 0, road);
        EXPECT_EQ(list.Calls("Invoke") - invokes, c.refused ? 0 : 1) << c.what;
    }
}

// A node fetched by the dispatch road whose own Invoke is refused is read
// by the vtable, and so is every later element of the block.
TEST(ElementRoad, ANodeThatRefusesInvokeIsReadByTheVtable) {
    simnode::LeakCheck released;
    Block block = Block::Parse("var S STREAM-VAR\nvar T TEMP-VAR");
    simnode::CSimNodeList& list = block.List("FVN_VARTYPE");
    list.Find("S")->Fail("Invoke", E_NOTIMPL);
    const sim::Road road = sim::NewRoad(sim::NodeRoad::Dispatch);
    sim::ListElement s = sim::FetchByName(&list, "S", road);
    ASSERT_TRUE(s);
    EXPECT_FALSE(road->Refused());
    EXPECT_EQ(s.ValueText(), std::optional<std::string>("STREAM-VAR"));
    EXPECT_TRUE(road->Refused());
    EXPECT_EQ(list.Find("S")->Calls("GetValue"), 1);
    sim::ListElement t = sim::FetchByName(&list, "T", road);
    ASSERT_TRUE(t);
    EXPECT_EQ(t.ValueText(), std::optional<std::string>("TEMP-VAR"));
    EXPECT_EQ(list.Find("T")->Calls("Invoke"), 0);
}

}  // namespace
}  // namespace vx
