#include "excel/workbook.h"

#include <algorithm>
#include <stdexcept>

#include "excel/application.h"
#include "excel/worksheet.h"

namespace vx::excel {
namespace {

constexpr Member kWorkbookMembers[] = {
    {L"Name", dispid::workbook::Name, Access::Get, 0},
    {L"FullName", dispid::workbook::FullName, Access::Get, 0},
    {L"ActiveSheet", dispid::workbook::ActiveSheet, Access::Get, 0},
    {L"Names", dispid::workbook::Names, Access::Get, 0},
    {L"Sheets", dispid::workbook::Sheets, Access::Get, 0},
    {L"Worksheets", dispid::workbook::Worksheets, Access::Get, 0},
    {L"Parent", dispid::workbook::Parent, Access::Get, 0},
};

// Excel's collections answer Item also as their default member.
constexpr Member kSheetsMembers[] = {
    {L"Count", dispid::sheets::Count, Access::Get, 0},
    {L"Item", dispid::sheets::Item, Access::Get, 1},
    {L"_Default", DISPID_VALUE, Access::Get, 1},
};

// Item's three arguments are optional and exactly one is given; the other
// two are missing or left off, never Empty (CallArgs).
constexpr Member kNamesMembers[] = {
    {L"Count", dispid::names::Count, Access::Get, 0},
    {L"Item", dispid::names::Item, Access::Method, 3},
    {L"_Default", DISPID_VALUE, Access::Method, 3},
    {L"Add", dispid::names::Add, Access::Method, 11},
};

// A Name's default member is its RefersTo.
constexpr Member kNameMembers[] = {
    {L"Name", dispid::name::Name, Access::GetPut, 0},
    {L"RefersTo", dispid::name::RefersTo, Access::Get, 0},
    {L"Visible", dispid::name::Visible, Access::GetPut, 0},
    {L"Delete", dispid::name::Delete, Access::Method, 0},
    {L"_Default", DISPID_VALUE, Access::Get, 0},
};

// Excel lists its Names as its sorting does: letters without regard to case,
// symbols ('_', '!') before digits and letters.
int NameOrder(const std::wstring& a, const std::wstring& b) {
    const int result = CompareStringEx(LOCALE_NAME_INVARIANT, NORM_IGNORECASE | SORT_STRINGSORT, a.c_str(),
                                       static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), nullptr,
                                       nullptr, 0);
    if (result != 0 && result != CSTR_EQUAL) return result - CSTR_EQUAL;
    return CompareText(a, b);
}

}  // namespace

// ---- Workbook ---------------------------------------------------------------

Workbook::Workbook(Application& application, std::wstring name, std::wstring fullName)
    : Dispatchable("Workbook", IID_ExcelWorkbook, kWorkbookMembers),
      m_application(&application),
      m_name(std::move(name)),
      m_fullName(std::move(fullName)) {}

Workbook::~Workbook() {
    for (const auto& sheet : m_sheets) sheet->Orphan();
}

void Workbook::Orphan() noexcept {
    m_closed = true;
    m_application = nullptr;
}

void Workbook::CheckNewSheetName(const std::wstring& name) const {
    if (name.empty()) throw std::invalid_argument("a sheet needs a name");
    for (const auto& sheet : m_sheets) {
        if (SameText(sheet->WideName(), name)) throw std::invalid_argument("sheet name taken: " + ToAnsi(name));
    }
}

ComPtr<Worksheet> Workbook::AddWorksheet(std::string_view name) {
    std::wstring wide = ToWide(name);
    CheckNewSheetName(wide);
    auto sheet = MakeObject<Worksheet>(*this, std::move(wide));
    m_sheets.emplace_back(sheet.Get());
    return sheet;
}

ComPtr<ChartSheet> Workbook::AddChartSheet(std::string_view name) {
    std::wstring wide = ToWide(name);
    CheckNewSheetName(wide);
    auto sheet = MakeObject<ChartSheet>(*this, std::move(wide));
    m_sheets.emplace_back(sheet.Get());
    return sheet;
}

void Workbook::SetActiveSheet(Sheet* sheet) {
    if (sheet && IndexOf(*sheet) == 0) throw std::invalid_argument("the sheet is not in this workbook");
    m_activeSheet = sheet;
}

void Workbook::AddName(std::string_view text, std::string_view refersTo, bool visible) {
    try {
        DefineName(ToWide(text), ToWide(refersTo), visible);
    } catch (const ComError&) {
        throw std::invalid_argument("Excel refuses the name " + std::string(text));
    }
}

