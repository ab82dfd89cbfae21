/*
 * Opens a workbook file into an Impl that holds its parsed package structure and, loaded on first
 * use, each sheet's cells, and writes changed sheets back in place. Open reads the file under a
 * size limit, refuses a file that cannot be replaced, and records the file's stamp. Cell calls
 * load their sheet through LoadSheet and forward to SheetCells; SetCellValue also records each
 * write in Impl::written. Save compares the stamp with the file on disk. When another program
 * saved meanwhile, the recorded writes are replayed into a freshly opened copy, which is saved and
 * whose Impl is swapped in; otherwise SaveHere writes the dirty sheets.
 */
#include "xlsx/xlsx_workbook.h"

#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "xlsx/sheet_cells.h"
#include "xlsx/workbook_parts.h"
#include "xlsx/zip_package.h"

#include <optional>
#include <vector>

namespace xlsx {

namespace {

platform::MessageText Quoted(const std::string& path) {
    return "'" + platform::MessageText::Path(path) + "'";
}

// Rounds up to whole decimal megabytes: 1,000,001 bytes gives "2 MB", and 0 gives "0 MB".
std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + 999'999) / 1'000'000) + " MB";
}

} // namespace

struct XlsxWorkbook::Impl {
    std::string path;
    std::optional<WorkbookParts> parts;
    std::vector<std::unique_ptr<SheetCells>> sheets; // per sheet, read on first use
    // Cleared by each write; SetSaved can set it either way, and a Save with nothing written sets
    // it.
    bool saved = true;
    bool changed = false;        // cells written since the last save
    bool formulaRemoved = false; // the stored calculation order names a cell that lost its formula
    std::optional<std::vector<std::string>> sharedStrings; // read on first use
    platform::FileStamp stamp; // the version of the file that was read or last written

    // The cells written since the last save, so that they can go into a version of the file that
    // another program saved meanwhile.
    struct Written {
        std::string sheet;
        CellRef cell;
        std::string value;
    };
    std::vector<Written> written;

