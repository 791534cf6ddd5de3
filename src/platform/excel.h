// Typed wrappers over the Excel and Office members that the add-in calls.
// Each member has exactly one declared shape here and is called through
// IDispatch::Invoke by its DISPID (identities.h). A failing call raises
// ComError carrying the HRESULT and the IID of the object's interface.
//
// A wrapper owns one reference to its object and may be empty ("none");
// calling a member on an empty wrapper raises ComError(E_POINTER).
//   Wrap(p)   takes an object as it came from Excel (no query);
//   Query(p)  asks any object for the wrapper's interface; empty when the
//             object does not answer it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com_ptr.h"
#include "platform/com_types.h"
#include "platform/identities.h"

namespace vx::xl {

template <const IID& Iid>
class Object {
public:
    Object() = default;
    explicit operator bool() const noexcept { return static_cast<bool>(m_p); }
    IDispatch* Get() const noexcept { return m_p.Get(); }
    const ComPtr<IDispatch>& Ptr() const noexcept { return m_p; }
    static const IID& InterfaceId() noexcept { return Iid; }

protected:
    explicit Object(ComPtr<IDispatch> p) noexcept : m_p(std::move(p)) {}
    ComPtr<IDispatch> m_p;
};

#define VX_XL_OBJECT(Class, Iid)                                                              \
    static Class Wrap(ComPtr<IDispatch> p) noexcept { return Class(std::move(p)); }           \
    static Class Query(IUnknown* p) noexcept { return Class(QueryAs<IDispatch>(p, Iid)); }    \
    Class() = default;                                                                        \
                                                                                              \
private:                                                                                      \
    explicit Class(ComPtr<IDispatch> p) noexcept : Object(std::move(p)) {}                    \
                                                                                              \
public:

class Workbook;
class Workbooks;
class Worksheet;
class Sheets;
class Range;
class Names;
class Name;
class Borders;
class Font;
class Comment;
class COMAddIns;
class COMAddIn;

class Application : public Object<IID_ExcelApplication> {
public:
    VX_XL_OBJECT(Application, IID_ExcelApplication)
    COMAddIns GetCOMAddIns() const;
    Workbook ActiveWorkbook() const;     // may be none
    Range ActiveCell() const;            // may be none
    ComPtr<IDispatch> ActiveSheet() const;
    Workbooks GetWorkbooks() const;
    ComPtr<IDispatch> Selection() const; // may be none; any kind of object
    std::int32_t Hwnd() const;           // Excel's main window, a 32-bit value
};

class COMAddIns : public Object<IID_OfficeCOMAddIns> {
public:
    VX_XL_OBJECT(COMAddIns, IID_OfficeCOMAddIns)
    long Count() const;
    COMAddIn Item(long index) const;  // index from 1, passed as VT_I4
};

class COMAddIn : public Object<IID_OfficeCOMAddIn> {
public:
    VX_XL_OBJECT(COMAddIn, IID_OfficeCOMAddIn)
    std::string ProgId() const;
    ComPtr<IDispatch> GetObject() const;
    void PutObject(IDispatch* object) const;
};

class Workbooks : public Object<IID_ExcelWorkbooks> {
public:
    VX_XL_OBJECT(Workbooks, IID_ExcelWorkbooks)
    long Count() const;
    Workbook Item(long index) const;  // index from 1
};

class Workbook : public Object<IID_ExcelWorkbook> {
public:
    VX_XL_OBJECT(Workbook, IID_ExcelWorkbook)
    std::string Name() const;
    std::string FullName() const;
    ComPtr<IDispatch> ActiveSheet() const;  // a worksheet or a chart sheet
    Names GetNames() const;
    Sheets GetWorksheets() const;
    // Item 1 of the workbook's worksheets asked for _Worksheet; none when it
    // does not answer _Worksheet. Excel raises when there is no worksheet.
    Worksheet FirstWorksheet() const;
};

class Sheets : public Object<IID_ExcelSheets> {
public:
    VX_XL_OBJECT(Sheets, IID_ExcelSheets)
    long Count() const;
    ComPtr<IDispatch> Item(long index) const;  // index from 1
};

class Worksheet : public Object<IID_ExcelWorksheet> {
public:
    VX_XL_OBJECT(Worksheet, IID_ExcelWorksheet)
    std::string Name() const;
    long Index() const;  // 1 is the first sheet
    ComPtr<IDispatch> Parent() const;
    // The range that a reference or Name text refers to; none when Excel
    // answers none. The second cell is passed missing when not given.
    Range GetRange(std::string_view cell1) const;
    Range GetRange(std::string_view cell1, std::string_view cell2) const;
};

class Names : public Object<IID_ExcelNames> {
public:
    VX_XL_OBJECT(Names, IID_ExcelNames)
    long Count() const;
    Name Item(long position) const;           // from 1
    Name Item(std::string_view text) const;   // raises when no Name has that text
};

class Name : public Object<IID_ExcelName> {
public:
    VX_XL_OBJECT(Name, IID_ExcelName)
    std::string Text() const;  // the Name's Name property
    std::string RefersTo() const;
    // Whether Excel shows the Name; a value that is no boolean raises.
    bool Visible() const;
    void Delete() const;
};

class Range : public Object<IID_ExcelRange> {
public:
    VX_XL_OBJECT(Range, IID_ExcelRange)
    // Raises when the range carries no Name (as Excel does).
    Variant GetName() const;
    // Creates a workbook-level Name for the range or moves an existing one.
    void PutName(std::string_view text) const;
    long Column() const;
    long Row() const;
    // The number of cells; Excel raises for a range of more cells than a
    // 32-bit count holds.
    long Count() const;
    std::string Address() const;
    ComPtr<IDispatch> Parent() const;  // the worksheet
    Borders GetBorders() const;  // may be none
    Font GetFont() const;        // may be none
    Comment GetComment() const;  // none when the cell has no comment
    Comment AddComment(std::string_view text) const;
};

class Borders : public Object<IID_ExcelBorders> {
public:
    VX_XL_OBJECT(Borders, IID_ExcelBorders)
    void PutColor(std::uint32_t color) const;
    void PutLineStyle(long style) const;
};

class Font : public Object<IID_ExcelFont> {
public:
    VX_XL_OBJECT(Font, IID_ExcelFont)
    void PutColor(std::uint32_t color) const;
};

class Comment : public Object<IID_ExcelComment> {
public:
    VX_XL_OBJECT(Comment, IID_ExcelComment)
    // Replaces the whole text (start and overwrite left missing).
    void SetText(std::string_view text) const;
    void Delete() const;
};

#undef VX_XL_OBJECT

}  // namespace vx::xl
