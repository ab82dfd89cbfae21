/*
 * Tests the Excel cell helpers. OffsetCellAddress steps a cell reference one row down or one
 * column right. RepairStartCell forces a usable first letter onto the start cell. ExcelFieldValue
 * maps a field name to the matching text of a reading taken from a device.
 */
#include "comms/device.h"
#include "core/excel_cells.h"
#include "support/recording_notify.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(OffsetCellAddressTest, StepsAlongRowsAndColumns) {
    const struct {
        const char* address;
        bool alongRows;
        const char* next;
    } cases[] = {
        {"B9", true, "B10"},
        {"B2", false, "C2"},
        {"Z5", false, "AA5"},
        {"AZ5", false, "BA5"},
        {"AB5", false, "AC5"},
        {"ZZ5", false, "AAA5"}, // past two letters the column grows a third one
        {"AZZ5", false, "BAA5"},
        {"XFD7", false, "XFE7"}, // beyond the last column; writing there is refused
        {"B", true, "B1"},       // no row number: row 0
        {"B", false, "C0"},
        {"12", false, "A12"},
        {"ABCDEF12", true, "ABCDE1"},         // the row must start within the first five characters
        {"B99999999999", true, "B999999999"}, // row numbers stop growing instead of overflowing
        {"AB12x", true, "AB13"},
        {"", true, "1"},
    };
    // Column letters carry like digits that have no zero, so Z becomes AA and ZZ becomes AAA. Text
    // after the row digits is dropped, and a missing row counts as 0.
    for (const auto& c : cases)
        EXPECT_EQ(OffsetCellAddress(c.address, c.alongRows), c.next) << c.address << " " << c.alongRows;
}

// RepairStartCell replaces the first byte with 'B' unless it is an uppercase letter. So "c5"
// becomes "B5", not "C5", and a lone digit is overwritten to give "B".
TEST(OffsetCellAddressTest, RepairsTheStartCellsFirstByte) {
    const struct {
        const char* cell;
        const char* repaired;
    } cases[] = {{"c5", "B5"},
                 {"B5", "B5"},
                 {"A1", "A1"},
                 {"Z1", "Z1"},
                 {"[1", "B1"},
                 {"@1", "B1"},
                 {"5", "B"},
                 {"\xC4"
                  "3",
                  "B3"},
                 {"AA10", "AA10"}};
    // The repair works in place, so each case is copied into a std::string first.
    for (const auto& c : cases) {
        std::string cell = c.cell;
        RepairStartCell(cell);
        EXPECT_EQ(cell, c.repaired) << c.cell;
    }
    // An empty cell has no first byte to repair, so the call throws instead.
    std::string empty;
    EXPECT_THROW(RepairStartCell(empty), std::invalid_argument);
}

TEST(ExcelFieldValueTest, NamesSelectTheReadingsTexts) {
    Device dev;
    dev.m_name = "Line 3";
    SetReadingField(&dev, DF_NET_WEIGHT, "12.50");
    SetReadingField(&dev, DF_PARTS_NAME, "a part name of thirty-two chars");
    SetReadingField(&dev, DF_SCALE_DATE, "2026-12-09");
    SetReadingField(&dev, DF_TOTAL_PRICE, "99.95");
    // The reading must first be taken from the device; TakeExcelReading then adds the date-time
    // text passed to it, which becomes "Date Time".
    TakeCurrentReading(&dev);
    const ExcelReadingTexts reading = TakeExcelReading(dev, "09.12.2026 05:00:00");

    // "System Date" gives the scale date that was set, and an unset field like Gross Weight gives
    // "" rather than no value. Only names that select no field, such as placeholders, separators,
    // or near misses in case or spacing, give nullopt.
    const struct {
        const char* name;
        std::optional<std::string> value;
    } cases[] = {
        {"Date Time", "09.12.2026 05:00:00"},
        {"Net Weight", "12.50"},
        {"Gross Weight", ""},
        {"Part Name", "a part name of thirty-two chars"},
        {"Scale Date", "2026-12-09"},
        {"System Date", "2026-12-09"},
        {"Total Price", "99.95"},
        {"Scale Name", "Line 3"},
        {" <Blank>", std::nullopt},
        {"-----", std::nullopt},
        {"net weight", std::nullopt}, // names are compared exactly
        {"Net Weight ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExcelFieldValue(c.name, reading), c.value) << c.name;
}
