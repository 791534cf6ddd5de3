// The simulator's text library as an installation may leave it: a registry
// value of exactly the reader's 260 bytes, and a library with gaps that has
// no entry for some numbers and an empty text for others. The add-in must
// answer with empty texts, never fail or crash. The library is loaded once
// per process, so the tests run in order: first nothing can be loaded, then
// the library with gaps is.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/addin_fixture.h"
#include "common/test_registry.h"
#include "controller/text_resources.h"
#include "help/install_paths.h"
#include "variables/cell_marking.h"

namespace vx::test {
namespace {

const std::string kQuorvexMm = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;

std::string BinFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\'));
}

// A folder value of exactly length characters that names bin through a
// detour ("\ppp\..").
std::string FolderOfLength(const std::string& bin, size_t length) {
    return bin + "\\" + std::string(length - bin.size() - 4, 'p') + "\\..";
}

TEST(TextLibraryRegistryValue, OfExactlyTheBufferSizeLoadsNothing) {
    RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvexMm}});
    const std::string bin = BinFolder();
    const std::string fits = FolderOfLength(bin, kRegPathBufferSize - 1);  // and its terminator: 260 bytes
    const std::string fills = FolderOfLength(bin, kRegPathBufferSize);
    const struct {
        const char* what;
        DWORD type;
        std::string bytes;
    } values[] = {
        // Read, but the library's path would not fit into 260 bytes.
        {"folder and terminator of 260 bytes", REG_SZ, fits + '\0'},
        {"folder of 260 bytes without terminator", REG_SZ, fills},
        {"binary data of 260 bytes", REG_BINARY, fills},
        {"folder and terminator of 261 bytes", REG_SZ, fills + '\0'},
    };
    for (const auto& value : values) {
        registry.SetBytes(HKEY_LOCAL_MACHINE, kQuorvexMm, kRegValueCommonDir, value.type, value.bytes.data(),
                          static_cast<DWORD>(value.bytes.size()));
        LoadTextResources();
        EXPECT_FALSE(IsTextLibraryLoaded()) << value.what;
        EXPECT_EQ(ResourceText(text::DefineLabel), "") << value.what;
    }
}

// The add-in on the stand-ins, with the library with gaps: no entry for the
// even numbers (every button's label and screen tip), an empty text for the
// odd ones (every super tip, the prefix of a length cell's comment).
class TextGaps : public AddInSession {
protected:
    void SetUp() override {
        AddInSession::SetUp();
        if (!IsTextLibraryLoaded()) {
            RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvexMm}});
            registry.SetString(HKEY_LOCAL_MACHINE, kQuorvexMm, kRegValueCommonDir, BinFolder() + "\\uitextres_gaps");
            LoadTextResources();
        }
        ASSERT_TRUE(IsTextLibraryLoaded());
        ASSERT_EQ(ResourceText(text::DefineLabel), "");
    }
};

TEST_F(TextGaps, EveryTextCallbackAnswersAnEmptyText) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    const char* ids[] = {"ComboDefVarClick",   "ButtonDefVarClick",  "ButtonCancelClick", "ButtonDeleteClick",
                         "ButtonRefreshClick", "ButtonChangedClick", "ButtonHelpClick"};
    using TextCallback = HRESULT (STDMETHODCALLTYPE IMMConnectExcel::*)(IDispatch*, BSTR*);
    const struct {
        const char* name;
        TextCallback call;
        bool comboToo;  // whether the combo box has this text
    } callbacks[] = {
        {"GetButtonLabel", &IMMConnectExcel::GetButtonLabel, false},
        {"GetScreenTip", &IMMConnectExcel::GetScreenTip, false},
        {"GetSuperTip", &IMMConnectExcel::GetSuperTip, true},
    };
    for (const char* id : ids) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(id);
        const bool combo = std::string(id) == "ComboDefVarClick";
        for (const auto& callback : callbacks) {
            BSTR text = reinterpret_cast<BSTR>(0xdeadbeef);
            EXPECT_EQ((addIn.Get()->*callback.call)(control->Dispatch(), &text), S_OK) << id << " " << callback.name;
            if (combo && !callback.comboToo) {
                EXPECT_EQ(text, reinterpret_cast<BSTR>(0xdeadbeef)) << id << " " << callback.name;
                continue;
            }
            // A text of the library, empty: a new, empty string for Office.
            ASSERT_NE(text, reinterpret_cast<BSTR>(0xdeadbeef)) << id << " " << callback.name;
            ASSERT_NE(text, nullptr) << id << " " << callback.name;
            EXPECT_EQ(SysStringLen(text), 0u) << id << " " << callback.name;
            SysFreeString(text);
        }
    }
    EXPECT_EQ(addIn->CEReleasePointers(), S_OK);
}

TEST_F(TextGaps, ALengthCellsCommentStartsWithoutItsPrefix) {
    ComPtr<excel::Range> cell = sheet->RangeObject("C3");
    std::vector<VarTypeEntry> types;
    BuildVarTypeList(nullptr, types);
    FillVarTypeFields(types);
    ComPtr<ISimNodeList> inputs;
    ASSERT_EQ(block.Input().GetChildren(inputs.Put()), S_OK);
    MarkVarCell("LTEMPS", xl::Range::Query(cell->Dispatch()), VC_VECLENGTH, inputs.Get(), types);
    ASSERT_TRUE(sheet->Cell("C3").comment);
    EXPECT_EQ(sheet->Cell("C3").comment->text, " TEMPS \n Stream=S2");
}

}  // namespace
}  // namespace vx::test
