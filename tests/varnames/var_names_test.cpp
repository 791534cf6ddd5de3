#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com_types.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"
#include "variables/var_names.h"

namespace vx {
namespace {

using simnode::AbsentItem;
using simnode::Block;
using simnode::CSimNodeList;
using simnode::LeakCheck;

constexpr char kBlockText[] = R"(
    var FLOW1 MOLE-FLOW
    var FLOWS STREAM-VEC
    var TEMPS block-vec
    var LTEMPS BLOCK-VAR
    var Q QVEC
    var BOTH BLOCK-VAR
    var SCR BLOCK-VAR
    var UNL BLOCK-VAR
    var NUM 7
    read flow1 BOTH SCR
    write BOTH FLOWS LTEMPS SCR
    scale SCR
)";
constexpr HRESULT kAbsentFailure = DISP_E_MEMBERNOTFOUND;

const char* ModeName(AbsentItem how) {
    return how == AbsentItem::NullNode ? "absent as no node" : "absent as failure";
}

struct Lists {
    explicit Lists(Block& block)
        : varTypes(&block.List("FVN_VARTYPE")),
          readVars(&block.List("READ_VAR")),
          writeVars(&block.List("WRITE_VAR")),
          scaleVars(&block.List("SCALE")) {}
    VarClass Classify(const std::string& name) const {
        return ClassifyVarName(name, varTypes, readVars, writeVars, scaleVars);
    }
    CSimNodeList *varTypes, *readVars, *writeVars, *scaleVars;
};

TEST(ClassifyVarName, FirstListThatHoldsTheName) {
    struct Case {
        const char* name;
        VarClass expected;
        bool defined;  // a child of FVN_VARTYPE; otherwise a failing lookup passes its code on
    };
    const Case cases[] = {
        {"FLOW1", VC_READ, true},        // READ_VAR holds flow1: values match ignoring case
        {"FLOWS", VC_WRITE, true},
        {"BOTH", VC_READ, true},         // read wins over write
        {"SCR", VC_SCALE, true},         // scale wins over read
        {"UNL", VC_UNLISTED, true},
        {"LTEMPS", VC_WRITE, true},      // a defined variable is never a length name
        {"LFLOWS", VC_VECLENGTH, false},
        {"lFLOWS", VC_VECLENGTH, false},
        {"lTEMPS", VC_VECLENGTH, false}, // lower-case vector keyword
        {"LQ", VC_UNDEFINED, false},     // QVEC is no vector type
        {"LFLOW1", VC_UNDEFINED, false},
        {"L", VC_UNDEFINED, false},
        {"flows", VC_UNDEFINED, false},  // the simulator's names are case-sensitive
        {"NOPE", VC_UNDEFINED, false},
        {"", VC_UNDEFINED, false},
    };
    for (AbsentItem how : {AbsentItem::NullNode, AbsentItem::Failure}) {
        Block block = Block::Parse(kBlockText);
        block.AbsentItems(how, kAbsentFailure);
        LeakCheck leaks;
        const Lists lists(block);
        for (const Case& c : cases) {
            const VarClass expected =
                c.defined || how == AbsentItem::NullNode ? c.expected : static_cast<VarClass>(kAbsentFailure);
            EXPECT_EQ(lists.Classify(c.name), expected) << c.name << " (" << ModeName(how) << ")";
        }
    }
}

// One classifier for many names, as a command uses it, gives every name the
// class that a lookup of its own gives, in both ways of answering absent
// items and whether "SCALE" is read at once or searched per name.
TEST(VarClassifier, ClassifiesManyNamesAsSingleLookupsDo) {
    const char* names[] = {"FLOW1", "FLOWS", "BOTH", "SCR", "UNL", "LTEMPS", "LFLOWS", "lTEMPS",
                           "LQ",    "flows", "NOPE", "",    "SCR", "FLOW1", "UNL"};
    for (AbsentItem how : {AbsentItem::NullNode, AbsentItem::Failure}) {
        for (long expected : {1L, 100L}) {
            Block block = Block::Parse(kBlockText);
            block.AbsentItems(how, kAbsentFailure);
            LeakCheck leaks;
            const Lists lists(block);
            VarClassifier classifier(lists.varTypes, lists.readVars, lists.writeVars, lists.scaleVars);
            classifier.ExpectNames(expected);
            for (const char* name : names) {
                EXPECT_EQ(classifier.Classify(name), lists.Classify(name))
                    << name << " (" << ModeName(how) << ", " << expected << " names expected)";
            }
        }
    }
}

// Each list entry and each element is read once per classifier, however many
// names ask for it; a single lookup still stops at the first match.
TEST(VarClassifier, ReadsEachEntryOnce) {
    Block block = Block::Parse(kBlockText);
    block.AbsentItems(AbsentItem::NullNode);
    LeakCheck leaks;
    const Lists lists(block);
    {
        VarClassifier classifier(lists.varTypes, lists.readVars, lists.writeVars, lists.scaleVars);
        classifier.Classify("FLOW1");
        EXPECT_EQ(lists.readVars->Calls("GetItem"), 1) << "flow1 is the first entry of READ_VAR";
        for (int round = 0; round < 3; ++round)
            for (const char* name : {"FLOW1", "FLOWS", "UNL", "LFLOWS", "FLOWS"}) classifier.Classify(name);
        EXPECT_EQ(lists.readVars->Calls("GetItem"), 3);
        EXPECT_EQ(lists.writeVars->Calls("GetItem"), 4);
        EXPECT_EQ(lists.varTypes->Find("FLOWS")->Calls("GetValue"), 1);
        EXPECT_EQ(lists.varTypes->Calls("GetItem"), 4);  // FLOW1, FLOWS, UNL, LFLOWS
    }
    lists.readVars->ResetCalls();
    EXPECT_EQ(VarClassifier(lists.varTypes, lists.readVars, lists.writeVars, lists.scaleVars).Classify("BOTH"),
              VC_READ);
    EXPECT_EQ(lists.readVars->Calls("GetItem"), 2) << "a new classifier reads afresh";
}

TEST(VarClassifier, LabelsReadAtOnceFallBackToSearchesWhenOneCannotBeRead) {
    struct Case {
        const char* what;
        long expected;
        bool failLabel;
        long labelReads, searches;
    };
    const Case cases[] = {
        {"fewer names than labels: searches", 1, false, 0, 2},
        {"more names than labels: labels read once the second name asks", 10, false, 1, 1},
        {"a label cannot be read: searches", 10, true, 1, 2},
    };
    for (const Case& c : cases) {
        Block block = Block::Parse(kBlockText);
        const Lists lists(block);
        if (c.failLabel) lists.scaleVars->Fail("GetLabel", E_FAIL);
        VarClassifier classifier(lists.varTypes, lists.readVars, lists.writeVars, lists.scaleVars);
        classifier.ExpectNames(c.expected);
        EXPECT_EQ(classifier.Classify("SCR"), VC_SCALE) << c.what;
        EXPECT_EQ(classifier.Classify("BOTH"), VC_READ) << c.what;
        EXPECT_EQ(lists.scaleVars->Calls("GetLabel"), c.labelReads) << c.what;
        EXPECT_EQ(lists.scaleVars->Calls("FindLabel"), c.searches) << c.what;
    }
}

// The labels of "SCALE" are read only once the names that have reached its
// test make it likely that reading them costs less than searching for the
// names still to come: never for names that do not reach the test, never
// for a command that stops after its first name there, once for a command
// whose names are mostly variables; never more calls than one search per
// name, as single lookups make.
TEST(VarClassifier, ScaleLabelsAreReadOnlyWhenTheNamesAskedPayForThem) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "var V" + std::to_string(i) + " BLOCK-VAR\n";
    for (int i = 0; i < 11; ++i) text += "scale V" + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        long expected;
        std::vector<std::string> names;
        long counts, labelReads, searches;
    };
    std::vector<std::string> fewVariables, allVariables, someVariables;
    for (int i = 0; i < 30; ++i) fewVariables.push_back("NOTE" + std::to_string(i));
    fewVariables.push_back("V3");
    for (int i = 0; i < 40; ++i) allVariables.push_back("V" + std::to_string(i));
    for (int i = 0; i < 5; ++i) someVariables.push_back("V" + std::to_string(i * 7));
    const Case cases[] = {
        {"the command stops after its first name", 40, {"V3"}, 0, 0, 1},
        {"few of the names are variables", 40, fewVariables, 0, 0, 1},
        {"every name is a variable", 40, allVariables, 1, 11, 1},
        {"single lookups", 0, someVariables, 0, 0, 5},
    };
    for (const Case& c : cases) {
        Block single = Block::Parse(text), block = Block::Parse(text);
        single.AbsentItems(AbsentItem::NullNode);
        block.AbsentItems(AbsentItem::NullNode);
        LeakCheck leaks;
        const Lists one(single), lists(block);
        VarClassifier classifier(lists.varTypes, lists.readVars, lists.writeVars, lists.scaleVars);
        classifier.ExpectNames(c.expected);
        for (const std::string& name : c.names)
            EXPECT_EQ(classifier.Classify(name), one.Classify(name)) << c.what << ": " << name;
        EXPECT_EQ(lists.scaleVars->Calls("GetCount"), c.counts) << c.what;
        EXPECT_EQ(lists.scaleVars->Calls("GetLabel"), c.labelReads) << c.what;
        EXPECT_EQ(lists.scaleVars->Calls("FindLabel"), c.searches) << c.what;
        EXPECT_LE(lists.scaleVars->TotalCalls(), one.scaleVars->TotalCalls()) << c.what;
    }
}

