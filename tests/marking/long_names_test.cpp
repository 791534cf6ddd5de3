// Type keywords and variable names of 255 characters (the longest Excel
// Name) and 256 (one more), and field values as long, through the type list,
// the descriptions, the classification, the combo box's items and the marks:
// nothing is cut, nothing is lost, nothing fails.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "catalogue/var_description.h"
#include "catalogue/var_types.h"
#include "controller/VelXl.h"
#include "controller/text_resources.h"
#include "excel/standin_excel.h"
#include "simnode/block.h"
#include "simnode/leak_check.h"
#include "variables/cell_marking.h"
#include "variables/var_names.h"

namespace vx {
namespace {

using simnode::Block;

// A name of length characters: an upper-case letter, then letters and digits.
std::string LongName(char first, size_t length) {
    std::string name(1, first);
    for (size_t i = 1; i < length; ++i) name += static_cast<char>(i % 3 == 0 ? '0' + i % 10 : 'A' + i % 26);
    return name;
}

// A keyword of length characters in words of four letters joined by hyphens.
std::string LongKeyword(size_t length) {
    std::string keyword;
    while (keyword.size() < length) keyword += keyword.size() % 5 == 4 ? '-' : static_cast<char>('A' + keyword.size() % 26);
    if (keyword.back() == '-') keyword.back() = 'Z';
    return keyword;
}

// The four lists that the classification reads.
struct Lists {
    explicit Lists(const Block& block)
        : types(&block.List("FVN_VARTYPE")),
          reads(&block.List("READ_VAR")),
          writes(&block.List("WRITE_VAR")),
          scales(&block.List("SCALE")) {}
    ISimNodeList* types;
    ISimNodeList* reads;
    ISimNodeList* writes;
    ISimNodeList* scales;
};

// The display name the catalogue gives a keyword: each hyphen-separated word
// with its first letter in upper case and the rest in lower case.
std::string DisplayOf(const std::string& keyword) {
    std::string display;
    bool first = true;
    for (char c : keyword) {
        display += first ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        first = c == '-';
    }
    return display;
}

TEST(LongNames, KeywordsKeepEveryCharacterInTheTypeList) {
    for (size_t length : {255u, 256u}) {
        const std::string keyword = LongKeyword(length);
        ASSERT_EQ(keyword.size(), length);
        EXPECT_EQ(KeywordToDisplayName(keyword), DisplayOf(keyword)) << length;
        EXPECT_EQ(KeywordToDisplayName(std::string(length, 'Q')), "Q" + std::string(length - 1, 'q')) << length;

        Block block;
        block.OfferedText("MOLE-FLOW\n" + keyword + "\n" + keyword + "-VEC");
        std::vector<VarTypeEntry> types;
        BuildVarTypeList(block.Offered(), types);
        FillVarTypeFields(types);
        ASSERT_EQ(types.size(), 3u) << length;
        EXPECT_EQ(types[1].strKeyword, keyword);
        EXPECT_EQ(types[1].strDisplayName, DisplayOf(keyword));
        EXPECT_EQ(types[2].strKeyword, keyword + "-VEC");
        EXPECT_TRUE(types[1].vecFieldIndices.empty());
        EXPECT_TRUE(IsVectorTypeKeyword(types[2].strKeyword));
    }
}

TEST(LongNames, DescriptionsListTheWholeNamesAndValues) {
    for (size_t length : {255u, 256u}) {
        simnode::LeakCheck released;
        const std::string name = LongName('V', length), keyword = LongKeyword(length);
        const std::string value = std::string(length, 'w');
        Block block;
        block.Var(name, keyword);
        block.Field("FVN_BLOCK", name, Block::Text(value), vx::Variant::I4(1));
        block.Field("FVN_UOM", name, Block::Text("KW"), vx::Variant::I4(1));
        // The same name with a known type: its fields come from the catalogue.
        const std::string known = LongName('K', length);
        block.Var(known, "BLOCK-VAR").Field("FVN_BLOCK", known, Block::Text(value));
        std::vector<VarTypeEntry> types;
        BuildVarTypeList(nullptr, types);
        FillVarTypeFields(types);

        EXPECT_EQ(GetVarDescription(name, &block.Input().Children(), types),
                  keyword + "\r\n Block=" + value + " Units=KW")
            << length;
        EXPECT_EQ(GetVarDescription(known, &block.Input().Children(), types), "Block-Var\r\n Block=" + value)
            << length;
    }
}

TEST(LongNames, ClassificationAndComboItemsUseTheWholeName) {
    for (size_t length : {255u, 256u}) {
        simnode::LeakCheck released;
        const std::string scalar = LongName('S', length), vector = LongName('T', length);
        // Differs from scalar only in its last character.
        const std::string other = scalar.substr(0, length - 1) + (scalar.back() == 'Z' ? 'Y' : 'Z');
        Block block;
        // A name the block lacks is answered with no node (not a failure code).
        block.AbsentItems(simnode::AbsentItem::NullNode);
        block.Var(scalar, "MOLE-FLOW").Var(vector, "STREAM-VEC").Read(scalar).Write(vector);
        Lists lists(block);
        EXPECT_EQ(ClassifyVarName(scalar, lists.types, lists.reads, lists.writes, lists.scales), VC_READ) << length;
        EXPECT_EQ(ClassifyVarName(vector, lists.types, lists.reads, lists.writes, lists.scales), VC_WRITE) << length;
        EXPECT_EQ(ClassifyVarName("L" + vector, lists.types, lists.reads, lists.writes, lists.scales), VC_VECLENGTH)
            << length;
        EXPECT_EQ(ClassifyVarName(other, lists.types, lists.reads, lists.writes, lists.scales), VC_UNDEFINED)
            << length;
        EXPECT_TRUE(IsVectorLengthName("l" + vector, lists.types)) << length;
        EXPECT_FALSE(IsVectorLengthName("L" + vector.substr(0, length - 1), lists.types)) << length;

        ComPtr<excel::Application> app = excel::Application::Create();
        {
            CVelXl controller(app->Dispatch(), nullptr);
            controller.AttachBlock(block.TopNode(), block.MainNode(), "C:\\blocks\\Long.xlsx");
            EXPECT_EQ(controller.GetItemCount(), 3) << length;
            std::string item;
            ASSERT_TRUE(controller.GetItemLabel(2, item));
            EXPECT_EQ(item, "L" + vector);
            EXPECT_EQ(item.size(), length + 1);
            controller.ReleasePointers();
        }
    }
}

TEST(LongNames, TheMarksOfALongNameCarryItsWholeDescription) {
    for (size_t length : {255u, 256u}) {
        simnode::LeakCheck released;
        const std::string vector = LongName('P', length);
        Block block;
        block.Var(vector, "BLOCK-VEC").Field("FVN_BLOCK", vector, Block::Text(std::string(length, 'b')));
        std::vector<VarTypeEntry> types;
        BuildVarTypeList(nullptr, types);
        FillVarTypeFields(types);
        ComPtr<excel::Application> app = excel::Application::Create();
        ComPtr<excel::Workbook> workbook = app->AddWorkbook("Long.xlsx", "C:\\blocks\\Long.xlsx");
        ComPtr<excel::Worksheet> sheet = workbook->AddWorksheet("Sheet1");
        xl::Range cell = xl::Range::Query(sheet->RangeObject("D4")->Dispatch());

        const std::string prefix = ResourceText(text::LengthCommentPrefix);
        MarkVarCell(vector, cell, VC_READ, &block.Input().Children(), types, prefix);
        ASSERT_TRUE(sheet->Cell("D4").comment) << length;
        EXPECT_EQ(sheet->Cell("D4").comment->text, "Block-Vec\r\n Block=" + std::string(length, 'b'));
        MarkVarCell("L" + vector, cell, VC_VECLENGTH, &block.Input().Children(), types, prefix);
        // After the text library's prefix, whatever it holds in this process.
        EXPECT_TRUE(sheet->Cell("D4").comment->text.ends_with(" " + vector + " \n Block=" + std::string(length, 'b')))
            << length;
    }
}

}  // namespace
}  // namespace vx
