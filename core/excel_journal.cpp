/*
 * Writes, reads back and replays the journal text of readings bound for a workbook. Begin creates
 * the file and writes a three-line head; each Append call then adds one reading's escaped cell
 * lines, closed by a "." line. ParseJournal turns such text back into workbook, sheet and complete
 * readings, and FindJournals lists the journal files in a folder. PutReadings replays the parsed
 * readings into a workbook: a first pass writes the readings whose cells are free and collects the
 * taken ones, and a second pass, given a direction, writes each taken reading past the filled
 * cells.
 */
#include "core/excel_journal.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// ParseJournal compares the first line with this text exactly, so a journal whose heading differs
// is not recognised.
const char kHeading[] = "Pondra journal of readings not yet saved in a workbook";
const char kWorkbookLine[] = "Workbook: ";
const char kSheetLine[] = "Sheet: ";
const char kEndOfReading[] = ".";
const char kStem[] = "Pondra"; // as FindJournals looks for by default
const char kExtension[] = ".journal";

} // namespace

// Backslash is escaped too, so a literal backslash followed by t comes back as those two
// characters and not as a tab; the escaped text never holds a raw tab or line break.
std::string EscapeJournalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

std::string UnescapeJournalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is kept as it is; an unknown escape such as backslash-x
        // gives x, and a doubled backslash gives one.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

namespace {
const auto Escape = EscapeJournalText;
const auto Unescape = UnescapeJournalText;
} // namespace

platform::MessageText ExcelJournal::Begin(const std::string& folder, const std::string& workbook,
                                          const std::string& sheet) {
    // A non-empty error text means no journal file was created.
    const std::string error = m_file.Create(folder, kStem);
    if (!error.empty())
        return platform::MessageText::Path(m_file.Path()) + ": " + error;
    std::error_code ignored;
    // On failure std::filesystem::absolute gives an empty path, so the workbook name is written as
    // given.
    const std::string absolute = std::filesystem::absolute(workbook, ignored).string();
    const std::string head = std::string(kHeading) + "\n" + kWorkbookLine +
                             Escape(absolute.empty() ? workbook : absolute) + "\n" + kSheetLine +
                             Escape(sheet) + "\n";
    // A file without its head would never parse as a journal, so it is removed instead of being
    // left behind.
    if (const std::string failed = m_file.Append(head); !failed.empty()) {
        m_file.Remove();
        return platform::MessageText::Path(m_file.Path()) + ": " + failed;
    }
    return {};
}

platform::MessageText ExcelJournal::Append(const std::vector<JournalCell>& cells) {
    std::string record;
    for (const JournalCell& c : cells)
        record += Escape(c.cell) + "\t" + Escape(c.value) + "\n";
    // This line marks the reading complete; a cell line always holds a tab, so it can never equal
    // the mark.
    record += std::string(kEndOfReading) + "\n";
    const std::string error = m_file.Append(record);
    if (error.empty())
        return {};
    return platform::MessageText::Path(m_file.Path()) + ": " + error;
}

std::optional<JournalContents> ParseJournal(std::string_view text) {
    // Only whole lines count: the last one may have been cut off.
    std::vector<std::string_view> lines;
    // Only text ended by a line feed is split off: "a\nb" yields the single line "a".
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.size() < 3 || lines[0] != kHeading || !lines[1].starts_with(kWorkbookLine) ||
        !lines[2].starts_with(kSheetLine))
        return std::nullopt;
    JournalContents contents;
    contents.workbook = Unescape(lines[1].substr(std::string_view(kWorkbookLine).size()));
    contents.sheet = Unescape(lines[2].substr(std::string_view(kSheetLine).size()));
    std::vector<JournalCell> reading;
    // Lines without a tab are skipped, and cells after the last end mark are never pushed, which
    // drops a cut-off reading.
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (lines[i] == kEndOfReading) {
            contents.readings.push_back(std::move(reading));
            reading.clear();
            continue;
        }
        // Escaped texts hold no raw tab, so the first tab is the separator.
        const auto tab = lines[i].find('\t');
        if (tab != std::string_view::npos)
            reading.push_back({Unescape(lines[i].substr(0, tab)), Unescape(lines[i].substr(tab + 1))});
    }
    return contents;
}

std::vector<std::string> FindJournals(const std::string& folder, std::string_view stem) {
    std::vector<std::string> journals;
    std::error_code error;
    // An error opening or advancing the folder ends the listing quietly with what was found so
    // far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // With stem "Pondra", "Pondra-3.journal" matches but "Pondra.journal" does not.
        if (name.starts_with(std::string(stem) + "-") && name.ends_with(kExtension))
            journals.push_back(it->path().string());
    }
    std::sort(journals.begin(), journals.end());
    return journals;
}

namespace {

enum class Place { kFree, kThere, kTaken };

// Cells that are no addresses are ignored, so a reading without any address counts as there. One
// cell with another value makes the whole reading taken; otherwise any empty cell makes it free.
Place PlaceOf(xlsx::XlsxWorkbook& book, int sheet, const std::vector<JournalCell>& reading) {
    bool allThere = true;
    for (const JournalCell& cell : reading) {
        const auto at = xlsx::ParseCellRef(cell.cell);
        if (!at)
            continue;
        if (book.CellHolds(sheet, *at, cell.value))
            continue;
        if (book.CellHoldsValue(sheet, *at))
            return Place::kTaken;
        allThere = false;
    }
    return allThere ? Place::kThere : Place::kFree;
}

// Every cell of the reading written; the cells that are no addresses are left out, as when the
// reading was first written.
void Write(xlsx::XlsxWorkbook& book, int sheet, const std::vector<JournalCell>& reading) {
    for (const JournalCell& cell : reading)
        if (const auto at = xlsx::ParseCellRef(cell.cell))
            book.SetCellValue(sheet, *at, cell.value);
}

} // namespace

ReadingsPut PutReadings(xlsx::XlsxWorkbook& book, int sheet,
                        const std::vector<std::vector<JournalCell>>& readings,
                        std::optional<bool> readingsDown) {
    ReadingsPut put;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        switch (PlaceOf(book, sheet, readings[i])) {
        case Place::kThere:
            break;
        case Place::kTaken:
            put.taken.push_back(i);
            break;
        case Place::kFree:
            Write(book, sheet, readings[i]);
            ++put.written;
            break;
        }
    }
    // Without a direction, taken readings are only reported and not written.
    if (!readingsDown)
        return put;
    const bool down = *readingsDown;
    for (const std::size_t i : put.taken) {
        // One step past the furthest of the last filled cells in the reading's columns (or rows).
        int steps = 0;
        // For example, moving down from B5, if LastFilledCell gives 9, steps is 9 + 1 - 5 = 5 and
        // the cell goes to B10. All cells shift by the largest such steps, so the reading keeps
        // its layout.
        for (const JournalCell& cell : readings[i])
            if (const auto at = xlsx::ParseCellRef(cell.cell))
                steps = std::max(steps,
                                 book.LastFilledCell(sheet, *at, down) + 1 - (down ? at->row : at->column));
        std::vector<JournalCell> moved;
        for (const JournalCell& cell : readings[i])
            if (auto at = xlsx::ParseCellRef(cell.cell)) {
                (down ? at->row : at->column) += steps;
                moved.push_back({xlsx::FormatCellRef(*at), cell.value});
            }
        // Written before the next taken reading is measured, so a later moved reading lands past
        // this one's cells.
        Write(book, sheet, moved);
        put.moved.push_back(std::move(moved));
    }
    return put;
}