void Workbook::SetPrintArea(const Sheet& sheet, std::string_view range) {
    const auto area = ParseRangeReference(ToWide(range));
    if (!area || IndexOf(sheet) == 0) throw std::invalid_argument("no print area " + std::string(range));
    Store(sheet.WideName(), kPrintArea, RefersToRange(sheet.WideName(), *area),
          NameRecord::Target{sheet.WideName(), *area}, true);
}

void Workbook::SetAutoFilter(const Sheet& sheet, std::string_view range) {
    const auto area = ParseRangeReference(ToWide(range));
    if (!area || IndexOf(sheet) == 0) throw std::invalid_argument("no filter range " + std::string(range));
    Store(sheet.WideName(), kFilterDatabase, RefersToRange(sheet.WideName(), *area),
          NameRecord::Target{sheet.WideName(), *area}, false);
}

void Workbook::SetFullName(std::string_view fullName) { m_fullName = ToWide(fullName); }

std::vector<Workbook::NameEntry> Workbook::NameList() const {
    std::vector<NameEntry> list;
    for (const auto& record : m_names) {
        list.push_back({ToAnsi(record->FullText()), ToAnsi(record->refersTo), record->visible});
    }
    return list;
}

std::string Workbook::Name() const { return ToAnsi(m_name); }

std::string Workbook::FullName() const { return ToAnsi(m_fullName); }

std::vector<Sheet*> Workbook::SheetList(bool worksheetsOnly) const {
    std::vector<Sheet*> list;
    for (const auto& sheet : m_sheets) {
        if (!worksheetsOnly || dynamic_cast<Worksheet*>(sheet.Get())) list.push_back(sheet.Get());
    }
    return list;
}

long Workbook::IndexOf(const Sheet& sheet) const {
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].Get() == &sheet) return static_cast<long>(i + 1);
    }
    return 0;
}

Sheet* Workbook::ActiveSheetObject() const {
    if (m_activeSheet) return m_activeSheet;
    return m_sheets.empty() ? nullptr : m_sheets.front().Get();
}

Worksheet* Workbook::FindWorksheet(std::wstring_view name) const {
    for (const auto& sheet : m_sheets) {
        if (SameText(sheet->WideName(), name)) return dynamic_cast<Worksheet*>(sheet.Get());
    }
    return nullptr;
}

void Workbook::CheckOpen() const {
    if (m_closed) Raise(kExcelObjectDisconnected);
}

