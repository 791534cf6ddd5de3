#include "common/scene.h"

#include <gtest/gtest.h>

#include "platform/com_types.h"

namespace vx::test {
namespace {

// A workbook's Name: its full name's last part.
std::string FileName(const std::string& fullName) { return fullName.substr(fullName.find_last_of('\\') + 1); }

}  // namespace

simnode::Block LoadExampleBlock(std::string_view file) {
    return simnode::Block::Load(CheckoutPath("examples/blocks/" + std::string(file)));
}

ComPtr<IMMConnectExcel> NewAddIn() {
    ComPtr<IMMConnectExcel> addIn;
    EXPECT_EQ(CMMConnectExcel::CreateInstance(__uuidof(IMMConnectExcel), addIn.PutVoid()), S_OK);
    return addIn;
}

HRESULT HandOverNodes(IMMConnectExcel* addIn, ISimNode* top, ISimNode* main, std::string_view key) {
    Bstr name = Bstr::FromAnsi(key);
    BSTR raw = name.Get();
    return addIn->CESetExcelBlockNodes(top, main, &raw);
}

void ShutDown(CMMConnectExcel& addIn) {
    addIn.OnBeginShutdown(nullptr);
    addIn.OnDisconnection(ext_dm_HostShutdown, nullptr);
}

Scene::Scene(const SceneOptions& options)
    : app(excel::Application::Create()),
      workbook(app->AddWorkbook(FileName(kWorkbookPath), kWorkbookPath)),
      sheet(workbook->AddWorksheet("Sheet1")) {
    if (!options.otherWorkbook.empty()) {
        other = app->AddWorkbook(FileName(options.otherWorkbook), options.otherWorkbook);
        otherSheet = other->AddWorksheet("Sheet1");
    }
    entry = app->AddCOMAddIn("VuriRirivIriZaZUD64.MMConnectExcel.38", "Velmora");
    if (options.ribbon) {
        ribbon = excel::RibbonUI::Create();
        window = excel::Window::Create();
    }
    addIn = NewAddIn();
    app->SetActiveWorkbook(workbook);
    app->SetActiveCell(sheet, "B2");
}

Scene::~Scene() { ExitExcel(); }

void Scene::Connect() { ASSERT_EQ(AddIn().OnConnection(app->Dispatch(), ext_cm_AfterStartup, nullptr, nullptr), S_OK); }

void Scene::LoadRibbon() {
    ASSERT_TRUE(ribbon) << "a scene without the ribbon option";
    ASSERT_EQ(addIn->OnLoad(ribbon->Dispatch()), S_OK);
}

HRESULT Scene::HandOver(const std::string& key) { return HandOver(block, key); }

HRESULT Scene::HandOver(const simnode::Block& of, const std::string& key) {
    return HandOverNodes(addIn.Get(), of.TopNode(), of.MainNode(), key);
}

void Scene::ExitExcel() {
    faultScope.End();
    if (addIn) ShutDown(AddIn());
    addIn = nullptr;
    window = nullptr;
    ribbon = nullptr;
    entry = nullptr;
    otherSheet = nullptr;
    other = nullptr;
    sheet = nullptr;
    workbook = nullptr;
    app = nullptr;
}

}  // namespace vx::test