    // at() throws std::out_of_range for an index outside the sheet list.
    const SheetEntry& Sheet(int index) const { return parts->Sheets().at(static_cast<std::size_t>(index)); }
    void SaveHere();
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
XlsxWorkbook::~XlsxWorkbook() = default;

std::shared_ptr<XlsxWorkbook> XlsxWorkbook::Open(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    const platform::MessageText cannotOpen = "Cannot open the workbook " + Quoted(path) + ": ";
    const std::string limit = Megabytes(kMaxPackageBytes);
    // A save that was ended before its new file took the old one's place left that file beside it.
    platform::RemoveLeftoverSaves(path);
    // A file over the package limit is reported through tooLarge, apart from other read failures.
    platform::FileReadResult file = platform::ReadRegularFile(path, kMaxPackageBytes);
    if (file.tooLarge)
        throw SpreadsheetError(kSpreadsheetFailure, cannotOpen + "it is larger than " + limit +
                                                        ", the largest workbook that Pondra opens.");
    if (!file.Ok())
        throw SpreadsheetError(kSpreadsheetFailure, cannotOpen + file.Reason());
    // Every save puts a new file in this one's place: a file that must not be replaced is refused
    // now, before any reading is written into it, rather than when the readings are saved.
    if (const platform::MessageText why = platform::WhyNotReplaceable(path, true); !why.empty())
        throw SpreadsheetError(kSpreadsheetFailure,
                               "Cannot write to the workbook " + Quoted(path) + ": " + why + ".");
    // The stamp comes from the same read as the bytes, so Save compares the disk with exactly what
    // was parsed.
    impl->stamp = file.stamp;
    try {
        // ReadPackage's parts go straight into WorkbookParts, and errors from either reach the
        // handlers below. PackageTooLarge is handled first so that it keeps its own message. Any
        // other runtime_error, such as a reason from Unusable, is quoted after "is not a valid
        // .xlsx workbook:".
        impl->parts.emplace(ReadPackage(file.bytes));
    } catch (const PackageTooLarge& error) {
        throw SpreadsheetError(kSpreadsheetFailure, cannotOpen + "it unpacks to " + Megabytes(error.Bytes()) +
                                                        ", more than the " + limit + " that Pondra opens.");
    } catch (const std::runtime_error& error) {
        throw SpreadsheetError(kSpreadsheetFailure,
                               Quoted(path) + " is not a valid .xlsx workbook: " + error.what() + ".");
    }
    // One empty slot per sheet; LoadSheet fills a slot the first time that sheet is used.
    impl->sheets.resize(impl->parts->Sheets().size());
    return std::shared_ptr<XlsxWorkbook>(new XlsxWorkbook(std::move(impl)));
}

const std::string& XlsxWorkbook::Path() const {
    return m_impl->path;
}
int XlsxWorkbook::SheetCount() const {
    return static_cast<int>(m_impl->sheets.size());
}
const std::string& XlsxWorkbook::SheetName(int index) const {
    return m_impl->Sheet(index).name;
}
// Exact, case-sensitive match on the stored name; -1 when there is none.
int XlsxWorkbook::FindSheet(const std::string& name) const {
    for (int i = 0; i < SheetCount(); ++i)
        if (SheetName(i) == name)
            return i;
    return -1;
}
int XlsxWorkbook::ActiveSheet() const {
    return m_impl->parts->ActiveSheet();
}
bool XlsxWorkbook::Saved() const {
    return m_impl->saved;
}
void XlsxWorkbook::SetSaved(bool saved) {
    m_impl->saved = saved;
}

void XlsxWorkbook::LoadSheet(int index) {
    const SheetEntry& sheet = m_impl->Sheet(index);
    std::unique_ptr<SheetCells>& cells = m_impl->sheets[static_cast<std::size_t>(index)];
    // An already loaded sheet is not read again, so the edits held in its SheetCells survive.
    if (cells)
        return;
    const platform::MessageText named = "The sheet " + sheet.name + " of " + Quoted(m_impl->path);
    // Chart sheets and other non-worksheets get the not-supported code instead of the general
    // failure.
    if (!sheet.worksheet)
        throw SpreadsheetError(kSpreadsheetNotSupportedError, named + " has no cells.");
    const PackagePart* part = m_impl->parts->Find(sheet.part);
    if (!part)
        throw SpreadsheetError(kSpreadsheetFailure, named + " is missing.");
    try {
        // The reason thrown by SheetCells completes the sentence begun in named.
        cells =
            std::make_unique<SheetCells>(sheet.name, part->data, m_impl->parts->TableHeadings(sheet.part));
    } catch (const std::runtime_error& error) {
        throw SpreadsheetError(kSpreadsheetFailure, named + " " + error.what() + ".");
    }
}

void XlsxWorkbook::SetCellValue(int index, CellRef cell, std::string_view value) {
    // The index is checked here, before LoadSheet, so a bad index gets the subscript error instead
    // of the out_of_range from Impl::Sheet.
    if (index < 0 || index >= SheetCount())
        throw SpreadsheetError(kSpreadsheetSubscriptError, "Subscript out of range");
    if (cell.column < 1 || cell.column > kMaxSheetColumns || cell.row < 1 || cell.row > kMaxSheetRows)
        throw SpreadsheetError(kSpreadsheetFailure, "The cell is outside the sheet.");
    LoadSheet(index);
    // When Write throws, nothing below runs and the write is not recorded.
    if (m_impl->sheets[static_cast<std::size_t>(index)]->Write(cell, value))
        m_impl->formulaRemoved = true;
    m_impl->changed = true;
    m_impl->saved = false;
    // Every write is recorded, repeats included; replaying them in order leaves each cell with its
    // last value.
    m_impl->written.push_back({SheetName(index), cell, std::string(value)});
}

bool XlsxWorkbook::CellHoldsValue(int index, CellRef cell) {
    LoadSheet(index);
    return m_impl->sheets[static_cast<std::size_t>(index)]->HoldsValue(cell);
}

bool XlsxWorkbook::CellHolds(int index, CellRef cell, std::string_view value) {
    LoadSheet(index);
    // The shared string list is read once per workbook and kept for later comparisons.
    if (!m_impl->sharedStrings)
        m_impl->sharedStrings = m_impl->parts->SharedStrings();
    return m_impl->sheets[static_cast<std::size_t>(index)]->Holds(cell, value, &*m_impl->sharedStrings);
}

int XlsxWorkbook::LastFilledCell(int index, CellRef from, bool alongRows) {
    LoadSheet(index);
    return m_impl->sheets[static_cast<std::size_t>(index)]->LastFilled(from, alongRows);
}

void XlsxWorkbook::Save(const Merge& merge) {
    Impl& impl = *m_impl;
    // With nothing written there is nothing to store, and the workbook simply counts as saved.
    if (!impl.changed) {
        impl.saved = true;
        return;
    }
    // When the stamp cannot be read, the merge is skipped and the file is saved over directly.
    if (const auto now = platform::CurrentFileStamp(impl.path); now && *now != impl.stamp) {
        // Another program saved the workbook after it was read: the cells written here go into
        // that version, so that neither side's changes are lost.
        std::shared_ptr<XlsxWorkbook> current = Open(impl.path);
        if (merge) {
            merge(*current);
        } else {
            // Without a merge callback, the recorded writes are replayed. A cell that the other
            // program left empty, or filled with the same value, takes the write. Any other value
            // stops the save before anything is stored.
            for (const Impl::Written& cell : impl.written) {
                const int index = current->FindSheet(cell.sheet);
                if (index < 0)
                    throw SpreadsheetError(kSpreadsheetFailure,
                                           "Cannot save the workbook " + Quoted(impl.path) +
                                               ": another program removed its sheet " + cell.sheet + ".");
                if (current->CellHoldsValue(index, cell.cell) &&
                    !current->CellHolds(index, cell.cell, cell.value))
                    throw SpreadsheetError(kSpreadsheetFailure,
                                           "Cannot save the workbook " + Quoted(impl.path) +
                                               ": another program wrote " + FormatCellRef(cell.cell) +
                                               " of the sheet " + cell.sheet +
                                               " meanwhile.\nThe file on disk is as it was.");
                current->SetCellValue(index, cell.cell, cell.value);
            }
        }
        // current saves its own changes against the stamp it just read. Its Impl then takes this
        // object's place, so this object goes on with the new file, and current leaves scope
        // holding the old state.
        current->Save();
        m_impl.swap(current->m_impl);
        return;
    }
    try {
        impl.SaveHere();
    } catch (const SpreadsheetError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw SpreadsheetError(kSpreadsheetFailure, "Cannot save the workbook " + Quoted(impl.path) + ": " +
                                                        error.what() + ".\nThe file on disk is as it was.");
    }
}

void XlsxWorkbook::Impl::SaveHere() {
    std::vector<std::pair<std::string, std::string>> sheetTexts;
    // Only sheets that were loaded and changed are serialized; every other part is written as it
    // was read.
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i] && sheets[i]->Dirty())
            sheetTexts.emplace_back(parts->Sheets()[i].part, sheets[i]->Serialize());
    parts->Save(std::move(sheetTexts), formulaRemoved, [&](const std::string& package) {
        const platform::ReplaceResult result = platform::ReplaceFileContents(path, package);
        if (!result.Ok())
            throw SpreadsheetError(kSpreadsheetFailure, "Cannot save the workbook " + Quoted(path) + ": " +
                                                            result.Reason() +
                                                            ".\nThe file on disk is as it was.");
    });
    // Everything below runs only after the new file has replaced the old, because a failing store
    // throws out of Save first.
    for (auto& sheet : sheets)
        if (sheet)
            sheet->SetWritten();
    formulaRemoved = false;
    changed = false;
    saved = true;
    written.clear();
    // The stamp of the file just written becomes the base for the next conflict check; when it
    // cannot be read, the old stamp stays.
    if (const auto now = platform::CurrentFileStamp(path))
        stamp = *now;
}

} // namespace xlsx
