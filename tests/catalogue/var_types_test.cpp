#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/var_types.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"

namespace vx {
namespace {

using simnode::Block;
using simnode::CSimNode;
using simnode::LeakCheck;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs KeywordsAndNames(const std::vector<VarTypeEntry>& list) {
    Pairs pairs;
    for (const VarTypeEntry& entry : list) pairs.emplace_back(entry.strKeyword, entry.strDisplayName);
    return pairs;
}

std::vector<VarTypeEntry> Catalogue() {
    std::vector<VarTypeEntry> list;
    BuildVarTypeList(nullptr, list);
    return list;
}

const VarTypeEntry* Find(const std::vector<VarTypeEntry>& list, const std::string& keyword) {
    for (const VarTypeEntry& entry : list) {
        if (entry.strKeyword == keyword) return &entry;
    }
    return nullptr;
}

// ---- the built-in catalogue ---------------------------------------------------------------

TEST(VarTypeCatalogue, WithoutOfferedTypesTheListIsTheWholeCatalogueInOrder) {
    std::vector<VarTypeEntry> list = {{"OLD", "Old", {1}}};
    BuildVarTypeList(nullptr, list);
    ASSERT_EQ(list.size(), 51u);
    EXPECT_EQ(list.front().strKeyword, "BLOCK-VAR");
    EXPECT_EQ(list[1].strKeyword, "BLOCK-VEC");
    EXPECT_EQ(list[26].strKeyword, "PRESR-VAR");
    EXPECT_EQ(list[49].strKeyword, "MEAS-VAR");
    EXPECT_EQ(list.back().strKeyword, "UTILITY");
    std::set<std::string> keywords;
    for (const VarTypeEntry& entry : list) {
        EXPECT_TRUE(keywords.insert(entry.strKeyword).second) << entry.strKeyword;
        EXPECT_LE(entry.strKeyword.size(), 12u) << entry.strKeyword;
        EXPECT_TRUE(entry.vecFieldIndices.empty()) << "fields come with FillVarTypeFields";
    }
}

TEST(VarTypeCatalogue, DisplayNamesThatDoNotFollowTheKeyword) {
    const Pairs particulars = {
        {"OPER-COST-VA", "Oper-Cost-Var"}, {"SUBSATTR-VAR", "PSD-Var"},  {"SUBSATTR-VEC", "PSD-Vec"},
        {"UTILITY-VAR", "Costing-Utility-Var"}, {"UTILITY", "Utility-Var"}, {"HEAT-TEND", "Heat-T-End"},
        {"STDVOL-FLOW", "StdVol-Flow"},   {"STDVOL-FRAC", "StdVol-Frac"}, {"QVEC", "Q-Vec"},
        {"TVEC", "T-Vec"},                {"NC-PARAM", "NC-Param"},       {"PRESR-VAR", "Presr-Var"},
    };
    const std::vector<VarTypeEntry> list = Catalogue();
    for (const auto& [keyword, displayName] : particulars) {
        const VarTypeEntry* entry = Find(list, keyword);
        ASSERT_NE(entry, nullptr) << keyword;
        EXPECT_EQ(entry->strDisplayName, displayName) << keyword;
    }
}

TEST(VarTypeCatalogue, VectorTypesAreThoseWithVecAfterAHyphen) {
    std::vector<std::string> vectors;
    for (const VarTypeEntry& entry : Catalogue()) {
        if (IsVectorTypeKeyword(entry.strKeyword)) vectors.push_back(entry.strKeyword);
    }
    EXPECT_EQ(vectors, (std::vector<std::string>{"BLOCK-VEC", "STREAM-VEC", "SUBSTRM-VEC", "COMPATTR-VEC",
                                                 "SUBSATTR-VEC", "UN-COR-VEC", "BI-COR-VEC"}));
    EXPECT_TRUE(IsVectorTypeKeyword("block-vec"));
    EXPECT_TRUE(IsVectorTypeKeyword("X-VECTOR"));
    EXPECT_FALSE(IsVectorTypeKeyword("QVEC"));
    EXPECT_FALSE(IsVectorTypeKeyword(""));
}

// ---- identifying fields ----------------------------------------------------------------

TEST(FillVarTypeFields, GivesEachKeywordItsFieldsCaseSensitively) {
    using Fields = std::vector<std::int32_t>;
    const std::pair<std::string, Fields> cases[] = {
        {"BLOCK-VAR", {0, 6, 7, 8, 9, 10, 11, 14}},
        {"BLOCK-VEC", {0, 6, 7, 14}},
        {"STREAM-VAR", {1, 2, 6, 14}},
        {"STREAM-VEC", {1}},
        {"COMPATTR-VAR", {1, 2, 3, 5, 11}},
        {"QVEC", {1, 11, 14}},
        {"PARAMETER", {4, 13, 14, 15}},
        {"LOCAL-PARAM", {13, 14, 15}},
        {"BI-COR-EL", {6, 8, 9, 10, 11}},
        {"OPER-COST-VA", {6, 7, 8, 9, 10, 11, 14}},
        {"UTILITY", {0, 6, 7, 8, 9, 10, 11, 14}},
        {"PRESR-VAR", {}},
        {"BPRESR-VAR", {0, 6, 7, 8, 9, 10, 11, 14}},
        {"block-var", {}},
        {"BLOCK-VAR\r", {}},
        {"", {}},
    };
    std::vector<VarTypeEntry> list;
    for (const auto& [keyword, fields] : cases) list.push_back({keyword, "", {99}});
    FillVarTypeFields(list);
    FillVarTypeFields(list);  // again: the same lists, nothing appended
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].vecFieldIndices, cases[i].second) << cases[i].first;
    }
}

