#include "excelhost/excel_session.h"

#include <oleauto.h>

#include <algorithm>
#include <span>
#include <stdexcept>

#include "session/script_words.h"
#include "session/session_link.h"

namespace vx::host {
namespace {

// Excel's WorkbookOpen event; the add-in does not listen to it, Excel raises
// it all the same.
constexpr DISPID kWorkbookOpenEvent = 0x61F;

constexpr ULONGLONG kRotTimeoutMs = 15000;

// Excel's main window class.
constexpr wchar_t kMainWindowClass[] = L"XLMAIN";

std::string FileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FullPathOf(const std::string& path) {
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (!length || length >= sizeof full) throw std::runtime_error("no full path for " + path);
    return std::string(full, length);
}

excel::CellRef CellOrThrow(const std::string& reference) {
    auto cell = excel::ParseCellReference(ToWide(reference));
    if (!cell) throw std::runtime_error("not a cell: " + reference);
    return *cell;
}

excel::RangeRef RangeOrThrow(const std::string& reference) {
    auto range = excel::ParseRangeReference(ToWide(reference));
    if (!range) throw std::runtime_error("not a cell or range: " + reference);
    return *range;
}

long LineStyleOrThrow(const std::string& name) {
    static const std::pair<const char*, long> kStyles[] = {
        {"continuous", xlContinuous}, {"double", xlDouble}, {"dash", -4115}, {"dot", -4118}, {"none", xlLineStyleNone}};
    for (const auto& [style, value] : kStyles) {
        if (name == style) return value;
    }
    throw std::runtime_error("no line style " + name);
}

using Arguments = std::span<const std::string>;

std::uint32_t ColourOrThrow(const std::string& text) {
    size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value > 0xFFFFFF) throw std::runtime_error("not a colour: " + text);
    return static_cast<std::uint32_t>(value);
}

HWND CreateMainWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, kMainWindowClass, L"Microsoft Excel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 800, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

ExcelSession::ExcelSession() : m_application(excel::Application::Create()), m_window(CreateMainWindow()) {
    // The add-in widens Hwnd to a window handle for its message boxes and
    // hands it to the wizard as its owner: it must be a real window.
    m_application->SetHwnd(static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(m_window)));
    m_application->SetWorkbookOpener([this](const std::wstring& fileName) { return Open(ToAnsi(fileName)); });
}

ExcelSession::~ExcelSession() { Shutdown(); }

// The running object table lives in the RPC service, which a new Wine prefix
// starts on first use; until it answers, registration fails with
// RPC_S_SERVER_UNAVAILABLE.
HRESULT ExcelSession::RegisterActive() {
    const ULONGLONG deadline = GetTickCount64() + kRotTimeoutMs;
    for (;;) {
        const HRESULT hr = RegisterActiveObject(static_cast<IUnknown*>(AppDispatch()), session::CLSID_ExcelApplication,
                                                ACTIVEOBJECT_STRONG, &m_rotCookie);
        if (SUCCEEDED(hr) || GetTickCount64() >= deadline) return hr;
        Sleep(100);
    }
}

void ExcelSession::RevokeActive() noexcept {
    if (m_rotCookie) RevokeActiveObject(m_rotCookie, nullptr);
    m_rotCookie = 0;
}

// What the statements of a workbook file build on: the workbook, the
// worksheet that the statements from value to comment apply to (the last
// sheet above them), and the sheet and cell to make active at the end.
struct ExcelSession::BookReader {
    OpenBook& book;
    int line = 0;
    std::string sheet;  // empty before the first sheet and after a chart
    std::string activeSheet;
    std::string activeCell;

    const std::string& SheetName() const {
        if (sheet.empty()) throw std::runtime_error("line " + std::to_string(line) + ": no sheet yet");
        return sheet;
    }
    excel::Worksheet& Sheet() const { return *book.workbook->FindWorksheet(ToWide(SheetName())); }