TEST(ClassifyVarName, FailingLookupIsPassedOnAsTheClass) {
    Block block = Block::Parse(kBlockText);
    block.List("FVN_VARTYPE").Fail("GetItem", E_ACCESSDENIED);
    LeakCheck leaks;
    const Lists lists(block);
    EXPECT_EQ(lists.Classify("FLOW1"), static_cast<VarClass>(E_ACCESSDENIED));
    EXPECT_EQ(lists.Classify("LFLOWS"), static_cast<VarClass>(E_ACCESSDENIED));
}

TEST(ClassifyVarName, AbsentListsMarkNothingAsAVariable) {
    Block block = Block::Parse(kBlockText);
    block.AbsentItems(AbsentItem::NullNode);
    LeakCheck leaks;
    const Lists lists(block);
    for (const char* name : {"FLOW1", "SCR", "LFLOWS", "NOPE"}) {
        EXPECT_EQ(ClassifyVarName(name, nullptr, lists.readVars, lists.writeVars, lists.scaleVars), VC_UNDEFINED)
            << name;
    }
    EXPECT_EQ(ClassifyVarName("SCR", lists.varTypes, nullptr, nullptr, nullptr), VC_UNLISTED);
    EXPECT_FALSE(IsVectorVar("FLOWS", nullptr));
    EXPECT_FALSE(IsVectorLengthName("LFLOWS", nullptr));
    EXPECT_FALSE(ListHasValue("FLOW1", nullptr));
    EXPECT_FALSE(ListHasLabel("SCR", nullptr));
}

