// The simulator's text library as an installation may leave it: a registry
// value of exactly the reader's 260 bytes, and a library with gaps that has
// no entry for some numbers and an empty text for others. The add-in answers
// with its own texts there, never fails or crashes. The library is loaded once
// per process, so the tests run in order: first nothing can be loaded, then
// the library with gaps is.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/addin_fixture.h"
#include "common/executable_folder.h"
#include "common/test_registry.h"
#include "controller/text_resources.h"
#include "controller/ui_texts.h"
#include "help/install_paths.h"
#include "variables/cell_marking.h"

namespace vx::test {
namespace {

const std::string kQuorvexMm = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;

// A folder value of exactly length characters that names bin through a
// detour ("\ppp\..").
std::string FolderOfLength(const std::string& bin, size_t length) {
    return bin + "\\" + std::string(length - bin.size() - 4, 'p') + "\\..";
}

TEST(TextLibraryRegistryValue, OfExactlyTheBufferSizeLoadsNothing) {
    RegistryScope registry({{HKEY_LOCAL_MACHINE, kQuorvexMm}});
    const std::string bin = kit::ExecutableFolderA();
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
            registry.SetString(HKEY_LOCAL_MACHINE, kQuorvexMm, kRegValueCommonDir,
                               kit::ExecutableFolderA() + "\\uitextres_gaps");
            LoadTextResources();
        }
        ASSERT_TRUE(IsTextLibraryLoaded());
        ASSERT_EQ(ResourceText(text::DefineLabel), "");
        ASSERT_EQ(ResourceText(text::DefineSuperTip), "");
    }
};

// Where the library has no text, or an empty one, the add-in's own text
// stands in: no button is left without its label and tips.
TEST_F(TextGaps, EveryTextCallbackAnswersTheAddInsOwnText) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    const struct {
        const char* id;
        int label;  // also the screen tip; 0: the control has none
        int superTip;
    } controls[] = {
        {"ComboDefVarClick", 0, text::ComboSuperTip},      {"ButtonDefVarClick", text::DefineLabel, text::DefineSuperTip},
        {"ButtonCancelClick", text::CancelLabel, text::CancelSuperTip},
        {"ButtonDeleteClick", text::DeleteLabel, text::DeleteSuperTip},
        {"ButtonRefreshClick", text::RefreshLabel, text::RefreshSuperTip},
        {"ButtonChangedClick", text::ChangedLabel, text::ChangedSuperTip},
        {"ButtonHelpClick", text::HelpLabel, text::HelpSuperTip},
    };
    using TextCallback = HRESULT (STDMETHODCALLTYPE IMMConnectExcel::*)(IDispatch*, BSTR*);
    for (const auto& c : controls) {
        ComPtr<excel::RibbonControl> control = excel::RibbonControl::Create(c.id);
        const struct {
            const char* name;
            TextCallback call;
            int number;
        } callbacks[] = {
            {"GetButtonLabel", &IMMConnectExcel::GetButtonLabel, c.label},
            {"GetScreenTip", &IMMConnectExcel::GetScreenTip, c.label},
            {"GetSuperTip", &IMMConnectExcel::GetSuperTip, c.superTip},
        };
        for (const auto& callback : callbacks) {
            BSTR text = reinterpret_cast<BSTR>(0xdeadbeef);
            EXPECT_EQ((addIn.Get()->*callback.call)(control->Dispatch(), &text), S_OK) << c.id << " " << callback.name;
            if (!callback.number) {
                EXPECT_EQ(text, reinterpret_cast<BSTR>(0xdeadbeef)) << c.id << " " << callback.name;
                continue;
            }
            ASSERT_NE(text, reinterpret_cast<BSTR>(0xdeadbeef)) << c.id << " " << callback.name;
            const std::string own = FallbackText(callback.number);
            ASSERT_FALSE(own.empty()) << c.id << " " << callback.name;
            EXPECT_EQ(ToAnsi(text), own) << c.id << " " << callback.name;
            SysFreeString(text);
        }
    }
    EXPECT_EQ(addIn->CEReleasePointers(), S_OK);
}

TEST_F(TextGaps, ALengthCellsCommentStartsWithoutItsPrefix) {
    Connect();
    ASSERT_EQ(HandOver(), S_OK);
    ComPtr<excel::Range> cell = sheet->RangeObject("C3");
    Controller().MarkCellForVar("LTEMPS", xl::Range::Query(cell->Dispatch()), VC_VECLENGTH);
    ASSERT_TRUE(sheet->Cell("C3").comment);
    EXPECT_EQ(sheet->Cell("C3").comment->text, " TEMPS \n Stream=S2");
}

}  // namespace
}  // namespace vx::test
