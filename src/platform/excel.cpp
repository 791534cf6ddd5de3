#include "platform/excel.h"

#include "platform/dispatch.h"

namespace vx::xl {
namespace {

template <class Wrapper>
Wrapper GetObjectProperty(IDispatch* object, DISPID member, const IID& iid,
                          std::initializer_list<Variant> args = {}) {
    return Wrapper::Wrap(ObjectResult(GetProperty(object, member, iid, args), iid));
}

}  // namespace

// ---- Application ----------------------------------------------------------

COMAddIns Application::GetCOMAddIns() const {
    return GetObjectProperty<COMAddIns>(Get(), dispid::application::COMAddIns, InterfaceId());
}

Workbook Application::ActiveWorkbook() const {
    return GetObjectProperty<Workbook>(Get(), dispid::application::ActiveWorkbook, InterfaceId());
}

Range Application::ActiveCell() const {
    return GetObjectProperty<Range>(Get(), dispid::application::ActiveCell, InterfaceId());
}

ComPtr<IDispatch> Application::ActiveSheet() const {
    return ObjectResult(GetProperty(Get(), dispid::application::ActiveSheet, InterfaceId()), InterfaceId());
}

Workbooks Application::GetWorkbooks() const {
    return GetObjectProperty<Workbooks>(Get(), dispid::application::Workbooks, InterfaceId());
}

ComPtr<IDispatch> Application::Selection() const {
    return ObjectResult(GetProperty(Get(), dispid::application::Selection, InterfaceId()), InterfaceId());
}

std::int32_t Application::Hwnd() const {
    return LongResult(GetProperty(Get(), dispid::application::Hwnd, InterfaceId()), InterfaceId());
}

// ---- COM add-ins ----------------------------------------------------------

long COMAddIns::Count() const {
    return LongResult(GetProperty(Get(), dispid::comaddins::Count, InterfaceId()), InterfaceId());
}

COMAddIn COMAddIns::Item(long index) const {
    Variant result = CallMethod(Get(), dispid::comaddins::Item, InterfaceId(), {Variant::I4(index)});
    return COMAddIn::Wrap(ObjectResult(result, InterfaceId()));
}

std::string COMAddIn::ProgId() const {
    return TextResult(GetProperty(Get(), dispid::comaddin::ProgId, InterfaceId()), InterfaceId());
}

ComPtr<IDispatch> COMAddIn::GetObject() const {
    return ObjectResult(GetProperty(Get(), dispid::comaddin::Object, InterfaceId()), InterfaceId());
}

void COMAddIn::PutObject(IDispatch* object) const {
    PutProperty(Get(), dispid::comaddin::Object, Variant::Dispatch(object), InterfaceId());
}

// ---- Workbooks and workbooks ----------------------------------------------

long Workbooks::Count() const {
    return LongResult(GetProperty(Get(), dispid::workbooks::Count, InterfaceId()), InterfaceId());
}

Workbook Workbooks::Item(long index) const {
    return GetObjectProperty<Workbook>(Get(), dispid::workbooks::Item, InterfaceId(), {Variant::I4(index)});
}

std::string Workbook::Name() const {
    return TextResult(GetProperty(Get(), dispid::workbook::Name, InterfaceId()), InterfaceId());
}

std::string Workbook::FullName() const {
    return TextResult(GetProperty(Get(), dispid::workbook::FullName, InterfaceId()), InterfaceId());
}

ComPtr<IDispatch> Workbook::ActiveSheet() const {
    return ObjectResult(GetProperty(Get(), dispid::workbook::ActiveSheet, InterfaceId()), InterfaceId());
}

Names Workbook::GetNames() const {
    return GetObjectProperty<Names>(Get(), dispid::workbook::Names, InterfaceId());
}

Sheets Workbook::GetWorksheets() const {
    return GetObjectProperty<Sheets>(Get(), dispid::workbook::Worksheets, InterfaceId());
}

Worksheet Workbook::FirstWorksheet() const {
    Sheets sheets = GetWorksheets();
    if (!sheets) return {};
    ComPtr<IDispatch> first = sheets.Item(1);
    return Worksheet::Query(first.Get());
}

long Sheets::Count() const {
    return LongResult(GetProperty(Get(), dispid::sheets::Count, InterfaceId()), InterfaceId());
}

ComPtr<IDispatch> Sheets::Item(long index) const {
    return ObjectResult(GetProperty(Get(), dispid::sheets::Item, InterfaceId(), {Variant::I4(index)}),
                        InterfaceId());
}

// ---- Worksheet -------------------------------------------------------------

std::string Worksheet::Name() const {
    return TextResult(GetProperty(Get(), dispid::worksheet::Name, InterfaceId()), InterfaceId());
}

long Worksheet::Index() const {
    return LongResult(GetProperty(Get(), dispid::worksheet::Index, InterfaceId()), InterfaceId());
}

ComPtr<IDispatch> Worksheet::Parent() const {
    return ObjectResult(GetProperty(Get(), dispid::worksheet::Parent, InterfaceId()), InterfaceId());
}

// Excel wants the second cell missing, not Empty: it raises for Empty.
Range Worksheet::GetRange(std::string_view cell1) const {
    return GetObjectProperty<Range>(Get(), dispid::worksheet::Range, InterfaceId(),
                                    {Variant::AnsiString(cell1), Variant::Missing()});
}

Range Worksheet::GetRange(std::string_view cell1, std::string_view cell2) const {
    return GetObjectProperty<Range>(Get(), dispid::worksheet::Range, InterfaceId(),
                                    {Variant::AnsiString(cell1), Variant::AnsiString(cell2)});
}

// ---- Names ----------------------------------------------------------------

long Names::Count() const {
    return LongResult(GetProperty(Get(), dispid::names::Count, InterfaceId()), InterfaceId());
}

Name Names::Item(long position) const {
    Variant result = CallMethod(Get(), dispid::names::Item, InterfaceId(),
                                {Variant::I4(position), Variant::Missing(), Variant::Missing()});
    return Name::Wrap(ObjectResult(result, InterfaceId()));
}

Name Names::Item(std::string_view text) const {
    Variant result = CallMethod(Get(), dispid::names::Item, InterfaceId(),
                                {Variant::AnsiString(text), Variant::Missing(), Variant::Missing()});
    return Name::Wrap(ObjectResult(result, InterfaceId()));
}

std::string Name::Text() const {
    return TextResult(GetProperty(Get(), dispid::name::Name, InterfaceId()), InterfaceId());
}

std::string Name::RefersTo() const {
    return TextResult(GetProperty(Get(), dispid::name::RefersTo, InterfaceId()), InterfaceId());
}

bool Name::Visible() const {
    Variant value = GetProperty(Get(), dispid::name::Visible, InterfaceId());
    Variant converted;
    HRESULT hr = VariantChangeType(converted.Put(), &value.Raw(), 0, VT_BOOL);
    if (FAILED(hr)) throw ComError(hr, InterfaceId());
    return V_BOOL(&converted.Raw()) != VARIANT_FALSE;
}

void Name::Delete() const { CallMethod(Get(), dispid::name::Delete, InterfaceId()); }

// ---- Range ----------------------------------------------------------------

Variant Range::GetName() const { return GetProperty(Get(), dispid::range::Name, InterfaceId()); }

void Range::PutName(std::string_view text) const {
    PutProperty(Get(), dispid::range::Name, Variant::AnsiString(text), InterfaceId());
}

long Range::Column() const {
    return LongResult(GetProperty(Get(), dispid::range::Column, InterfaceId()), InterfaceId());
}

long Range::Row() const {
    return LongResult(GetProperty(Get(), dispid::range::Row, InterfaceId()), InterfaceId());
}

long Range::Count() const {
    return LongResult(GetProperty(Get(), dispid::range::Count, InterfaceId()), InterfaceId());
}

ComPtr<IDispatch> Range::Parent() const {
    return ObjectResult(GetProperty(Get(), dispid::range::Parent, InterfaceId()), InterfaceId());
}

std::string Range::Address() const {
    return TextResult(GetProperty(Get(), dispid::range::Address, InterfaceId()), InterfaceId());
}

Borders Range::GetBorders() const {
    return GetObjectProperty<Borders>(Get(), dispid::range::Borders, InterfaceId());
}

Font Range::GetFont() const { return GetObjectProperty<Font>(Get(), dispid::range::Font, InterfaceId()); }

Comment Range::GetComment() const {
    return GetObjectProperty<Comment>(Get(), dispid::range::Comment, InterfaceId());
}

Comment Range::AddComment(std::string_view text) const {
    Variant result = CallMethod(Get(), dispid::range::AddComment, InterfaceId(), {Variant::AnsiString(text)});
    return Comment::Wrap(ObjectResult(result, InterfaceId()));
}

// ---- Borders, Font, Comment -----------------------------------------------

void Borders::PutColor(std::uint32_t color) const {
    PutProperty(Get(), dispid::borders::Color, Variant::UI4(color), InterfaceId());
}

void Borders::PutLineStyle(long style) const {
    PutProperty(Get(), dispid::borders::LineStyle, Variant::I4(style), InterfaceId());
}

void Font::PutColor(std::uint32_t color) const {
    PutProperty(Get(), dispid::font::Color, Variant::UI4(color), InterfaceId());
}

void Comment::SetText(std::string_view text) const {
    CallMethod(Get(), dispid::comment::Text, InterfaceId(),
               {Variant::AnsiString(text), Variant::Missing(), Variant::Missing()});
}

void Comment::Delete() const { CallMethod(Get(), dispid::comment::Delete, InterfaceId()); }

}  // namespace vx::xl