    // name TEXT REF|=FORMULA, and its hidden form: a REF is of cells of the
    // sheet, a formula stands as it is written.
    void AddName(Arguments a, bool visible) const {
        const std::string& sheetName = SheetName();
        const std::string& target = a[1];
        const std::string refersTo =
            target.starts_with("=") ? target : ToAnsi(excel::RefersToRange(ToWide(sheetName), RangeOrThrow(target)));
        book.workbook->AddName(a[0], refersTo, visible);
    }
};

std::unique_ptr<ExcelSession::OpenBook> ExcelSession::Load(const std::string& path) {
    // The statements of a workbook file, as docs/formats.md lists them; each
    // runs with the words after its keywords.
    using Statement = void (*)(BookReader&, Arguments);
    static const lines::Verb<Statement> kStatements[] = {
        {"sheet", 1, 1,
         [](BookReader& r, Arguments a) {
             r.book.workbook->AddWorksheet(a[0]);
             r.sheet = a[0];
             r.book.selection[r.sheet] = "A1";
         }},
        {"chart", 1, 1,
         [](BookReader& r, Arguments a) {
             r.book.workbook->AddChartSheet(a[0]);
             r.sheet.clear();
         }},
        {"value", 2, 2,
         [](BookReader& r, Arguments a) {
             const std::string& sheet = r.SheetName();
             const excel::CellRef cell = CellOrThrow(a[0]);
             r.book.values[sheet][{cell.row, cell.column}] = a[1];
         }},
        {"name", 2, 2, [](BookReader& r, Arguments a) { r.AddName(a, true); }},
        {"hidden name", 2, 2, [](BookReader& r, Arguments a) { r.AddName(a, false); }},
        {"print area", 1, 1, [](BookReader& r, Arguments a) { r.book.workbook->SetPrintArea(r.Sheet(), a[0]); }},
        {"autofilter", 1, 1, [](BookReader& r, Arguments a) { r.book.workbook->SetAutoFilter(r.Sheet(), a[0]); }},
        {"border", 3, 3,
         [](BookReader& r, Arguments a) {
             excel::Worksheet& sheet = r.Sheet();
             RangeOrThrow(a[0]);
             sheet.FormatBorders(a[0], LineStyleOrThrow(a[1]), ColourOrThrow(a[2]));
         }},
        {"font", 2, 2,
         [](BookReader& r, Arguments a) {
             excel::Worksheet& sheet = r.Sheet();
             RangeOrThrow(a[0]);
             sheet.FormatFont(a[0], ColourOrThrow(a[1]));
         }},
        {"comment", 2, 2,
         [](BookReader& r, Arguments a) {
             excel::Worksheet& sheet = r.Sheet();
             CellOrThrow(a[0]);
             sheet.SetComment(a[0], a[1]);
         }},
        {"active", 1, 2,
         [](BookReader& r, Arguments a) {
             r.activeSheet = a[0];
             if (a.size() == 2) r.activeCell = a[1];
         }},
    };

    const std::vector<session::ScriptLine> script = session::ReadScript(path);
    const std::string name = FileNameOf(path);
    for (const auto& book : m_books) {
        if (excel::SameText(book->workbook->WideName(), ToWide(name))) {
            throw std::runtime_error("a workbook named " + name + " is open already");
        }
    }
    auto book = std::make_unique<OpenBook>();
    book->workbook = m_application->AddWorkbook(name, FullPathOf(path));
    book->window = excel::Window::Create();
    BookReader reader{*book};
    try {
        for (const session::ScriptLine& line : script) {
            reader.line = line.number;
            const auto statement = lines::FindStatement(kStatements, line.words);
            if (!statement) throw std::runtime_error("line " + std::to_string(line.number) + ": " + line.text);
            statement.verb->action(reader, statement.arguments);
        }
        if (book->workbook->SheetList(false).empty()) throw std::runtime_error("a workbook needs a sheet");
        if (!reader.activeSheet.empty()) {
            excel::Sheet* active = nullptr;
            for (excel::Sheet* candidate : book->workbook->SheetList(false)) {
                if (excel::SameText(candidate->WideName(), ToWide(reader.activeSheet))) active = candidate;
            }
            if (!active) throw std::runtime_error("no sheet " + reader.activeSheet);
            book->workbook->SetActiveSheet(active);
            if (!reader.activeCell.empty()) {
                CellOrThrow(reader.activeCell);
                book->selection[active->Name()] = reader.activeCell;
            }
        }
    } catch (const std::exception& error) {
        m_application->CloseWorkbook(book->workbook);
        throw std::runtime_error(path + ": " + error.what());
    }
    return book;
}

