#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <olectl.h>

#include <string>

#include "common/capture.h"
#include "controller/button_pictures.h"
#include "module/module.h"
#include "platform/com_ptr.h"

namespace vx {
namespace {

IPictureDisp* const kUntouched = reinterpret_cast<IPictureDisp*>(static_cast<UINT_PTR>(0xdeadbeef));

struct ButtonCase {
    const char* controlId;
    int iconId;
};

const ButtonCase kButtons[] = {
    {"ButtonDefVarClick", 212},  {"ButtonCancelClick", 216},  {"ButtonDeleteClick", 213},
    {"ButtonRefreshClick", 215}, {"ButtonChangedClick", 211}, {"ButtonHelpClick", 214},
};

ComPtr<IPictureDisp> LoadPicture(const std::string& controlId, HRESULT expected = S_OK) {
    IPictureDisp* picture = nullptr;
    EXPECT_EQ(LoadButtonPicture(controlId, &picture), expected) << controlId;
    return ComPtr<IPictureDisp>::Attach(picture);
}

HICON IconOf(IPictureDisp* picture) {
    ComPtr<IPicture> details = QueryAs<IPicture>(picture);
    if (!details) return nullptr;
    SHORT type = PICTYPE_UNINITIALIZED;
    OLE_HANDLE handle = 0;
    if (FAILED(details->get_Type(&type)) || type != PICTYPE_ICON || FAILED(details->get_Handle(&handle))) {
        return nullptr;
    }
    return reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle));
}

SIZE IconSize(HICON icon) {
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info)) return {};
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

HICON SharedIcon(int iconId) {
    return static_cast<HICON>(LoadImageW(Module().Instance(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 0, 0, LR_SHARED));
}

TEST(ButtonPicture, EachButtonGetsItsOwn32By32SharedIcon) {
    for (const ButtonCase& button : kButtons) {
        ComPtr<IPictureDisp> picture = LoadPicture(button.controlId);
        ASSERT_TRUE(picture) << button.controlId;
        HICON icon = IconOf(picture.Get());
        ASSERT_NE(icon, nullptr) << button.controlId;
        EXPECT_EQ(icon, SharedIcon(button.iconId)) << button.controlId;
        const SIZE size = IconSize(icon);
        EXPECT_EQ(size.cx, 32) << button.controlId;
        EXPECT_EQ(size.cy, 32) << button.controlId;
    }
}

TEST(ButtonPicture, ControlIdsMatchWithoutRegardToLetterCase) {
    for (const char* id : {"buttonhelpclick", "BUTTONHELPCLICK", "bUtToNhElPcLiCk"}) {
        ComPtr<IPictureDisp> picture = LoadPicture(id);
        EXPECT_EQ(IconOf(picture.Get()), SharedIcon(214)) << id;
    }
}

TEST(ButtonPicture, ControlWithoutIconGetsNoPicture) {
    for (const char* id : {"ComboDefVarClick", "", "ButtonHelp", "ButtonHelpClick ", "ButtonHelpClickX", "Unknown"}) {
        IPictureDisp* picture = kUntouched;
        EXPECT_EQ(LoadButtonPicture(id, &picture), E_FAIL) << '"' << id << '"';
        EXPECT_EQ(picture, kUntouched) << '"' << id << '"';
    }
}

TEST(ButtonPicture, NullOutPointerIsRefused) {
    EXPECT_EQ(LoadButtonPicture("ButtonHelpClick", nullptr), E_POINTER);
    EXPECT_EQ(LoadButtonPicture("ComboDefVarClick", nullptr), E_POINTER);
}

TEST(ButtonPicture, PicturesAreReleasedAndTheSharedIconOutlivesThem) {
    IPictureDisp* first = nullptr;
    ASSERT_EQ(LoadButtonPicture("ButtonRefreshClick", &first), S_OK);
    const HICON icon = IconOf(first);
    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);

    // The picture owned the handle, yet a shared icon survives it: the next
    // request hands out the same, still usable icon.
    ComPtr<IPictureDisp> second = LoadPicture("ButtonRefreshClick");
    EXPECT_EQ(IconOf(second.Get()), icon);
    EXPECT_EQ(IconSize(icon).cx, 32);
    ComPtr<IPictureDisp> third = LoadPicture("ButtonRefreshClick");
    EXPECT_NE(third, second);
    EXPECT_EQ(IconOf(third.Get()), icon);
}

TEST(ButtonPicture, IconThatCannotBeLoadedIsReported) {
    const HINSTANCE own = Module().Instance();
    Module().SetInstance(GetModuleHandleW(L"ntdll.dll"));  // a module without our icons
    test::DebugCapture debug;
    IPictureDisp* picture = kUntouched;
    const HRESULT hr = LoadButtonPicture("ButtonHelpClick", &picture);
    Module().SetInstance(own);

    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(picture, kUntouched);
    ASSERT_EQ(debug.Lines().size(), 1u);
    EXPECT_THAT(debug.Lines()[0], testing::StartsWith("LoadImage() failed with error "));
    EXPECT_THAT(debug.Lines()[0], testing::Not(testing::StartsWith("LoadImage() failed with error 0:")));
}

}  // namespace
}  // namespace vx