TEST(FillVarTypeFields, InitialValueOnlyForParameters) {
    std::vector<VarTypeEntry> list = Catalogue();
    FillVarTypeFields(list);
    for (const VarTypeEntry& entry : list) {
        for (std::int32_t index : entry.vecFieldIndices) {
            EXPECT_TRUE(index >= 0 && index < 16) << entry.strKeyword;
            if (index == 15) {
                EXPECT_TRUE(entry.strKeyword == "PARAMETER" || entry.strKeyword == "LOCAL-PARAM") << entry.strKeyword;
            }
        }
    }
}

// ---- display names of unknown keywords ---------------------------------------------------

TEST(KeywordToDisplayName, CapitalisesEachHyphenatedWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"12.5", "12.5"},
        {"125", "125"},
        {".", "."},
        {"12.5KG", "12.5kg"},
        {"1.2.3-AB", "1.2.3-Ab"},
        {"TEMPERATURE", "Temperature"},
        {"x", "X"},
        {"MOLE-FLOW", "Mole-Flow"},
        {"mole-flow", "Mole-Flow"},
        {"HEAT-TEND", "Heat-Tend"},
        {"BPRESR-VAR", "Bpresr-Var"},
        {"AB-CD-EF", "Ab-Cd-Ef"},
        {"-ABC-DE", "-abc-de"},
        {"AB--CD", "Ab--cd"},
        {"AB-", "Ab-"},
        {"MOLE-FLOW\r", "Mole-Flow\r"},
    };
    for (const auto& [keyword, displayName] : cases) {
        EXPECT_EQ(KeywordToDisplayName(keyword), displayName) << keyword;
    }
}

TEST(KeywordToDisplayName, UsesTheLettersOfTheAnsiCodePage) {
    if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
    EXPECT_EQ(KeywordToDisplayName("\xC9T\xC9-\xC7""A"), "\xC9t\xE9-\xC7""a");  // ÉTÉ-ÇA gives Été-Ça
}

// ---- a block's offered types ---------------------------------------------------------------

std::vector<VarTypeEntry> BuiltFrom(CSimNode* offered) {
    std::vector<VarTypeEntry> list = {{"OLD", "Old", {1}}};
    BuildVarTypeList(offered, list);
    return list;
}

