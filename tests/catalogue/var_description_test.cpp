#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/var_description.h"
#include "catalogue/var_types.h"
#include "platform/com_ptr.h"
#include "platform/sim_node.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"

namespace vx {
namespace {

using simnode::AbsentItem;
using simnode::Block;
using simnode::LeakCheck;

constexpr char kBlockText[] = R"(
    var S STREAM-VAR FVN_STREAM=S1 FVN_SUBS=MIXED FVN_VARIABLE=TEMP FVN_UOM=C FVN_BLOCK=NOT-LISTED
    var S5 STREAM-VAR FVN_STREAM=5 FVN_SUBS="" FVN_UOM=C
    var P PARAMETER FVN_PARAMNO="3" FVN_PHYS_QTY=MOLE-FLOW FVN_UOM=KMOL/HR FVN_INIT_VAL=2.5
    var N PARAMETER FVN_PHYS_QTY=12.5
    var R PRESR-VAR FVN_BLOCK=B1
    var U OBSOLETE-VAR +FVN_BLOCK=B2 FVN_VARIABLE=HIDDEN +FVN_UOM=K FVN_PHYS_QTY=HEAT-TEND +FVN_INIT_VAL=7 +FVN_STREAM=""
    var T @empty +FVN_STREAM=S7
    field FVN_STREAM GHOST S9 1
    field FVN_PHYS_QTY GHOST TEMPERATURE
    field FVN_ELEM GHOST 4 1
)";

// The block's inputs as the controller holds them, and its type list.
// Each description reads afresh, on road when one is given.
struct Described {
    explicit Described(Block& block, sim::Road on = nullptr)
        : inputs(sim::ChildrenOf(block.MainNode(), "Input")), road(std::move(on)) {}
    std::string Of(const std::string& name, std::vector<VarTypeEntry>& types) {
        if (!road) return GetVarDescription(name, inputs.Get(), types);
        InputReads reads(inputs.Get(), road);
        return GetVarDescription(name, reads, types);
    }
    ComPtr<ISimNodeList> inputs;
    sim::Road road;
};

std::vector<VarTypeEntry> FilledCatalogue() {
    std::vector<VarTypeEntry> types;
    BuildVarTypeList(nullptr, types);
    FillVarTypeFields(types);
    return types;
}

TEST(GetVarDescription, TitleLineThenTheIdentifyingFields) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"S", "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C"},
        {"S5", "Stream-Var\r\n Units=C"},  // a number that is no text, and an empty text, are not listed
        {"P", "Parameter\r\n Parameter no.=3 Physical type=Mole-Flow Units=KMOL/HR Initial value=2.5"},
        {"N", "Parameter\r\n Physical type=12.5"},
        {"R", "Presr-Var\r\n"},
        // Unknown type: marked rows and the physical type, never the initial value.
        {"U", "OBSOLETE-VAR\r\n Block=B2 Physical type=Heat-Tend Units=K"},
        {"T", "\r\n Stream=S7"},  // a type value that is no text is an empty keyword
        {"GHOST", "\r\n Stream=S9 Physical type=Temperature"},  // no element in FVN_VARTYPE
        {"NOBODY", "\r\n"},
        {"", ""},
    };
    for (AbsentItem how : {AbsentItem::Failure, AbsentItem::NullNode}) {
        Block block = Block::Parse(kBlockText);
        block.AbsentItems(how);
        std::vector<VarTypeEntry> types = FilledCatalogue();
        LeakCheck leaks;
        Described described(block);
        for (const Case& c : cases) {
            EXPECT_EQ(described.Of(c.name, types), c.expected)
                << c.name << (how == AbsentItem::NullNode ? " (absent as no node)" : " (absent as failure)");
        }
    }
}

TEST(GetVarDescription, OnlyAnAttributeThatConvertsToOneMarksAField) {
    struct Case {
        const char* mark;
        bool listed;
    };
    const Case cases[] = {
        {"1", true},   {"\"1\"", true},     {"@r8:1.0", true}, {"0", false},     {"2", false},
        {"-1", false}, {"@empty", false},   {"\"\"", false},   {"\"x\"", false}, {"@null", false},
    };
    for (const Case& c : cases) {
        Block block = Block::Parse(std::string("var V UNKNOWN-VAR\nfield FVN_ID2 V ID\nfield FVN_ID1 V MARK ") + c.mark);
        std::vector<VarTypeEntry> types = FilledCatalogue();
        LeakCheck leaks;
        EXPECT_EQ(Described(block).Of("V", types), c.listed ? "UNKNOWN-VAR\r\n ID1=MARK" : "UNKNOWN-VAR\r\n")
            << "attribute 7 = " << c.mark;
    }
}

