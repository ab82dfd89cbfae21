/*
 * Exercises the workbook layer through the files it writes. Each test builds a fixture package
 * with MakeWorkbook, edits it through XlsxWorkbook or the object-model wrappers, saves, and reads
 * the result back with DumpWorkbook, PartDigests or PartText to check values, styles, part bytes
 * and cell order. The local helpers CellOrder and Ascending check that a written sheet keeps its
 * cells in row-then-column order. Code turns a thrown SpreadsheetError into its numeric code so
 * that refusals can be compared with the kSpreadsheet constants. Several tests rewrite packages
 * with small Python scripts run through std::system to make damaged, oversized or concurrently
 * changed files.
 */
#include "support/file_conditions.h"
#include "support/xlsx_fixture.h"
#include "xlsx/excel_objects.h"

#include <clocale>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using xlsx::CellRef;
using xlsx::ParseCellRef;
using xlsx::SpreadsheetError;
using xlsx::XlsxWorkbook;

namespace {

// Sheet indexes of the rich workbook: Data, Second, Chart (a chart sheet), Third.
constexpr int kData = 0;
// Index 2 is the chart sheet; the object-model test reaches it as item 3 and gets
// kSpreadsheetNotSupportedError.
constexpr int kChart = 2;
constexpr int kThird = 3;

// The cell addresses of a sheet part in the order in which they stand.
std::vector<std::string> CellOrder(const std::string& xml) {
    std::vector<std::string> out;
    // The pattern accepts both the plain c element and the x:-prefixed one, but only when r is the
    // first attribute. Cells with no r attribute are not listed, so cells numbered by position are
    // left out of the order check. The regex is static and is compiled only once.
    static const std::regex cell("<(?:x:)?c r=\"([A-Z]+[0-9]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Holds when each address comes strictly after the one before it, by row and then by column, so a
// repeated address also fails; an empty or one-element list holds. For example B3, D3, AA3 passes,
// while D3 after AA3 fails because the columns compare as 27 >= 4 in the same row.
bool Ascending(const std::vector<std::string>& cells) {
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const CellRef a = *ParseCellRef(cells[i - 1]), b = *ParseCellRef(cells[i]);
        if (a.row > b.row || (a.row == b.row && a.column >= b.column))
            return false;
    }
    return true;
}

// Runs the action and returns the code of any SpreadsheetError it throws, or 0 when it returns
// normally; exceptions of any other type pass through to the test.
long Code(const std::function<void()>& action) {
    try {
        action();
    } catch (const SpreadsheetError& error) {
        return error.Code();
    }
    return 0;
}

} // namespace

TEST(CellRefTest, ParsesAndFormatsAddressesInsideTheGrid) {
    // Columns count from 1 in base 26 with no zero digit: AA is 26 + 1 = 27, and XFD is 24·676 +
    // 6·26 + 4 = 16384, the last column, with 1048576 the last row. One past either limit, a zero
    // or zero-padded row, four letters, or any stray character gives nullopt; the $ signs and
    // lower case are accepted.
    const struct {
        const char* text;
        std::optional<CellRef> cell;
    } cases[] = {
        {"B2", CellRef{2, 2}},       {"b2", CellRef{2, 2}},
        {"$AA$17", CellRef{27, 17}}, {"XFD1048576", CellRef{16384, 1048576}},
        {"XFE1", std::nullopt},      {"A1048577", std::nullopt},
        {"A0", std::nullopt},        {"A01", std::nullopt},
        {"", std::nullopt},          {"12", std::nullopt},
        {"B", std::nullopt},         {"B2x", std::nullopt},
        {"AAAA1", std::nullopt},     {"B-2", std::nullopt},
        {"B 2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCellRef(c.text), c.cell) << c.text;
    // Formatting runs the other way: 702 is 26·26 + 26, which is ZZ, and 703 rolls over to AAA.
    for (const auto& [cell, text] : {std::pair{CellRef{1, 1}, "A1"},
                                     {CellRef{26, 5}, "Z5"},
                                     {CellRef{27, 5}, "AA5"},
                                     {CellRef{702, 9}, "ZZ9"},
                                     {CellRef{703, 9}, "AAA9"},
                                     {CellRef{16384, 3}, "XFD3"}})
        EXPECT_EQ(xlsx::FormatCellRef(cell), text);
}

class XlsxWorkbookTest : public ::testing::Test {
protected:
    TempDir m_dir;
    // m_path is initialised from m_dir, which works because m_dir is declared first and so is
    // constructed first; swapping the two fields would call File on a TempDir that does not exist
    // yet.
    std::string m_path = m_dir.File("book.xlsx");
};

TEST_F(XlsxWorkbookTest, WritingKeepsEveryOtherSheetCellStyleNameAndPart) {
    MakeWorkbook("rich", m_path);
    // The dump and the per-part digests taken before opening are the baseline that the rest of the
    // test compares against.
    const auto before = DumpWorkbook(m_path);
    const auto partsBefore = PartDigests(m_path);

    auto book = XlsxWorkbook::Open(m_path);
    // Sheet indexes are zero-based here, so the four sheets are 0 to 3.
    ASSERT_EQ(book->SheetCount(), 4);
    EXPECT_EQ(book->SheetName(kChart), "Chart");
    book->SetCellValue(kData, {2, 2}, "12.50");   // a shared string becomes a number
    book->SetCellValue(kData, {4, 2}, "styled");  // an empty styled cell keeps its fill
    book->SetCellValue(kData, {27, 3}, "wide");   // AA3 goes after B3
    book->SetCellValue(kData, {4, 3}, "between"); // D3 goes between B3 and AA3
    book->SetCellValue(kData, {3, 5}, "new row"); // row 5 goes between rows 4 and 7
    book->SetCellValue(kData, {8, 3}, "bold");    // column H is bold
    book->SetCellValue(kThird, {1, 9}, "third");
    // Saved turns false with the first unsaved edit and true again only after Save.
    EXPECT_FALSE(book->Saved());
    book->Save();
    EXPECT_TRUE(book->Saved());

    // Only the seven written cells may differ from the original dump; every other key must match
    // exactly, including the style fields after the tab. D2 keeps its fill 00FFFF00 and H3 reads
    // True, so each written cell keeps the style it had or takes the style of its column.
    auto expected = before;
    // "12.50" is stored as a number and read back as 12.5, so the trailing zero is not kept.
    expected["Data!B2"] = "float:12.5\tFalse|00000000|General";
    expected["Data!D2"] = "str:'styled'\tFalse|00FFFF00|General";
    expected["Data!AA3"] = "str:'wide'\tFalse|00000000|General";
    expected["Data!D3"] = "str:'between'\tFalse|00000000|General";
    expected["Data!C5"] = "str:'new row'\tFalse|00000000|General";
    expected["Data!H3"] = "str:'bold'\tTrue|00000000|General";
    expected["Third!A9"] = "str:'third'\tFalse|00000000|General";
    EXPECT_EQ(DumpWorkbook(m_path), expected);

    // Parts that hold no written cell are stored byte for byte as they were; the shared strings
    // are among them, because text goes in as inline strings.
    auto partsAfter = PartDigests(m_path);
    // Exactly these three parts must change: the Data and Third sheets, and workbook.xml, which
    // gains the full-recalculation flag checked below.
    for (const char* changed : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet3.xml", "xl/workbook.xml"}) {
        EXPECT_NE(partsAfter[changed], partsBefore.at(changed)) << changed;
        // Erasing each changed part after checking it leaves only the parts that must be
        // untouched. The comparison below then also proves that no part was added or removed.
        partsAfter.erase(changed);
    }
    auto unchanged = partsBefore;
    for (const char* changed : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet3.xml", "xl/workbook.xml"})
        unchanged.erase(changed);
    EXPECT_EQ(partsAfter, unchanged);
    // The shared-strings part must still be present even though B2 no longer uses it.
    EXPECT_TRUE(partsAfter.count("xl/sharedStrings.xml"));

    const std::string sheet = PartText(m_path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Ascending(CellOrder(sheet))) << sheet;
    // Text is written as an inline string with xml:space="preserve", and D3 must stand at its
    // sorted place rather than at the end of the row.
    EXPECT_NE(sheet.find("<c r=\"D3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">between</t></is></c>"),
              std::string::npos);
    // The dimension grows with the written cells: AA3 widens it to column AA, while the rows still
    // end at 7, which gives A1:AA7.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:AA7\"/>"), std::string::npos);
    // fullCalcOnLoad asks the reading application to recalculate every formula when it opens the
    // file.
    EXPECT_NE(PartText(m_path, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
}

TEST_F(XlsxWorkbookTest, OverwritingAFormulaDropsTheCalculationChainOnly) {
    MakeWorkbook("rich", m_path);
    {
        // This first edit, to E2, touches no formula, so calcChain.xml must still be present after
        // the save.
        auto book = XlsxWorkbook::Open(m_path);
        book->SetCellValue(kData, {5, 2}, "plain cell");
        book->Save();
    }
    EXPECT_TRUE(PartDigests(m_path).count("xl/calcChain.xml"));

    auto book = XlsxWorkbook::Open(m_path);
    // Overwriting a formula removes the chain part together with its content-type entry and its
    // workbook relationship, which leaves no reference to a missing part.
    book->SetCellValue(kData, {1, 4}, "not a sum"); // A4 held =SUM(A1:A3)
    book->Save();
    const auto parts = PartDigests(m_path);
    EXPECT_FALSE(parts.count("xl/calcChain.xml"));
    EXPECT_EQ(PartText(m_path, "[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(PartText(m_path, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    const auto after = DumpWorkbook(m_path);
    EXPECT_EQ(after.at("Data!A4"), "str:'not a sum'\tFalse|00000000|General");
    // B4 refers to A4 but keeps its formula; the dump reports a formula as text that starts with
    // =.
    EXPECT_EQ(after.at("Data!B4"), "str:'=A4*2'\tFalse|00000000|General");

    // A second save of the same workbook, after the chain is gone, still works.
    book->SetCellValue(kData, {2, 4}, "7");
    // B4 itself holds a formula, yet writing it is allowed, and it reads back as an int. The part
    // that is refused is the first cell of a shared or array formula.
    book->Save();
    EXPECT_EQ(DumpWorkbook(m_path).at("Data!B4"), "int:7\tFalse|00000000|General");
}

TEST_F(XlsxWorkbookTest, ValuesBecomeNumbersOnlyWhenNothingIsLost) {
    MakeWorkbook("rich", m_path);
    // A German locale must not turn the decimal point into a comma anywhere.
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Each value goes to column B of Third at row i + 1, and only the text before the tab in the
    // dump is compared. A value becomes a number only in plain decimal form: surrounding spaces, a
    // sign and the zeros before a decimal point are dropped (-0012.5 becomes -12.5). An integer
    // with leading zeros, a comma, an exponent or any trailing text keeps the value as a string.
    const struct {
        const char* value;
        const char* read;
    } cases[] = {
        {"12.50", "float:12.5"},
        {"  -0012.5 ", "float:-12.5"},
        {"+3", "int:3"},
        {"0", "int:0"},
        {".5", "float:0.5"},
        {"00123", "str:'00123'"},                       // a code keeps its zeros
        {"1234567890123456", "str:'1234567890123456'"}, // more digits than a number keeps
        {"12,5", "str:'12,5'"},
        {"1e5", "str:'1e5'"},
        {"-", "str:'-'"},
        {"12.3 kg", "str:'12.3 kg'"},
        {"  lead", "str:'  lead'"},
        {"a & b < c", "str:'a & b < c'"},
        {"\xC4rger \xB5g", "str:'\xC3\x84rger \xC2\xB5g'"}, // ISO-8859-1 in, UTF-8 in the file
        {"tab\there", "str:'tab\\there'"},
    };
    auto book = XlsxWorkbook::Open(m_path);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        book->SetCellValue(kThird, {2, static_cast<int>(i) + 1}, cases[i].value);
    // Afterwards the dump must have no Third!A1 key, so an empty value removes the cell rather
    // than storing blank text.
    book->SetCellValue(kThird, {1, 1}, ""); // an empty value empties the cell
    book->Save();
    // The old locale is put back before the dump, so the file is read under the locale the test
    // started with.
    std::setlocale(LC_ALL, oldLocale.c_str());

    const auto after = DumpWorkbook(m_path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "Third!B" + std::to_string(i + 1);
        // ASSERT stops the loop at the first missing row, so at() below cannot throw.
        ASSERT_TRUE(after.count(key)) << key;
        EXPECT_EQ(after.at(key).substr(0, after.at(key).find('\t')), cases[i].read) << cases[i].value;
    }
    EXPECT_FALSE(after.count("Third!A1"));
}

TEST_F(XlsxWorkbookTest, ControlBytesAndEscapeLookalikesSurviveInTheFile) {
    MakeWorkbook("rich", m_path);
    auto book = XlsxWorkbook::Open(m_path);
    // The literal is split after \x01 because a hex escape takes every hex digit that follows it:
    // written in one piece, \x01b would be a single character. The explicit length 5 keeps exactly
    // a, 0x01, b, CR and c.
    book->SetCellValue(kThird, {1, 2},
                       std::string("a\x01"
                                   "b\rc",
                                   5));
    book->SetCellValue(kThird, {1, 3}, "_x0041_");
    book->Save();
    const std::string sheet = PartText(m_path, "xl/worksheets/sheet3.xml");
    // Control bytes go into the file as _xHHHH_ escapes with four hex digits, so 0x01 becomes
    // _x0001_ and CR becomes _x000D_.
    EXPECT_NE(sheet.find(">a_x0001_b_x000D_c<"), std::string::npos) << sheet;
    // Text that already has the escape form gets its leading underscore escaped as _x005F_, so a
    // reader gets the literal text back instead of unescaping it.
    EXPECT_NE(sheet.find(">_x005F_x0041_<"), std::string::npos) << sheet;
    // Reading the file back must succeed on the escaped text.
    EXPECT_NO_THROW(DumpWorkbook(m_path));
}

TEST_F(XlsxWorkbookTest, UnusualButValidPackagesAreWrittenInTheirOwnForm) {
    // Prefixed elements, absolute targets, rows and cells numbered by position only.
    MakeWorkbook("handmade", m_path);
    auto book = XlsxWorkbook::Open(m_path);
    ASSERT_EQ(book->SheetCount(), 1);
    EXPECT_EQ(book->SheetName(0), "Hand");
    // Some rows and cells of the handmade sheet have no r attribute, so their address follows from
    // their position; a new cell such as D2 must still be placed after them.
    book->SetCellValue(0, {4, 2}, "x"); // D2, after C2 that had no number
    book->SetCellValue(0, {1, 1}, "5"); // A1, which had no number
    book->SetCellValue(0, {2, 2}, "9"); // B2: a shared formula that is not the group's first cell
    book->Save();
    const std::string sheet = PartText(m_path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Ascending(CellOrder(sheet))) << sheet;
    // The new cell takes the sheet's own x: prefix for c, is and t, rather than the
    // default-namespace form.
    EXPECT_NE(sheet.find("<x:c r=\"D2\" t=\"inlineStr\"><x:is><x:t"), std::string::npos) << sheet;
    // A row that is not written is kept byte for byte, and so is a cell numbered by its position.
    EXPECT_NE(
        sheet.find("<x:row r=\"3\"><x:c r=\"A3\"><x:v>3</x:v></x:c><x:c r=\"B3\"><x:f t=\"shared\" si=\"0\"/>"
                   "<x:v>6</x:v></x:c></x:row>"),
        std::string::npos)
        << sheet;
    // Row 2 is written because B2 and D2 changed, yet the row and its first cell still carry no r;
    // B2, written here, carries its address.
    EXPECT_NE(sheet.find("<x:row><x:c><x:v>2</x:v></x:c><x:c r=\"B2\">"), std::string::npos) << sheet;
    const auto after = DumpWorkbook(m_path);
    EXPECT_EQ(after.at("Hand!A1").substr(0, 5), "int:5");
    EXPECT_EQ(after.at("Hand!B2").substr(0, 5), "int:9");
    // B3 belongs to a shared-formula group whose first cell is untouched, so it still reads as
    // =A3*2 after B2 left the group.
    EXPECT_EQ(after.at("Hand!B3").substr(0, 11), "str:'=A3*2'");
    // C2 had no r and is read at its position, with the value 6.
    EXPECT_EQ(after.at("Hand!C2").substr(0, 5), "int:6");
    EXPECT_EQ(after.at("Hand!D2").substr(0, 7), "str:'x'");

    // Rows stored as 9, 1, 3 and the cells of row 1 as B, A: each row and cell is written once,
    // in order, and what was there stays.
    MakeWorkbook("unordered", m_path);
    book = XlsxWorkbook::Open(m_path);
    // This writes C2, C3, C4 and C1 in that order. With rows stored as 9, 1, 3, rows 2 and 4 are
    // new, and the saved sheet must still hold strictly ascending rows and cells.
    for (int row : {2, 3, 4, 1})
        book->SetCellValue(0, {3, row}, "7.5");
    book->Save();
    const std::string unordered = PartText(m_path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Ascending(CellOrder(unordered))) << unordered;
    const auto read = DumpWorkbook(m_path);
    for (const char* cell : {"Data!C1", "Data!C2", "Data!C3", "Data!C4"})
        EXPECT_EQ(read.at(cell).substr(0, 9), "float:7.5") << cell;
    // What was already there keeps its value after the reordering: A9, the A and B cells of row 1,
    // and D3's formula.
    for (const auto& [cell, value] : {std::pair{"Data!A9", "int:9"},
                                      {"Data!A1", "int:1"},
                                      {"Data!B1", "int:2"},
                                      {"Data!D3", "str:'=C3*2'"}})
        EXPECT_EQ(read.at(cell).substr(0, std::strlen(value)), value) << cell;
}

TEST_F(XlsxWorkbookTest, CellsThatFormulasOrTablesOwnAreRefusedAndTheFileKept) {
    MakeWorkbook("handmade", m_path);
    const std::string bytes = ReadBytes(m_path);
    auto book = XlsxWorkbook::Open(m_path);
    // The first cell of a shared formula, the first cell of an array formula, a cell inside it.
    for (const CellRef cell : {CellRef{2, 1}, CellRef{3, 1}, CellRef{3, 2}}) {
        // The lambda captures cell and book by reference, so Code can run the write and catch the
        // refusal.
        const auto write = [&] { book->SetCellValue(0, cell, "1"); };
        EXPECT_EQ(Code(write), xlsx::kSpreadsheetFailure) << xlsx::FormatCellRef(cell);
    }
    // Refused writes leave no pending change, so Saved is still true, and the following Save
    // leaves the file byte for byte as it was.
    EXPECT_TRUE(book->Saved());
    book->Save();
    EXPECT_EQ(ReadBytes(m_path), bytes);

    // A table's heading names its columns; the cells below it take values.
    MakeWorkbook("rich", m_path);
    book = XlsxWorkbook::Open(m_path);
    // K1 is a table heading on Third; K2, below it, is an ordinary data cell and takes a number.
    const auto heading = [&] { book->SetCellValue(kThird, {11, 1}, "x"); };
    EXPECT_EQ(Code(heading), xlsx::kSpreadsheetFailure);
    book->SetCellValue(kThird, {11, 2}, "3");
    book->Save();
    EXPECT_EQ(DumpWorkbook(m_path).at("Third!K2").substr(0, 5), "int:3");
}

TEST_F(XlsxWorkbookTest, DamagedFilesGiveAClearFailure) {
    MakeWorkbook("rich", m_path);
    const std::string good = ReadBytes(m_path);
    // Each case is written to its own file and must throw kSpreadsheetFailure, either at Open or
    // while its sheets load; the message must name the path of the file.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "is not a valid .xlsx workbook"},
        {"text", "Date,Weight\n1,2\n", "is not a valid .xlsx workbook"},
        {"truncated", good.substr(0, good.size() / 2), "is not a valid .xlsx workbook"},
        {"bit flipped",
         [&] {
             std::string b = good;
             // XOR with 0x55 flips four bits of the byte that stands a third of the way into the
             // file.
             b[b.size() / 3] = static_cast<char>(b[b.size() / 3] ^ 0x55);
             return b;
         }(),
         "is not a valid .xlsx workbook"},
    };
    for (const auto& c : cases) {
        const std::string path = m_dir.File(std::string(c.name) + ".xlsx");
        WriteBytes(path, c.bytes);
        try {
            auto book = XlsxWorkbook::Open(path);
            // Every sheet is loaded as well, because some damage is only found when a sheet is
            // read, not at Open.
            for (int i = 0; i < book->SheetCount(); ++i)
                book->LoadSheet(i);
            ADD_FAILURE() << c.name << " opened";
        } catch (const SpreadsheetError& error) {
            EXPECT_EQ(error.Code(), xlsx::kSpreadsheetFailure) << c.name;
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    // Neither path holds a workbook file; only the wording of the open failure is checked, not the
    // code.
    for (const char* missing : {"missing.xlsx", ""}) {
        try {
            XlsxWorkbook::Open(m_dir.File(missing));
            ADD_FAILURE() << missing;
        } catch (const SpreadsheetError& error) {
            EXPECT_NE(std::string(error.what()).find("Cannot open the workbook"), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(XlsxWorkbookTest, DamagedPartsAreFoundWhenTheSheetIsTaken) {
    MakeWorkbook("handmade", m_path);
    // The script copies every zip entry from src to dst and replaces the entry named part by text,
    // or leaves it out when text is "-".
    const std::string script =
        "import zipfile,sys\n"
        "src,dst,part,text=sys.argv[1:]\n"
        "zin=zipfile.ZipFile(src);zout=zipfile.ZipFile(dst,'w')\n"
        "[zout.writestr(i.filename, text if i.filename==part else zin.read(i.filename))"
        " for i in zin.infolist() if not (text=='-' and i.filename==part)]\n"
        "zout.close()\n";
    const std::string scriptPath = m_dir.File("edit.py");
    WriteBytes(scriptPath, script);
    // The sheet cases cover a missing part, unparsable XML, row 0, an address with the digits
    // first, and a repeated row or cell once an unnumbered one is counted by position (rows 2,
    // then 3, then 3; cells B1, then C1, then C1). They also cover a cell whose row differs from
    // its row element.
    const struct {
        const char* part;
        const char* text;
        // True when Open must succeed: damage to the sheet part is only found at LoadSheet, while
        // damage to workbook.xml, its relationships or the content types stops Open itself.
        bool opens;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", "-", true},
        {"xl/worksheets/sheet1.xml", "<x:worksheet", true},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r='0'/></sheetData></worksheet>", true},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r='1A'/></row></sheetData></worksheet>",
         true},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r='2'/><row/><row r='3'/></sheetData></worksheet>", true},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row><c r='B1'/><c/><c r='C1'/></row></sheetData></worksheet>", true},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r='2'><c r='A3'/></row></sheetData></worksheet>", true},
        {"xl/workbook.xml", "-", false},
        {"xl/workbook.xml", "<workbook/>", false},
        {"xl/workbook.xml",
         "<workbook xmlns:r='r'><sheets><sheet name='A' r:id='rIdA'/><sheet name='B' "
         "r:id='rIdA'/></sheets></workbook>",
         false},
        {"xl/_rels/workbook.xml.rels", "-", false},
        {"[Content_Types].xml", "<nope/>", false},
    };
    for (const auto& c : cases) {
        const std::string path = m_dir.File("damaged.xlsx");
        // The part name is single-quoted for the shell and the text double-quoted, so the single
        // quotes inside the XML pass through.
        const std::string command = "/usr/bin/python3 " + scriptPath + " " + m_path + " " + path + " '" +
                                    c.part + "' \"" + c.text + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Declared outside the try so that LoadSheet can run on it once Open has succeeded.
        std::shared_ptr<XlsxWorkbook> book;
        try {
            book = XlsxWorkbook::Open(path);
        } catch (const SpreadsheetError& error) {
            EXPECT_FALSE(c.opens) << c.part << " " << c.text << ": " << error.what();
            continue;
        }
        EXPECT_TRUE(c.opens) << c.part << " " << c.text;
        try {
            book->LoadSheet(0);
            ADD_FAILURE() << c.part << " " << c.text;
        } catch (const SpreadsheetError& error) {
            EXPECT_EQ(error.Code(), xlsx::kSpreadsheetFailure) << c.text;
            // A sheet failure names the workbook as "of '<path>'".
            EXPECT_NE(std::string(error.what()).find("of '" + path + "'"), std::string::npos) << error.what();
        }
    }
}

TEST_F(XlsxWorkbookTest, WorkbooksBeyondTheSizeBoundAreRefusedBeforeUnpacking) {
    MakeWorkbook("handmade", m_path);
    // "bomb": a part of 101 MB of blanks, packed into a small file. "liar": the sheet's entry in the
    // directory claims 3 GB that the file does not hold; read before the check, it would be found
    // damaged instead.
    const std::string script = "import zipfile,struct,sys\n"
                               "kind,src,dst=sys.argv[1:]\n"
                               "zin=zipfile.ZipFile(src);zout=zipfile.ZipFile(dst,'w',zipfile.ZIP_DEFLATED)\n"
                               "sheet=b'<worksheet><sheetData>'+(b'<row>'+b'<c/>'*16384+b'</row>')*306\n"
                               "sheet+=b'</sheetData></worksheet>'\n"
                               "[zout.writestr(i.filename,sheet if kind=='cells' and 'sheet1' in i.filename\n"
                               "  else zin.read(i.filename)) for i in zin.infolist()]\n"
                               "if kind=='bomb': zout.writestr('xl/media/blank.bin',b' '*101000000)\n"
                               "zout.close()\n"
                               "if kind=='liar':\n"
                               "  data=bytearray(open(dst,'rb').read());name=b'xl/worksheets/sheet1.xml'\n"
                               "  for sig,size,name_at in ((b'PK\\3\\4',22,30),(b'PK\\1\\2',24,46)):\n"
                               "    i=data.find(sig)\n"
                               "    while data[i+name_at:i+name_at+len(name)]!=name: i=data.find(sig,i+1)\n"
                               "    data[i+size:i+size+4]=struct.pack('<I',3000000000)\n"
                               "  open(dst,'wb').write(data)\n";
    // The script has three kinds. bomb adds a part of 101,000,000 blanks that deflates to little.
    // cells replaces sheet1 with 306 rows of 16,384 empty cells. liar sets the uncompressed-size
    // field of sheet1 to 3,000,000,000, both in its local header (size at offset 22, name at 30)
    // and in its central-directory entry (size at 24, name at 46).
    WriteBytes(m_dir.File("grow.py"), script);
    const std::string sparse = m_dir.File("sparse.xlsx");
    std::filesystem::copy_file(m_path, sparse);
    // The copy is grown to 101,000,000 bytes, over the 100 MB bound, and needs no script.
    std::filesystem::resize_file(sparse, 101'000'000);
    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {m_dir.File("bomb.xlsx"), "': it unpacks to 102 MB, more than the 100 MB that Pondra opens."},
        {m_dir.File("liar.xlsx"), "': it unpacks to 3001 MB, more than the 100 MB that Pondra opens."},
        {sparse, "': it is larger than 100 MB, the largest workbook that Pondra opens."},
    };
    for (const auto& c : cases) {
        // The stem of each file (bomb, liar, sparse) also serves as the script's kind argument;
        // sparse is already built.
        const std::string kind = std::filesystem::path(c.file).stem();
        const std::string command =
            "/usr/bin/python3 " + m_dir.File("grow.py") + " " + kind + " " + m_path + " " + c.file;
        if (kind != "sparse") {
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        try {
            XlsxWorkbook::Open(c.file);
            ADD_FAILURE() << kind << " opened";
        } catch (const SpreadsheetError& error) {
            // The whole message is compared, so the way sizes are rounded to MB is part of what is
            // tested.
            EXPECT_EQ(error.what(), "Cannot open the workbook '" + c.file + c.says);
        }
    }

    // "cells": 20 MB of empty cells in a file of 21 KB; the sheet is refused when it is taken.
    const std::string cells = m_dir.File("cells.xlsx");
    ASSERT_EQ(
        std::system(("/usr/bin/python3 " + m_dir.File("grow.py") + " cells " + m_path + " " + cells).c_str()),
        0);
    // 306 × 16,384 = 5,013,504 cells, just over the 5,000,000 limit; at four bytes per <c/> that
    // is about 20 MB of XML. Open still succeeds, because the count is only checked when the sheet
    // is loaded.
    auto book = XlsxWorkbook::Open(cells);
    try {
        book->LoadSheet(0);
        ADD_FAILURE() << "cells taken";
    } catch (const SpreadsheetError& error) {
        EXPECT_EQ(error.what(), "The sheet Hand of '" + cells +
                                    "' has more than 5000000 cells, the most that Pondra takes.");
    }
}

TEST_F(XlsxWorkbookTest, AFailedSaveLeavesTheOldFileAndCanBeRepeated) {
    const std::string folder = m_dir.File("sub");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/book.xlsx";
    MakeWorkbook("rich", path);
    ::chmod(path.c_str(), 0640);
    // The mode 0640 set just before lets the later stat show that the saved file keeps the old
    // permissions.
    auto book = XlsxWorkbook::Open(path);
    book->SetCellValue(kData, {1, 1}, "kept");

    // The folder is gone: nothing can be written, and the workbook stays unsaved in memory.
    std::filesystem::rename(folder, m_dir.File("away"));
    // The save fails while the folder is moved away, and the edit stays pending, so Saved is false
    // and a later Save can write it.
    EXPECT_EQ(Code([&] { book->Save(); }), xlsx::kSpreadsheetFailure);
    EXPECT_FALSE(book->Saved());
    std::filesystem::rename(m_dir.File("away"), folder);

    const std::string link = m_dir.File("link.xlsx");
    std::filesystem::create_symlink(path, link);
    book->Save();
    EXPECT_EQ(DumpWorkbook(path).at("Data!A1").substr(0, 10), "str:'kept'");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits; the saved file must keep 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A full disk: the old file stays whole and the failure says why, until there is room again.
    SmallDisk disk(m_dir.File("disk"));
    const std::string onDisk = (disk.Folder() / "book.xlsx").string();
    MakeWorkbook("rich", onDisk);
    const std::string bytes = ReadBytes(onDisk);
    book = XlsxWorkbook::Open(onDisk);
    std::string noise; // a value that does not pack small, so that the new file is larger
    // The loop updates n by a fixed multiply and add, and takes the bits from 16 up, modulo 26, as
    // a lowercase letter. 30,000 such letters compress poorly, so the new file is larger than the
    // old one.
    for (unsigned n = 1; noise.size() < 30000; n = n * 1103515245u + 12345u)
        noise += static_cast<char>('a' + (n >> 16) % 26);
    book->SetCellValue(kData, {1, 1}, noise);
    disk.Fill(bytes.size());
    try {
        book->Save();
        ADD_FAILURE() << "saved on a full disk";
    } catch (const SpreadsheetError& error) {
        // The message is compared whole: the path, the disk's reason, and the line saying that the
        // old file is unchanged.
        EXPECT_EQ(error.what(), "Cannot save the workbook '" + onDisk + "': " + disk.Reason() +
                                    ".\nThe file on disk is as it was.");
    }
    EXPECT_TRUE(ReadBytes(onDisk) == bytes);
    disk.Free();
    // Once room is freed the folder holds only book.xlsx, so the failed save left no partial file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.Folder()), {}), 1);
    book->Save();
    // Only the first five of the 30,000 letters are compared, which is enough to show that the
    // noise reached A1.
    EXPECT_EQ(DumpWorkbook(onDisk).at("Data!A1").substr(0, 10), "str:'" + noise.substr(0, 5));
}

// A save that was killed before its new file took the old one's place left that file beside it:
// the next open removes it, but not the file of a save still at work, nor any other file.
TEST_F(XlsxWorkbookTest, WhatAKilledSaveLeftIsRemovedAtTheNextOpen) {
    MakeWorkbook("rich", m_path);
    // The child exits at once and is reaped by waitpid, so its pid belongs to a process that no
    // longer runs, and a leftover named after it counts as abandoned.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    // Leftovers are named <path>.new-<pid>-<number>. working uses getppid(), the pid of this
    // test's parent, which is still running, so its file must be kept.
    const std::string left = m_path + ".new-" + std::to_string(gone) + "-0";
    const std::string working = m_path + ".new-" + std::to_string(getppid()) + "-0";
    // The other two do not fit the pattern: one has no pid, and the other ends in x rather than a
    // number.
    const std::string others[] = {working, m_path + ".new-copy",
                                  m_path + ".new-" + std::to_string(gone) + "-x"};
    for (const std::string& file : {left, others[0], others[1], others[2]})
        WriteBytes(file, "PK\x03\x04 cut off");
    // The result of Open is discarded, because the removal happens during the open itself.
    XlsxWorkbook::Open(m_path);
    EXPECT_FALSE(std::filesystem::exists(left));
    for (const std::string& file : others)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

TEST_F(XlsxWorkbookTest, ChangesThatAnotherProgramSavedMeanwhileAreKept) {
    MakeWorkbook("rich", m_path);
    auto book = XlsxWorkbook::Open(m_path);
    book->SetCellValue(kData, {2, 10}, "1.5");
    RunXlsxTool({"set", m_path, "Data", "E10", "typed elsewhere"});
    // RunXlsxTool changed E10 in the file on disk after this handle opened it. The save merges
    // both changes, and the next save keeps them again.
    book->Save();
    book->SetCellValue(kData, {2, 11}, "2.5");
    book->Save();
    const auto after = DumpWorkbook(m_path);
    EXPECT_EQ(after.at("Data!E10").substr(0, 21), "str:'typed elsewhere'");
    EXPECT_EQ(after.at("Data!B10").substr(0, 9), "float:1.5");
    EXPECT_EQ(after.at("Data!B11").substr(0, 9), "float:2.5");

    // A value that the other program wrote into a cell written here is never written over.
    book->SetCellValue(kData, {2, 12}, "3.5");
    RunXlsxTool({"set", m_path, "Data", "B12", "theirs"});
    // B12 was written both here and by the tool, so the save is refused, and the file still holds
    // the tool's value.
    EXPECT_EQ(Code([&] { book->Save(); }), xlsx::kSpreadsheetFailure);
    EXPECT_EQ(DumpWorkbook(m_path).at("Data!B12").substr(0, 12), "str:'theirs'");

    // A sheet that went away in the other program's version: the save fails and says why.
    book->SetCellValue(kThird, {1, 1}, "x");
    RunXlsxTool({"set", m_path, "Data", "E11", "again"});
    const std::string script = "import openpyxl,sys\nwb=openpyxl.load_workbook(sys.argv[1])\n"
                               "del wb['Third']\nwb.save(sys.argv[1])\n";
    WriteBytes(m_dir.File("drop.py"), script);
    // The script deletes the sheet Third with openpyxl and saves in place, so the pending write to
    // Third no longer has a sheet to go to.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + m_dir.File("drop.py") + " " + m_path).c_str()), 0);
    EXPECT_EQ(Code([&] { book->Save(); }), xlsx::kSpreadsheetFailure);
    // The failed save leaves the edits pending.
    EXPECT_FALSE(book->Saved());
}

TEST_F(XlsxWorkbookTest, SheetsOpenThroughTheObjectModel) {
    MakeWorkbook("rich", m_path);
    xlsx::ExcelApplication app;
    // Before CreateDispatch the application holds no object, and GetWorkbooks fails with
    // kSpreadsheetNoObjectError.
    EXPECT_EQ(Code([&] { app.GetWorkbooks(); }), xlsx::kSpreadsheetNoObjectError);
    ASSERT_TRUE(app.CreateDispatch());
    EXPECT_TRUE(app.GetActiveSheet().IsEmpty());
    EXPECT_TRUE(app.GetActiveWorkbook().IsEmpty());
    xlsx::ExcelWorkbook book = app.GetWorkbooks().Open(m_path);
    // The caption ends with the file name of the workbook just opened.
    EXPECT_EQ(app.GetCaption(), "Pondra workbook - book.xlsx");
    xlsx::ExcelSheets sheets = book.GetSheets();
    EXPECT_EQ(sheets.GetCount(), 4);
    EXPECT_FALSE(app.GetActiveSheet().IsEmpty());
    EXPECT_EQ(app.GetActiveWorkbook().Dispatch(), book.Dispatch());
    // Items count from 1, so 0, 5 and -1 fall outside 1..4 and give kSpreadsheetSubscriptError.
    // Item 3 is the chart sheet (kChart = 2 counted from 0), which cannot be taken as a worksheet.
    for (long index : {0L, 5L, -1L})
        EXPECT_EQ(Code([&] { sheets.GetItem(index); }), xlsx::kSpreadsheetSubscriptError) << index;
    EXPECT_EQ(Code([&] { sheets.GetItem(3); }), xlsx::kSpreadsheetNotSupportedError);

    xlsx::ExcelWorksheet third = sheets.GetItem(4);
    // The range from C1 to D2 spans four cells, and SetValue writes x into each of them.
    third.GetRange("C1", "D2").SetValue("x");
    EXPECT_EQ(Code([&] { third.GetRange("B0", "B0"); }), xlsx::kSpreadsheetFailure);
    // An address with row 0 is refused, and so is the whole grid of 16384 × 1048576 cells.
    EXPECT_EQ(Code([&] { third.GetRange("A1", "XFD1048576"); }), xlsx::kSpreadsheetFailure);
    // Marking the workbook saved does not stop Save from writing: the four cells still reach the
    // file.
    book.SetSaved(true);
    book.Save();
    const auto after = DumpWorkbook(m_path);
    for (const char* cell : {"Third!C1", "Third!D1", "Third!C2", "Third!D2"})
        EXPECT_EQ(after.at(cell).substr(0, 7), "str:'x'") << cell;

    // Unsaved changes go with the application.
    third.GetRange("E5", "E5").SetValue("dropped");
    const std::string bytes = ReadBytes(m_path);
    // Releasing the application discards the unsaved E5 value, so the file's bytes stay the same;
    // the released workbook then fails Save with kSpreadsheetNoObjectError.
    app.ReleaseDispatch();
    book.ReleaseDispatch();
    EXPECT_EQ(ReadBytes(m_path), bytes);
    EXPECT_EQ(Code([&] { book.Save(); }), xlsx::kSpreadsheetNoObjectError);
}