TEST(BuildVarTypeList, OfferedTextIsOneKeywordPerLine) {
    struct Case {
        const char* what;
        const char* text;
        Pairs expected;
    };
    const Case cases[] = {
        {"known first, unknown after", "MOLE-FLOW\nFOO-BAR\nBLOCK-VAR",
         {{"MOLE-FLOW", "Mole-Flow"}, {"BLOCK-VAR", "Block-Var"}, {"FOO-BAR", "Foo-Bar"}}},
        {"a last line feed gives an empty entry", "MOLE-FLOW\n", {{"MOLE-FLOW", "Mole-Flow"}, {"", ""}}},
        {"carriage returns stay in their pieces", "MOLE-FLOW\r\nBLOCK-VAR\r\nSTREAM-VAR",
         {{"STREAM-VAR", "Stream-Var"}, {"MOLE-FLOW\r", "Mole-Flow\r"}, {"BLOCK-VAR\r", "Block-Var\r"}}},
        {"blank lines and leading blanks go, duplicates stay", "MOLE-FLOW\n\n \t BLOCK-VAR\nMOLE-FLOW",
         {{"MOLE-FLOW", "Mole-Flow"}, {"BLOCK-VAR", "Block-Var"}, {"MOLE-FLOW", "Mole-Flow"}}},
        {"the first line keeps its leading blank, pieces keep their ends", " MOLE-FLOW\nBLOCK-VAR ",
         {{" MOLE-FLOW", " mole-Flow"}, {"BLOCK-VAR ", "Block-Var "}}},
        {"keywords match case-sensitively", "block-var", {{"block-var", "Block-Var"}}},
        {"PRESR-VAR is known, BPRESR-VAR is not", "BPRESR-VAR\nPRESR-VAR",
         {{"PRESR-VAR", "Presr-Var"}, {"BPRESR-VAR", "Bpresr-Var"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block;
        block.OfferedText(c.text).OfferedList({Block::Text("CONFIG-VAR")});
        LeakCheck leaks;
        EXPECT_EQ(KeywordsAndNames(BuiltFrom(block.Offered())), c.expected);
    }
}

TEST(BuildVarTypeList, WithoutOfferedTextTheChildrenGiveTheKeywords) {
    struct Case {
        const char* what;
        void (*prepare)(CSimNode& offered);
    };
    const Case cases[] = {
        {"no value", [](CSimNode&) {}},
        {"empty text", [](CSimNode& offered) { offered.SetValue(Block::Text("")); }},
        {"a value that is no text", [](CSimNode& offered) { offered.SetValue(Variant::I4(3)); }},
        {"an unreadable value", [](CSimNode& offered) {
             offered.SetValue(Block::Text("STREAM-VAR"));
             offered.Fail("GetValue", E_FAIL);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block;
        block.OfferedList({Block::Text("MOLE-FLOW"), Variant::I4(5), Block::Text("FOO-BAR"), Block::Text("BLOCK-VAR"),
                           Block::Text("STREAM-VAR"), Block::Text("MASS-FLOW")});
        CSimNode& offered = *block.Offered();
        c.prepare(offered);
        offered.Children().FailItemAt(3, E_FAIL);  // BLOCK-VAR cannot be fetched
        offered.Children().FailItemAt(5, S_OK);    // MASS-FLOW comes back as no node
        offered.Children().At(4)->Fail("GetValue", E_FAIL);
        LeakCheck leaks;
        EXPECT_EQ(KeywordsAndNames(BuiltFrom(&offered)), (Pairs{{"MOLE-FLOW", "Mole-Flow"}, {"FOO-BAR", "Foo-Bar"}}));
    }
}

TEST(BuildVarTypeList, UnreadableNodeLeavesTheListEmpty) {
    Block block;
    block.OfferedText("MOLE-FLOW");
    block.Offered()->Fail("GetChildren", E_FAIL);
    LeakCheck leaks;
    EXPECT_TRUE(BuiltFrom(block.Offered()).empty());
}

TEST(BuildVarTypeList, EmptyNodeGivesAnEmptyList) {
    Block block;
    block.OfferedNode();
    block.Offered()->Children().Fail("GetCount", E_FAIL);
    LeakCheck leaks;
    EXPECT_TRUE(BuiltFrom(block.Offered()).empty());
}

// Every node call is a round trip into the simulator's process.
TEST(BuildVarTypeList, ReadsTheOfferedNodeWithFewCalls) {
    Block block;
    block.OfferedText("MOLE-FLOW\nBLOCK-VAR").OfferedList({Block::Text("X"), Block::Text("Y")});
    simnode::ResetTally();
    BuiltFrom(block.Offered());
    EXPECT_EQ(simnode::Tally("GetChildren"), 1);
    EXPECT_EQ(simnode::Tally("GetValue"), 1);
    EXPECT_EQ(simnode::TotalCalls(), 2) << "the children are not read when the text gives the keywords";

    block.Offered()->SetValue(Variant());
    simnode::ResetTally();
    BuiltFrom(block.Offered());
    EXPECT_EQ(simnode::Tally("GetChildren"), 1);
    EXPECT_EQ(simnode::Tally("GetCount"), 1);
    EXPECT_EQ(simnode::Tally("GetItem"), 2);
    EXPECT_EQ(simnode::Tally("GetValue"), 3);
    EXPECT_EQ(simnode::TotalCalls(), 7);
}

}  // namespace
}  // namespace vx
