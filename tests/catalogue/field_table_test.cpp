#include <gtest/gtest.h>

#include <set>
#include <string>

#include "catalogue/field_table.h"

namespace vx {
namespace {

TEST(FieldTable, RowsAreSpelledAsTheSimulatorNamesThem) {
    ASSERT_EQ(g_FieldDescs.size(), 16u);
    std::set<std::string_view> keys;
    for (size_t i = 0; i < g_FieldDescs.size(); ++i) {
        const FieldDesc& row = FieldDescAt(i);
        SCOPED_TRACE(row.strKey);
        EXPECT_TRUE(row.strKey.starts_with("FVN_"));
        EXPECT_LE(row.strKey.size(), 12u) << "the simulator's input names have at most 12 characters";
        EXPECT_TRUE(keys.insert(row.strKey).second) << "key used twice";
        ASSERT_FALSE(row.strTag.empty());
        EXPECT_EQ(row.strTag.back(), '=');
        EXPECT_NE(row.strTag[row.strTag.size() - 2], ' ') << "no blank before the equals sign";
        EXPECT_EQ(row.bAlwaysShow, i == 13);
        EXPECT_EQ(row.bFormatValue, i == 13);
    }
}

TEST(FieldTable, RowsWhoseSpellingIsEasyToGetWrong) {
    struct Row {
        size_t index;
        std::string_view key, tag;
    };
    const Row rows[] = {
        {0, "FVN_BLOCK", "Block="},
        {3, "FVN_COMPONEN", "Component="},
        {4, "FVN_PARAMNO", "Parameter no.="},
        {12, "FVN_PROPSET", "Prop-Set="},
        {13, "FVN_PHYS_QTY", "Physical type="},
        {14, "FVN_UOM", "Units="},
        {15, "FVN_INIT_VAL", "Initial value="},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FieldDescAt(row.index).strKey, row.key) << row.index;
        EXPECT_EQ(FieldDescAt(row.index).strTag, row.tag) << row.index;
    }
    EXPECT_EQ(kUnknownTypeFieldCount, 15u) << "the initial value is never listed for an unknown type";
}

}  // namespace
}  // namespace vx