ComPtr<excel::Workbook> ExcelSession::Open(const std::string& path) {
    std::unique_ptr<OpenBook> loaded = Load(path);
    OpenBook& book = *loaded;
    m_books.push_back(std::move(loaded));
    if (m_active) m_application->FireWorkbookDeactivate(m_active->workbook);
    m_application->Fire(kWorkbookOpenEvent, {Variant::Dispatch(book.workbook->Dispatch())});
    Activate(book);
    return book.workbook;
}

ExcelSession::OpenBook& ExcelSession::Find(const std::string& name) {
    for (const auto& book : m_books) {
        if (excel::SameText(book->workbook->WideName(), ToWide(name))) return *book;
    }
    throw std::runtime_error("no open workbook " + name);
}

ExcelSession::OpenBook& ExcelSession::Active() {
    if (!m_active) throw std::runtime_error("no workbook is active");
    return *m_active;
}

std::vector<std::string> ExcelSession::OpenWorkbookNames() const {
    std::vector<std::string> names;
    for (const auto& book : m_books) names.push_back(book->workbook->Name());
    return names;
}

IDispatch* ExcelSession::ActiveWindow() { return m_active ? m_active->window->Dispatch() : nullptr; }

// Excel's active cell and selection are those of the active sheet of the
// active workbook; a chart sheet has neither (the application then answers
// Nothing for the active cell by itself).
void ExcelSession::SyncActiveCell(OpenBook& book) {
    auto* sheet = dynamic_cast<excel::Worksheet*>(book.workbook->ActiveSheetObject());
    if (!sheet) {
        m_application->SetSelection(nullptr);
        return;
    }
    const std::string& cell = book.selection[sheet->Name()];
    m_application->SetActiveCell(sheet, cell);
    m_application->SetSelection(sheet->RangeObject(cell));
}

void ExcelSession::Activate(OpenBook& book) {
    m_active = &book;
    m_application->SetActiveWorkbook(book.workbook);
    SyncActiveCell(book);
    m_application->FireWorkbookActivate(book.workbook);
    m_application->FireWindowActivate(book.workbook, book.window);
}

void ExcelSession::ActivateWorkbook(const std::string& name) {
    OpenBook& book = Find(name);
    if (&book == m_active) return;
    if (m_active) m_application->FireWorkbookDeactivate(m_active->workbook);
    Activate(book);
}

void ExcelSession::ActivateSheet(const std::string& name) {
    OpenBook& book = Active();
    excel::Sheet* wanted = nullptr;
    for (excel::Sheet* sheet : book.workbook->SheetList(false)) {
        if (excel::SameText(sheet->WideName(), ToWide(name))) wanted = sheet;
    }
    if (!wanted) throw std::runtime_error("no sheet " + name + " in " + book.workbook->Name());
    excel::Sheet* old = book.workbook->ActiveSheetObject();
    if (old == wanted) return;
    if (old) m_application->FireSheetDeactivate(old->Dispatch());
    book.workbook->SetActiveSheet(wanted);
    SyncActiveCell(book);
    m_application->FireSheetActivate(wanted->Dispatch());
}

