/*
 * Provides copyable handles for an automation-style spreadsheet model (application, workbooks,
 * workbook, sheets, worksheet, range) on top of XlsxWorkbook. CreateDispatch creates the shared
 * application state, Open adds workbooks to it, and the workbook added last is the one the
 * active-workbook, active-sheet and caption getters use. Sheets, worksheets and ranges share one
 * XlsxWorkbook pointer and keep a sheet name, not an index. Other than CreateDispatch and
 * Dispatch, each method here throws the no-object error on an empty handle.
 */
#include "xlsx/excel_objects.h"

#include <algorithm>
#include <vector>

namespace xlsx {

struct SpreadsheetApplicationState {
    bool visible = false;
    bool userControl = false;
    std::vector<std::shared_ptr<XlsxWorkbook>> workbooks; // the last one is active
};

namespace {

// A range that takes one value is at most this many cells.
constexpr long long kMaxRangeCells = 65536;

// The name is looked up again on each call, so a sheet that has left the workbook raises an error
// naming the workbook's path instead of reaching another sheet by a stale index.
int SheetIndex(const XlsxWorkbook& book, const std::string& name) {
    const int index = book.FindSheet(name);
    if (index < 0)
        throw SpreadsheetError(kSpreadsheetFailure, "The sheet " + name + " is no longer in '" +
                                                        platform::MessageText::Path(book.Path()) + "'.");
    return index;
}

[[noreturn]] void NoObject() {
    throw SpreadsheetError(kSpreadsheetNoObjectError, "Object variable not set");
}

} // namespace

void ExcelRange::SetValue(const std::string& value) {
    if (!m_book)
        NoObject();
    // Cells are written row by row, left to right, and the sheet is looked up for each cell; for
    // A1:B2 the order is A1, B1, A2, B2.
    for (int row = m_first.row; row <= m_last.row; ++row)
        for (int column = m_first.column; column <= m_last.column; ++column)
            m_book->SetCellValue(SheetIndex(*m_book, m_sheet), {column, row}, value);
}

ExcelRange ExcelWorksheet::GetRange(const std::string& cell1, const std::string& cell2) const {
    if (!m_book)
        NoObject();
    const auto first = ParseCellRef(cell1);
    const auto last = ParseCellRef(cell2);
    if (!first || !last)
        throw SpreadsheetError(kSpreadsheetFailure,
                               "\"" + (first ? cell2 : cell1) + "\" is not a cell address of the sheet.");
    m_book->LoadSheet(SheetIndex(*m_book, m_sheet));
    ExcelRange range;
    range.m_book = m_book;
    range.m_sheet = m_sheet;
    // The corners are put in order, so "C5" and "A2" give first A2 and last C5.
    range.m_first = {std::min(first->column, last->column), std::min(first->row, last->row)};
    range.m_last = {std::max(first->column, last->column), std::max(first->row, last->row)};
    // The product is taken in long long so that a very large rectangle cannot overflow int. For
    // example, A1:P4096 is 16 × 4096 = 65536 cells and passes, while one row more throws.
    const long long cells = static_cast<long long>(range.m_last.column - range.m_first.column + 1) *
                            (range.m_last.row - range.m_first.row + 1);
    if (cells > kMaxRangeCells)
        throw SpreadsheetError(kSpreadsheetFailure, "The range " + cell1 + ":" + cell2 + " is too large.");
    return range;
}

bool ExcelWorksheet::HasValue(const std::string& cell) const {
    if (!m_book)
        NoObject();
    const auto at = ParseCellRef(cell);
    return at && m_book->CellHoldsValue(SheetIndex(*m_book, m_sheet), *at);
}

long ExcelWorksheet::LastFilledStep(const std::string& cell, bool alongRows) const {
    if (!m_book)
        NoObject();
    const auto at = ParseCellRef(cell);
    if (!at)
        return -1;
    const int last = m_book->LastFilledCell(SheetIndex(*m_book, m_sheet), *at, alongRows);
    // LastFilledCell returns 0 when no cell is found; otherwise the result is an offset from the
    // start cell. From B3 along rows, a last filled row of 7 gives 4, and a filled B3 alone gives
    // 0.
    return last == 0 ? -1 : last - (alongRows ? at->row : at->column);
}

long ExcelSheets::GetCount() const {
    if (!m_book)
        NoObject();
    return m_book->SheetCount();
}

ExcelWorksheet ExcelSheets::GetItem(long index) const {
    if (!m_book)
        NoObject();
    // With 3 sheets, only 1 to 3 pass, and item 2 reads sheet index 1.
    if (index < 1 || index > m_book->SheetCount())
        throw SpreadsheetError(kSpreadsheetSubscriptError, "Subscript out of range");
    ExcelWorksheet sheet;
    sheet.m_sheet = m_book->SheetName(static_cast<int>(index - 1));
    // A sheet that cannot take cells, or whose part is damaged, is reported here, before any
    // reading is written.
    m_book->LoadSheet(static_cast<int>(index - 1));
    sheet.m_book = m_book;
    return sheet;
}

void ExcelWorkbook::Save(const XlsxWorkbook::Merge& merge) {
    if (!m_book)
        NoObject();
    m_book->Save(merge);
}

void ExcelWorkbook::SetSaved(bool saved) {
    if (!m_book)
        NoObject();
    m_book->SetSaved(saved);
}

ExcelSheets ExcelWorkbook::GetSheets() const {
    if (!m_book)
        NoObject();
    ExcelSheets sheets;
    sheets.m_book = m_book;
    return sheets;
}

const void* ExcelWorkbooks::Dispatch() const {
    // The address of the shared workbook list identifies the application state, and copies of the
    // handle give the same address.
    return m_app ? &m_app->workbooks : nullptr;
}

ExcelWorkbook ExcelWorkbooks::Open(const std::string& path) {
    if (!m_app)
        NoObject();
    ExcelWorkbook book;
    book.m_book = XlsxWorkbook::Open(path);
    // Pushing onto the back makes the opened workbook the active one.
    m_app->workbooks.push_back(book.m_book);
    return book;
}

bool ExcelApplication::CreateDispatch() {
    // Only this handle moves to the new state; other handles keep the state they had.
    m_app = std::make_shared<SpreadsheetApplicationState>();
    return true;
}

ExcelWorksheet ExcelApplication::GetActiveSheet() const {
    if (!m_app)
        NoObject();
    ExcelWorksheet sheet;
    if (!m_app->workbooks.empty()) {
        sheet.m_book = m_app->workbooks.back();
        // The sheet that the active workbook reports as active, held by name.
        sheet.m_sheet = sheet.m_book->SheetName(sheet.m_book->ActiveSheet());
    }
    return sheet;
}

ExcelWorkbook ExcelApplication::GetActiveWorkbook() const {
    if (!m_app)
        NoObject();
    ExcelWorkbook book;
    if (!m_app->workbooks.empty())
        book.m_book = m_app->workbooks.back();
    return book;
}

ExcelWorkbooks ExcelApplication::GetWorkbooks() const {
    if (!m_app)
        NoObject();
    ExcelWorkbooks books;
    books.m_app = m_app;
    return books;
}

void ExcelApplication::SetUserControl(bool userControl) {
    if (!m_app)
        NoObject();
    m_app->userControl = userControl;
}

void ExcelApplication::SetVisible(bool visible) {
    if (!m_app)
        NoObject();
    m_app->visible = visible;
}

std::string ExcelApplication::GetCaption() const {
    if (!m_app)
        NoObject();
    if (m_app->workbooks.empty())
        return "Pondra workbook";
    const std::string& path = m_app->workbooks.back()->Path();
    // If there is no '/', rfind returns npos, and npos + 1 wraps to 0, so the whole path is kept;
    // "/data/q.xlsx" gives "q.xlsx".
    return "Pondra workbook - " + path.substr(path.rfind('/') + 1);
}

} // namespace xlsx
