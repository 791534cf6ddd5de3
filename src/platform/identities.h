// Every identity the add-in uses: interface and library IDs of Excel and
// Office, the DISPIDs of the Excel members it calls, Excel's constants, and the
// add-in's own names. The add-in's type library identities (IMMConnectExcel,
// MMConnectExcel, its LIBID) and the simulator's node interfaces come from
// their IDL files; their generated headers are included here so that this
// header is the one place to look.
#pragma once

#include <windows.h>

#include "VuriRirivIriZaZUD.h"
#include "simnode.h"

namespace vx {

// ---------------------------------------------------------------------------
// Excel and Office interfaces reached through IDispatch (never by vtable).

inline constexpr IID IID_ExcelApplication = {0x000208D5, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelWorkbook = {0x000208DA, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelWorksheet = {0x000208D8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelRange = {0x00020846, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelWorkbooks = {0x000208DB, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelSheets = {0x000208D7, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelNames = {0x000208B8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelName = {0x000208B9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelWindow = {0x00020893, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelBorders = {0x00020855, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelFont = {0x0002084D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelComment = {0x00024427, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Excel's chart sheet (_Chart): a sheet that is no worksheet. Its Name,
// Parent and Index have the DISPIDs of the worksheet's.
inline constexpr IID IID_ExcelChart = {0x000208D6, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The application events dispinterface, and the alternative identifier under
// which some Excel versions offer its connection point.
inline constexpr IID IID_ExcelAppEvents = {0x00024413, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ExcelAppEventsAlt = {0x00024413, 0x0001, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr IID IID_OfficeCOMAddIns = {0x000C0339, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_OfficeCOMAddIn = {0x000C033A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Type libraries that serve the IDispatch parts of the Office vtable interfaces.
inline constexpr GUID LIBID_AddInDesigner = {0xAC0714F2, 0x3D04, 0x11D1, {0xAE, 0x7D, 0x00, 0xA0, 0xC9, 0x0F, 0x26, 0xF4}};
inline constexpr WORD kAddInDesignerMajor = 1, kAddInDesignerMinor = 0;
inline constexpr GUID LIBID_Office = {0x2DF8D04C, 0x5BFA, 0x101B, {0xBD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0xDE, 0x52}};
inline constexpr WORD kOfficeMajor = 2, kOfficeMinor = 4;

// ---------------------------------------------------------------------------
// DISPIDs of the Excel and Office members the add-in calls.

namespace dispid {
namespace application {
inline constexpr DISPID Selection = 0x93;
inline constexpr DISPID ActiveCell = 0x131;
inline constexpr DISPID ActiveSheet = 0x133;
inline constexpr DISPID ActiveWorkbook = 0x134;
inline constexpr DISPID Workbooks = 0x23C;
inline constexpr DISPID COMAddIns = 0x704;
inline constexpr DISPID Hwnd = 0x79E;
}  // namespace application
namespace comaddins {
inline constexpr DISPID Item = 0x0;
inline constexpr DISPID Count = 0x1;
}  // namespace comaddins
namespace comaddin {
inline constexpr DISPID Description = 0x0;
inline constexpr DISPID ProgId = 0x3;
inline constexpr DISPID Connect = 0x6;
inline constexpr DISPID Object = 0x7;
}  // namespace comaddin
namespace workbooks {
inline constexpr DISPID Count = 0x76;
inline constexpr DISPID Item = 0xAA;
}  // namespace workbooks
namespace workbook {
inline constexpr DISPID Name = 0x6E;
inline constexpr DISPID Parent = 0x96;
inline constexpr DISPID FullName = 0x121;
inline constexpr DISPID ActiveSheet = 0x133;
inline constexpr DISPID Names = 0x1BA;
inline constexpr DISPID Sheets = 0x1E5;
inline constexpr DISPID Worksheets = 0x1EE;
}  // namespace workbook
namespace sheets {
inline constexpr DISPID Count = 0x76;
inline constexpr DISPID Item = 0xAA;
}  // namespace sheets
namespace worksheet {
inline constexpr DISPID Name = 0x6E;
inline constexpr DISPID Parent = 0x96;
inline constexpr DISPID Range = 0xC5;
inline constexpr DISPID Index = 0x1E6;
}  // namespace worksheet
namespace names {
inline constexpr DISPID Count = 0x76;
inline constexpr DISPID Item = 0xAA;
inline constexpr DISPID Add = 0xB5;
}  // namespace names
namespace name {
inline constexpr DISPID Name = 0x6E;
inline constexpr DISPID Delete = 0x75;
inline constexpr DISPID RefersTo = 0x3AA;
inline constexpr DISPID Visible = 0x22E;
}  // namespace name
namespace range {
inline constexpr DISPID Name = 0x6E;
inline constexpr DISPID Count = 0x76;
inline constexpr DISPID Font = 0x92;
inline constexpr DISPID Parent = 0x96;
inline constexpr DISPID Address = 0xEC;
inline constexpr DISPID Column = 0xF0;
inline constexpr DISPID Row = 0x101;
inline constexpr DISPID Borders = 0x1B3;
inline constexpr DISPID Comment = 0x38E;
inline constexpr DISPID AddComment = 0x56D;
}  // namespace range
namespace borders {
inline constexpr DISPID Color = 0x63;
inline constexpr DISPID LineStyle = 0x77;
}  // namespace borders
namespace font {
inline constexpr DISPID Color = 0x63;
}  // namespace font
namespace comment {
inline constexpr DISPID Text = 0x8A;
inline constexpr DISPID Delete = 0x75;
}  // namespace comment
// The dual Office ribbon interfaces, as Invoke reaches their members.
namespace ribbonui {
inline constexpr DISPID Invalidate = 1;
inline constexpr DISPID InvalidateControl = 2;
}  // namespace ribbonui
namespace ribboncontrol {
inline constexpr DISPID Id = 1;
inline constexpr DISPID Context = 2;
inline constexpr DISPID Tag = 3;
}  // namespace ribboncontrol
// Excel's application events, as they arrive at the sink's Invoke.
namespace appevents {
inline constexpr DISPID WindowActivate = 0x614;
inline constexpr DISPID SheetSelectionChange = 0x616;
inline constexpr DISPID SheetActivate = 0x619;
inline constexpr DISPID SheetDeactivate = 0x61A;
inline constexpr DISPID SheetChange = 0x61C;
inline constexpr DISPID NewWorkbook = 0x61D;
inline constexpr DISPID WorkbookActivate = 0x620;
inline constexpr DISPID WorkbookDeactivate = 0x621;
inline constexpr DISPID WorkbookBeforeClose = 0x622;
}  // namespace appevents
}  // namespace dispid

// ---------------------------------------------------------------------------
// Excel constants.

inline constexpr long xlContinuous = 1;
inline constexpr long xlDouble = -4119;
inline constexpr long xlLineStyleNone = -4142;
inline constexpr long xlA1 = 1;
inline constexpr long xlR1C1 = -4150;

// Excel's error for a member that fails ("application-defined or
// object-defined error", run-time error 1004), and the error of a call on an
// object whose workbook was closed or which was deleted.
inline constexpr HRESULT kExcelObjectError = static_cast<HRESULT>(0x800A03EC);
inline constexpr HRESULT kExcelObjectDisconnected = static_cast<HRESULT>(0x800401A8);

// Locales passed to Invoke: 0 for Excel's members, the user default for the
// help launcher's.
inline constexpr LCID kLocaleNeutral = 0;
inline constexpr LCID kLocaleUserDefault = 1024;

// ---------------------------------------------------------------------------
// The add-in's own names.

inline constexpr int kAddInVersion = 38;
inline constexpr char kProgIdFormat[] = "VuriRirivIriZaZUD64.MMConnectExcel.%d";
inline constexpr wchar_t kProgId[] = L"VuriRirivIriZaZUD64.MMConnectExcel.38";
inline constexpr wchar_t kVersionIndependentProgId[] = L"VuriRirivIriZaZUD64.MMConnectExcel";
inline constexpr wchar_t kModuleFileName[] = L"VuriRirivIriZaZUD.dll";
inline constexpr WORD kTypeLibMajor = 38, kTypeLibMinor = 0;
inline constexpr LCID kTypeLibLocale = 0x409;

// The AppID of the module (registration only; COM never asks for it here).
inline constexpr GUID APPID_VuriRirivIriZaZUD = {0xE744D61D, 0xC38A, 0x4FAB, {0x98, 0xDF, 0xB8, 0xF9, 0x19, 0x2A, 0x09, 0x6C}};

// The workbook that the simulator keeps open for its own use; its activation
// is never treated as one of the blocks' workbooks.
inline constexpr char kSimulatorOwnWorkbook[] = "ZuduZazirIdi.xls";

// ---------------------------------------------------------------------------
// The simulator: its block inputs and node attributes, its registry names,
// its text library and its Variable Definition Wizard.

// The simulator's block inputs (children of a block's "Input" node) and node
// attributes that the add-in reads. The field inputs are in g_FieldDescs.
inline constexpr char kSimInput[] = "Input";
inline constexpr char kSimInputVarType[] = "FVN_VARTYPE";
inline constexpr char kSimInputReadVar[] = "READ_VAR";
inline constexpr char kSimInputWriteVar[] = "WRITE_VAR";
inline constexpr char kSimInputScale[] = "SCALE";
inline constexpr char kSimInputHandle[] = "HANDLE";
// Attribute 5 of "FVN_VARTYPE": the node of the type keywords the block offers.
inline constexpr long kSimAttrOfferedTypes = 5;
// Attribute 7 of a field's element: 1 marks its value for listing.
inline constexpr long kSimAttrListMark = 7;

// The simulator's registry names: its installation, help root and text
// library. The version key is the add-in's release; the data folder under the
// common application data folder carries the product's release.
inline constexpr char kRegVersion[] = "38.0";
inline constexpr char kRegQuorvexKey[] = "SOFTWARE\\Korridan\\Quorvex\\";
inline constexpr char kRegQuorvexWowKey[] = "SOFTWARE\\Wow6432Node\\Korridan\\Quorvex\\";
inline constexpr char kRegVelmoraKey[] = "SOFTWARE\\Korridan\\Velmora\\";
inline constexpr char kRegVelmoraWowKey[] = "SOFTWARE\\Wow6432Node\\Korridan\\Velmora\\";
inline constexpr char kRegVelmoraUserKey[] = "Software\\Korridan\\Velmora\\";
inline constexpr char kRegMmKey[] = "\\mm";
inline constexpr char kRegMmginiKey[] = "\\mmgini";
inline constexpr char kRegValueCommonDir[] = "mmcommonxeq";
inline constexpr char kRegValueTop[] = "mmtop";
inline constexpr char kRegValueHelpRoot[] = "HtmlHelpRoot";
inline constexpr char kHelpDataFolder[] = "\\Korridan\\Velmora V12.0";
inline constexpr char kTextLibraryFileName[] = "uitextres.dll";

// The text library's entry points, and its text numbers by what the add-in
// uses them for.
inline constexpr char kGetSorResStringExName[] = "GetSorResStringEx";
inline constexpr char kSetInstanceName[] = "SetInstance";

// Text numbers of the library, by what the add-in uses them for. A button's
// label and screen tip share one number; its super tip is the next one.
namespace text {
inline constexpr int ComboTextRejected = 344;          // warning: combo text not accepted as variable name
inline constexpr int ComboTextRejectedCaption = 1282;  // caption of that warning
inline constexpr int LengthCommentPrefix = 1283;       // start of a vector length cell's comment
inline constexpr int DeleteLengthRefusal1 = 1284;      // refusal: T1284 + name + T1285 + vector
inline constexpr int DeleteLengthRefusal2 = 1285;      //          + T1286 + vector + "."
inline constexpr int DeleteLengthRefusal3 = 1286;
inline constexpr int DeleteLengthRefusalCaption = 1287;
inline constexpr int DeleteQuestion = 1288;  // T1288 + name + " ? ", and the question's caption
inline constexpr int ComboSuperTip = 1289;
inline constexpr int DefineLabel = 1290;
inline constexpr int DefineSuperTip = 1291;
inline constexpr int CancelLabel = 1292;
inline constexpr int CancelSuperTip = 1293;
inline constexpr int DeleteLabel = 1294;
inline constexpr int DeleteSuperTip = 1295;
inline constexpr int RefreshLabel = 1296;
inline constexpr int RefreshSuperTip = 1297;
inline constexpr int ChangedLabel = 1298;
inline constexpr int ChangedSuperTip = 1299;
inline constexpr int HelpLabel = 1300;
inline constexpr int HelpSuperTip = 1301;
}  // namespace text

// The Variable Definition Wizard component and its outgoing events.
inline constexpr wchar_t kWizardProgId[] = L"Velmora.ExcelDefVarWrapper64.38.0";
inline constexpr IID IID_IExcelAddinEvents = {0x9FF350A4, 0xAA6B, 0x45B5, {0x83, 0xF3, 0x61, 0xBD, 0xCD, 0x49, 0x3A, 0xD4}};

}  // namespace vx