void ExcelSession::Select(const std::string& reference) {
    OpenBook& book = Active();
    auto* sheet = dynamic_cast<excel::Worksheet*>(book.workbook->ActiveSheetObject());
    if (!sheet) throw std::runtime_error("the active sheet has no cells");
    CellOrThrow(reference);
    book.selection[sheet->Name()] = reference;
    SyncActiveCell(book);
    m_application->FireSheetSelectionChange(sheet->Dispatch(), sheet->RangeObject(reference));
}

bool ExcelSession::Close(const std::string& name) {
    OpenBook& book = name.empty() ? Active() : Find(name);
    ComPtr<excel::Workbook> workbook = book.workbook;
    bool cancel = false;
    m_application->FireWorkbookBeforeClose(workbook, &cancel);
    if (cancel) return false;
    const bool wasActive = &book == m_active;
    if (wasActive) {
        m_application->FireWorkbookDeactivate(workbook);
        m_active = nullptr;
    }
    m_application->CloseWorkbook(workbook);
    std::erase_if(m_books, [&](const auto& open) { return open.get() == &book; });
    // Excel activates the workbook whose window comes next, the one opened last.
    if (wasActive && !m_books.empty()) Activate(*m_books.back());
    return true;
}

std::vector<WorkbookView> ExcelSession::View() const {
    std::vector<WorkbookView> views;
    for (const auto& book : m_books) {
        WorkbookView view;
        view.name = book->workbook->Name();
        for (const auto& entry : book->workbook->NameList()) view.names[entry.name] = {entry.refersTo, entry.visible};
        for (excel::Sheet* sheetObject : book->workbook->SheetList(true)) {
            auto* sheet = static_cast<excel::Worksheet*>(sheetObject);
            const std::wstring sheetName = sheet->WideName();
            if (view.firstSheet.empty()) view.firstSheet = sheet->Name();
            std::vector<excel::CellRef> cells = sheet->WrittenCells();
            for (size_t i = 0; i < book->workbook->NameCount(); ++i) {
                auto record = book->workbook->NameAt(i);
                if (record && !record->deleted && record->target && record->target->range.IsCell() &&
                    excel::SameText(record->target->sheet, sheetName)) {
                    cells.push_back(record->target->range.first);
                }
            }
            auto values = book->values.find(sheet->Name());
            if (values != book->values.end()) {
                for (const auto& [position, text] : values->second) cells.push_back({position.first, position.second});
            }
            SheetView& cellsView = view.sheets[sheet->Name()];
            for (const excel::CellRef& cell : cells) {
                CellView cellView;
                if (auto record = book->workbook->NameOfRange(sheetName, excel::CellRange(cell))) {
                    cellView.name = ToAnsi(record->FullText());
                }
                const excel::CellState state = sheet->CellAt(cell);
                cellView.borderColor = state.borderColor;
                cellView.borderLineStyle = state.borderLineStyle;
                cellView.top = state.top;
                cellView.left = state.left;
                cellView.bottom = state.bottom;
                cellView.right = state.right;
                cellView.fontColor = state.fontColor;
                if (state.comment) cellView.comment = state.comment->text;
                if (values != book->values.end()) {
                    auto value = values->second.find({cell.row, cell.column});
                    if (value != values->second.end()) cellView.value = value->second;
                }
                cellsView[{cell.row, cell.column}] = std::move(cellView);
            }
        }
        views.push_back(std::move(view));
    }
    return views;
}

void ExcelSession::Shutdown() noexcept {
    RevokeActive();
    if (m_application) {
        m_application->SetWorkbookOpener({});
        m_application->ClearActiveCell();
        m_application->SetSelection(nullptr);
        m_active = nullptr;
        for (const auto& book : m_books) {
            try {
                m_application->CloseWorkbook(book->workbook);
            } catch (...) {
                // Only a workbook the application does not own refuses; it
                // goes with the application below.
            }
        }
        m_books.clear();
        m_application = nullptr;
    }
    if (m_window) DestroyWindow(m_window);
    m_window = nullptr;
}

}  // namespace vx::host