Variant Workbook::Run(const Member& member, const CallArgs&) {
    CheckOpen();
    ComPtr<Workbook> self(this);
    switch (member.id) {
    case dispid::workbook::Name: return Variant::String(m_name);
    case dispid::workbook::FullName: return Variant::String(m_fullName);
    case dispid::workbook::ActiveSheet: {
        Sheet* active = ActiveSheetObject();
        return ObjectValue(active ? active->Dispatch() : nullptr);
    }
    case dispid::workbook::Names: return ObjectValue(MakeObject<Names>(self));
    case dispid::workbook::Sheets: return ObjectValue(MakeObject<Sheets>(self, false));
    case dispid::workbook::Worksheets: return ObjectValue(MakeObject<Sheets>(self, true));
    case dispid::workbook::Parent: return ObjectValue(m_application->Dispatch());
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

// ---- The workbook's Names -----------------------------------------------------

std::wstring NameRecord::FullText() const { return scope.empty() ? text : SheetReferenceName(scope) + L"!" + text; }

std::shared_ptr<NameRecord> Workbook::NameAt(size_t position) const {
    return position < m_names.size() ? m_names[position] : nullptr;
}

std::shared_ptr<NameRecord> Workbook::FindScopedName(std::wstring_view scope, std::wstring_view text) const {
    for (const auto& record : m_names) {
        if (SameText(record->scope, scope) && SameText(record->text, text)) return record;
    }
    return nullptr;
}

std::shared_ptr<NameRecord> Workbook::FindName(std::wstring_view text) const {
    const auto qualified = SplitSheetPrefix(text);
    if (!qualified) return nullptr;
    if (qualified->sheet) return FindScopedName(*qualified->sheet, qualified->local);
    if (auto global = FindScopedName(L"", text)) return global;
    const Sheet* active = ActiveSheetObject();
    return active ? FindScopedName(active->WideName(), text) : nullptr;
}

std::shared_ptr<NameRecord> Workbook::FindNameRefersTo(std::wstring_view refersTo) const {
    for (const auto& record : m_names) {
        if (SameText(record->refersTo, refersTo)) return record;
    }
    return nullptr;
}

std::shared_ptr<NameRecord> Workbook::NameOfRange(std::wstring_view sheet, const RangeRef& range) const {
    for (const auto& record : m_names) {
        if (record->target && record->target->range == range && SameText(record->target->sheet, sheet)) return record;
    }
    return nullptr;
}

std::shared_ptr<NameRecord> Workbook::NameSeenFrom(std::wstring_view sheet, const std::optional<std::wstring>& prefix,
                                                  std::wstring_view text) const {
    if (prefix) return FindScopedName(*prefix, text);
    if (auto local = FindScopedName(sheet, text)) return local;
    return FindScopedName(L"", text);
}

std::pair<std::wstring, std::wstring> Workbook::ScopeAndText(std::wstring_view written) const {
    const auto qualified = SplitSheetPrefix(written);
    if (!qualified || !IsValidName(qualified->local)) Raise(kExcelObjectError);
    if (!qualified->sheet) return {std::wstring(), qualified->local};
    const Sheet* owner = nullptr;
    for (const auto& sheet : m_sheets) {
        if (SameText(sheet->WideName(), *qualified->sheet)) owner = sheet.Get();
    }
    if (!owner) Raise(kExcelObjectError);
    return {owner->WideName(), qualified->local};
}

std::shared_ptr<NameRecord> Workbook::NameRange(std::wstring_view text, std::wstring_view sheet,
                                                const RangeRef& range) {
    auto [scope, local] = ScopeAndText(text);
    return Store(std::move(scope), local, RefersToRange(sheet, range), NameRecord::Target{std::wstring(sheet), range},
                 true);
}

// A reference to one rectangle of one of the workbook's worksheets, written
// absolutely ("=Sheet1!$B$2", "=Sheet1!$A$1:$B$5"), gives the Name that
// rectangle as its target. Any other formula is kept as text and refers to
// no cells the stand-in knows.
std::shared_ptr<NameRecord> Workbook::DefineName(std::wstring_view text, std::wstring_view refersTo, bool visible) {
    auto [scope, local] = ScopeAndText(text);
    std::optional<NameRecord::Target> target;
    std::wstring stored(refersTo);
    if (!refersTo.empty() && refersTo[0] == L'=') {
        const auto qualified = SplitSheetPrefix(refersTo.substr(1));
        if (qualified && qualified->sheet && IsAbsoluteRangeReference(qualified->local)) {
            if (Worksheet* sheet = FindWorksheet(*qualified->sheet)) {
                const RangeRef range = *ParseRangeReference(qualified->local);
                target = NameRecord::Target{sheet->WideName(), range};
                stored = RefersToRange(sheet->WideName(), range);
            }
        }
    }
    return Store(std::move(scope), local, std::move(stored), std::move(target), visible);
}

// Names are one without regard to case within their scope: defining one
// replaces the other, and the Name takes the new spelling.
std::shared_ptr<NameRecord> Workbook::Store(std::wstring scope, std::wstring_view text, std::wstring refersTo,
                                            std::optional<NameRecord::Target> target, bool visible) {
    std::shared_ptr<NameRecord> record = FindScopedName(scope, text);
    if (!record) {
        record = std::make_shared<NameRecord>();
        record->scope = std::move(scope);
        m_names.push_back(record);
    }
    record->text = std::wstring(text);
    record->refersTo = std::move(refersTo);
    record->target = std::move(target);
    record->visible = visible;
    SortNames();
    return record;
}

void Workbook::RenameName(NameRecord& record, std::wstring_view text) {
    if (!IsValidName(text)) Raise(kExcelObjectError);
    auto existing = FindScopedName(record.scope, text);
    if (existing && existing.get() != &record) Raise(kExcelObjectError);
    record.text = std::wstring(text);
    SortNames();
}

void Workbook::DeleteName(NameRecord& record) {
    std::erase_if(m_names, [&record](const auto& stored) { return stored.get() == &record; });
    record.deleted = true;
}

ComPtr<excel::Name> Workbook::NameObject(std::shared_ptr<NameRecord> record) {
    return MakeObject<excel::Name>(ComPtr<Workbook>(this), std::move(record));
}

void Workbook::SortNames() {
    std::stable_sort(m_names.begin(), m_names.end(),
                     [](const auto& a, const auto& b) { return NameOrder(a->FullText(), b->FullText()) < 0; });
}

// ---- Sheets -------------------------------------------------------------------

Sheets::Sheets(ComPtr<Workbook> workbook, bool worksheetsOnly)
    : Dispatchable("Sheets", IID_ExcelSheets, kSheetsMembers),
      m_workbook(std::move(workbook)),
      m_worksheetsOnly(worksheetsOnly) {}

// Item by position from 1 or by name; Excel answers "subscript out of range"
// (DISP_E_BADINDEX) for any other.
Variant Sheets::Run(const Member& member, const CallArgs& args) {
    m_workbook->CheckOpen();
    const std::vector<Sheet*> sheets = m_workbook->SheetList(m_worksheetsOnly);
    if (member.id == dispid::sheets::Count) return Variant::I4(static_cast<long>(sheets.size()));
    const CollectionIndex index = IndexAt(args, 0);
    if (index.text) {
        for (Sheet* sheet : sheets) {
            if (SameText(sheet->WideName(), *index.text)) return ObjectValue(sheet->Dispatch());
        }
    } else if (index.position >= 1 && static_cast<size_t>(index.position) <= sheets.size()) {
        return ObjectValue(sheets[static_cast<size_t>(index.position) - 1]->Dispatch());
    }
    Raise(DISP_E_BADINDEX);
}

// ---- Names --------------------------------------------------------------------

Names::Names(ComPtr<Workbook> workbook)
    : Dispatchable("Names", IID_ExcelNames, kNamesMembers), m_workbook(std::move(workbook)) {}

Variant Names::Run(const Member& member, const CallArgs& args) {
    m_workbook->CheckOpen();
    switch (member.id) {
    case dispid::names::Count: return Variant::I4(static_cast<long>(m_workbook->NameCount()));
    case dispid::names::Item:
    case DISPID_VALUE: return Item(args);
    case dispid::names::Add: return Add(args);
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

// Item(Index, IndexLocal, RefersTo): exactly one of the three is given.
// Index is a position from 1 or a Name's text, IndexLocal the text, RefersTo
// the reference. Excel raises when no Name answers.
Variant Names::Item(const CallArgs& args) const {
    if (args.Given(0) + args.Given(1) + args.Given(2) != 1) Raise(kExcelObjectError);
    std::shared_ptr<NameRecord> found;
    if (args.Given(0)) {
        const CollectionIndex index = IndexAt(args, 0);
        if (index.text) {
            found = m_workbook->FindName(*index.text);
        } else if (index.position >= 1) {
            found = m_workbook->NameAt(static_cast<size_t>(index.position) - 1);
        }
    } else if (args.Given(1)) {
        found = m_workbook->FindName(args.TextAt(1));
    } else if (args.Given(2)) {
        found = m_workbook->FindNameRefersTo(args.TextAt(2));
    }
    if (!found) Raise(kExcelObjectError);
    return ObjectValue(m_workbook->NameObject(found));
}

// Add(Name, RefersTo, [Visible], ...): the further arguments (macro kind,
// local and R1C1 forms) are not stood in.
Variant Names::Add(const CallArgs& args) const {
    if (!args.Given(0) || !args.Given(1)) Raise(kExcelObjectError);
    for (size_t i = 3; i < args.Count(); ++i) {
        if (args.Given(i)) Raise(kNotStoodIn);
    }
    const bool visible = args.Given(2) ? args.BoolAt(2) : true;
    auto record = m_workbook->DefineName(args.TextAt(0), args.TextAt(1), visible);
    return ObjectValue(m_workbook->NameObject(record));
}

// ---- Name ---------------------------------------------------------------------

Name::Name(ComPtr<Workbook> workbook, std::shared_ptr<NameRecord> record)
    : Dispatchable("Name", IID_ExcelName, kNameMembers), m_workbook(std::move(workbook)), m_record(std::move(record)) {}

NameRecord& Name::Connected() const {
    m_workbook->CheckOpen();
    if (m_record->deleted) Raise(kExcelObjectDisconnected);
    return *m_record;
}

Variant Name::Run(const Member& member, const CallArgs& args) {
    NameRecord& record = Connected();
    switch (member.id) {
    case dispid::name::Name:
        if (!args.IsPut()) return Variant::String(record.FullText());
        m_workbook->RenameName(record, args.ValueText());
        return {};
    case dispid::name::Visible:
        if (!args.IsPut()) return Variant::Bool(record.visible);
        record.visible = args.ValueBool();
        return {};
    case dispid::name::RefersTo:
    case DISPID_VALUE: return Variant::String(record.refersTo);
    case dispid::name::Delete: m_workbook->DeleteName(record); return {};
    default: throw DispatchRefusal(DISP_E_MEMBERNOTFOUND);
    }
}

}  // namespace vx::excel