TEST(GetVarDescription, UnreadableTypeValueGivesNoText) {
    Block block = Block::Parse(kBlockText);
    block.List("FVN_VARTYPE").Find("S")->Fail("GetValue", E_FAIL);
    std::vector<VarTypeEntry> types = FilledCatalogue();
    LeakCheck leaks;
    EXPECT_EQ(Described(block).Of("S", types), "");
}

TEST(GetVarDescription, UnobtainableNodesLeaveOnlyTheirRowOut) {
    struct Case {
        const char* what;
        void (*fault)(Block& block);
        const char* expected;
    };
    const Case cases[] = {
        {"type input without children", [](Block& b) { b.InputNode("FVN_VARTYPE").Fail("GetChildren", E_FAIL); },
         "\r\n"},
        {"type element not fetched", [](Block& b) { b.List("FVN_VARTYPE").Fail("GetItem", E_FAIL); }, "\r\n"},
        {"field input without children", [](Block& b) { b.InputNode("FVN_SUBS").Fail("GetChildren", E_FAIL); },
         "Stream-Var\r\n Stream=S1 Variable=TEMP Units=C"},
        {"field element not fetched", [](Block& b) { b.List("FVN_VARIABLE").Fail("GetItem", E_FAIL); },
         "Stream-Var\r\n Stream=S1 Substream=MIXED Units=C"},
        {"field value unreadable", [](Block& b) { b.List("FVN_UOM").Find("S")->Fail("GetValue", E_FAIL); },
         "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP"},
        {"field input omitted", [](Block& b) { b.Omit("FVN_STREAM"); },
         "Stream-Var\r\n Substream=MIXED Variable=TEMP Units=C"},
    };
    for (const Case& c : cases) {
        Block block = Block::Parse(kBlockText);
        c.fault(block);
        std::vector<VarTypeEntry> types = FilledCatalogue();
        LeakCheck leaks;
        EXPECT_EQ(Described(block).Of("S", types), c.expected) << c.what;
    }
}

TEST(GetVarDescription, UnreadableMarkLeavesTheRowOutOfAnUnknownType) {
    Block block = Block::Parse(kBlockText);
    block.List("FVN_BLOCK").Find("U")->Fail("GetAttribute", E_FAIL);
    block.List("FVN_PHYS_QTY").Find("U")->Fail("GetAttribute", E_FAIL);  // shown anyway
    std::vector<VarTypeEntry> types = FilledCatalogue();
    LeakCheck leaks;
    EXPECT_EQ(Described(block).Of("U", types), "OBSOLETE-VAR\r\n Physical type=Heat-Tend Units=K");
}

TEST(GetVarDescription, FillsMissingFieldListsOnceAndListsEachFieldOnce) {
    Block block = Block::Parse(kBlockText);
    std::vector<VarTypeEntry> types;
    BuildVarTypeList(nullptr, types);  // field lists not filled
    LeakCheck leaks;
    Described described(block);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(described.Of("S", types), "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C");
        EXPECT_EQ(described.Of("P", types),
                  "Parameter\r\n Parameter no.=3 Physical type=Mole-Flow Units=KMOL/HR Initial value=2.5");
        EXPECT_EQ(described.Of("R", types), "Presr-Var\r\n");
    }
    EXPECT_EQ(types.size(), 51u);
    std::vector<VarTypeEntry> filled = FilledCatalogue();
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i].vecFieldIndices, filled[i].vecFieldIndices) << types[i].strKeyword;
    }
}

TEST(GetVarDescription, WithoutTypesEveryVariableIsOfUnknownType) {
    Block block = Block::Parse(kBlockText);
    std::vector<VarTypeEntry> types;
    LeakCheck leaks;
    Described described(block);
    EXPECT_EQ(described.Of("S", types), "STREAM-VAR\r\n");
    EXPECT_EQ(described.Of("P", types), "PARAMETER\r\n Physical type=Mole-Flow");
    EXPECT_EQ(GetVarDescription("S", nullptr, types), "\r\n");
}

// Descriptions of many variables from one InputReads, as a command makes
// them: the texts are those of single descriptions, each input's list is
// fetched once, and nothing is asked twice.
TEST(GetVarDescription, ManyFromOneCommandsReadsAskEachThingOnce) {
    const char* names[] = {"S", "S5", "P", "N", "R", "U", "T", "GHOST", "NOBODY", "S", "U", "P"};
    for (AbsentItem how : {AbsentItem::Failure, AbsentItem::NullNode}) {
        Block block = Block::Parse(kBlockText);
        block.AbsentItems(how);
        std::vector<VarTypeEntry> types = FilledCatalogue();
        LeakCheck leaks;
        Described described(block);
        std::vector<std::string> single;
        for (const char* name : names) single.push_back(described.Of(name, types));

        std::vector<simnode::CallRecord> log;
        simnode::SetCallLog(&log);
        std::vector<std::string> shared;
        {
            InputReads reads(described.inputs.Get());
            for (const char* name : names) shared.push_back(GetVarDescription(name, reads, types));
        }
        simnode::SetCallLog(nullptr);
        EXPECT_EQ(shared, single);
        std::set<std::tuple<const void*, std::string, std::string>> asked;
        long inputFetches = 0;
        for (const simnode::CallRecord& call : log) {
            EXPECT_TRUE(asked.insert({call.object, call.operation, call.argument}).second)
                << call.operation << " " << call.argument << " asked twice";
            if (call.operation == "GetChildren") ++inputFetches;
        }
        EXPECT_LE(inputFetches, 17);  // "FVN_VARTYPE" and the sixteen field inputs
    }
}