TEST(IsVectorVar, TypeKeywordWithVecInAnyCase) {
    struct Case {
        const char* name;
        bool vector, lengthName;
    };
    const Case cases[] = {
        {"FLOWS", true, false},  {"TEMPS", true, false},  {"FLOW1", false, false}, {"Q", false, false},
        {"NUM", false, false},   {"NOPE", false, false},  {"", false, false},      {"LFLOWS", false, true},
        {"lTEMPS", false, true}, {"LTEMPS", false, true}, {"L", false, false},     {"XFLOWS", false, false},
    };
    for (AbsentItem how : {AbsentItem::NullNode, AbsentItem::Failure}) {
        Block block = Block::Parse(kBlockText);
        block.AbsentItems(how);
        LeakCheck leaks;
        CSimNodeList* varTypes = &block.List("FVN_VARTYPE");
        for (const Case& c : cases) {
            EXPECT_EQ(IsVectorVar(c.name, varTypes), c.vector) << c.name << " (" << ModeName(how) << ")";
            EXPECT_EQ(IsVectorLengthName(c.name, varTypes), c.lengthName) << c.name << " (" << ModeName(how) << ")";
        }
    }
}

TEST(IsVectorVar, UnreadableTypeIsNoVector) {
    Block block = Block::Parse(kBlockText);
    block.List("FVN_VARTYPE").Find("FLOWS")->Fail("GetValue", E_FAIL);
    LeakCheck leaks;
    EXPECT_FALSE(IsVectorVar("FLOWS", &block.List("FVN_VARTYPE")));
    EXPECT_FALSE(IsVectorLengthName("LFLOWS", &block.List("FVN_VARTYPE")));
}

TEST(ListHasValue, SkipsChildrenThatCannotBeRead) {
    Block block = Block::Parse("read A B C D E\n");
    CSimNodeList& list = block.List("READ_VAR");
    list.FailItemAt(0, E_FAIL);  // A cannot be fetched
    list.FailItemAt(1, S_OK);    // B comes back as no node
    list.At(2)->Fail("GetValue", E_FAIL);
    list.At(3)->SetValue(Variant::I4(4));  // D's value is no text
    LeakCheck leaks;
    for (const char* name : {"A", "B", "C", "D"}) EXPECT_FALSE(ListHasValue(name, &list)) << name;
    EXPECT_TRUE(ListHasValue("e", &list));

    list.Fail("GetCount", E_FAIL);
    EXPECT_FALSE(ListHasValue("E", &list));
}

TEST(ListHasValue, IgnoresTheCaseOfAnsiLetters) {
    if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
    Block block;
    block.Read("\xC9T\xC9");  // ÉTÉ
    LeakCheck leaks;
    EXPECT_TRUE(ListHasValue("\xE9t\xE9", &block.List("READ_VAR")));  // été
}

TEST(ListHasLabel, ExactLabelAndFailingSearch) {
    Block block = Block::Parse(kBlockText);
    CSimNodeList& scale = block.List("SCALE");
    LeakCheck leaks;
    EXPECT_TRUE(ListHasLabel("SCR", &scale));
    EXPECT_FALSE(ListHasLabel("FLOW1", &scale));
    scale.Fail("FindLabel", E_FAIL);
    EXPECT_FALSE(ListHasLabel("SCR", &scale));
}

}  // namespace
}  // namespace vx