// Where the caller's "FVN_VARTYPE" list is the very list among the inputs,
// the description looks the variable up there only once; a list that merely
// has the same name is another list and is read for itself.
TEST(GetVarDescription, SharesTheCallersTypeElementsOnlyForTheVeryList) {
    Block block = Block::Parse(kBlockText);
    std::vector<VarTypeEntry> types = FilledCatalogue();
    LeakCheck leaks;
    ComPtr<ISimNodeList> inputs = sim::ChildrenOf(block.MainNode(), "Input");
    {
        ElementReads typeReads(ComPtr<ISimNodeList>(&block.List("FVN_VARTYPE")));
        typeReads.Get("S");
        InputReads reads(inputs.Get());
        reads.Share(typeReads);
        block.List("FVN_VARTYPE").ResetCalls();
        EXPECT_EQ(GetVarDescription("S", reads, types), "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C");
        EXPECT_EQ(block.List("FVN_VARTYPE").Calls("GetItem"), 0);
    }
    {
        // The simulator replaced the input since the caller took its list.
        Block older = Block::Parse("var S MOLE-FLOW");
        ElementReads typeReads(ComPtr<ISimNodeList>(&older.List("FVN_VARTYPE")));
        InputReads reads(inputs.Get());
        reads.Share(typeReads);
        EXPECT_EQ(GetVarDescription("S", reads, types), "Stream-Var\r\n Stream=S1 Substream=MIXED Variable=TEMP Units=C");
        EXPECT_EQ(older.List("FVN_VARTYPE").Calls("GetItem"), 0);
    }
}

// The elements come by the dispatch road as well as by the vtable road: the
// same texts from the same node calls, whatever fails, and where the lists do
// not serve IDispatch the vtable road takes over.
TEST(GetVarDescription, BothRoadsGiveTheSameTextsFromTheSameCalls) {
    struct Case {
        const char* what;
        void (*fault)(Block& block);
    };
    const Case cases[] = {
        {"as built", [](Block&) {}},
        {"type element not fetched", [](Block& b) { b.List("FVN_VARTYPE").Fail("GetItem", E_FAIL); }},
        {"type value unreadable", [](Block& b) { b.List("FVN_VARTYPE").Find("S")->Fail("GetValue", E_FAIL); }},
        {"mark unreadable", [](Block& b) { b.List("FVN_BLOCK").Find("U")->Fail("GetAttribute", E_FAIL); }},
        {"IDispatch not served", [](Block& b) { b.List("FVN_UOM").Fail("Invoke", E_NOTIMPL); }},
    };
    const char* names[] = {"S", "S5", "P", "N", "R", "U", "T", "GHOST", "NOBODY"};
    for (AbsentItem how : {AbsentItem::Failure, AbsentItem::NullNode}) {
        for (const Case& c : cases) {
            std::vector<std::string> texts[2];
            long calls[2] = {};
            for (sim::NodeRoad road : {sim::NodeRoad::Vtable, sim::NodeRoad::Dispatch}) {
                const int side = road == sim::NodeRoad::Dispatch;
                Block block = Block::Parse(kBlockText);
                block.AbsentItems(how);
                c.fault(block);
                std::vector<VarTypeEntry> types = FilledCatalogue();
                LeakCheck leaks;
                simnode::ResetTally();
                {
                    Described described(block, sim::NewRoad(road));
                    for (const char* name : names) texts[side].push_back(described.Of(name, types));
                }
                calls[side] = simnode::TotalCalls();
                if (road == sim::NodeRoad::Dispatch && std::string(c.what) != "IDispatch not served") {
                    EXPECT_GT(simnode::Tally("Invoke"), 0) << c.what;
                }
            }
            EXPECT_EQ(texts[1], texts[0]) << c.what;
            EXPECT_EQ(calls[1], calls[0]) << c.what;
        }
    }
}

TEST(GetVarDescription, EmptyNameAsksTheSimulatorNothing) {
    Block block = Block::Parse(kBlockText);
    std::vector<VarTypeEntry> types = FilledCatalogue();
    Described described(block);
    simnode::ResetTally();
    EXPECT_EQ(described.Of("", types), "");
    EXPECT_EQ(simnode::TotalCalls(), 0);
}

}  // namespace
}  // namespace vx
