// Parsers whose frames have fixed places or short coded records: TR-150, TS-740, TS-748, TR-500.
#include "comms/parsers/tr150.h"
#include "comms/parsers/tr500.h"
#include "comms/parsers/ts740.h"
#include "comms/parsers/ts748.h"
#include "parser_fixture.h"

namespace {

using LineParserTest = ParserFixture;

TEST_F(LineParserTest, Tr150LayoutsByLengthAndFirstByte) {
    struct Case {
        std::string_view frame;
        const char* net;
        const char* tare;
    } cases[] = {
        {"0001.25\r0000.50\r\n", "1.250", "0.500"},      // 17 bytes
        {"x0y001.25\r0z000.50\r\r\n", "1.250", "0.500"}, // 21 bytes: 0, 2 and 11 skipped
        {"00001.25\r40000.50\r\n", "1.250", "0.500"},    // coded
        {"\x01"
         "0001.25\r0000.50\r\n",
         "1.250", "0.500"},                          // SOH first
        {"1001.250000.50\r\n", "1001.250", "0.500"}, // 16 bytes, plain
        {"0001.250000.50\r\n", "1.250", "0.500"},    // 16 bytes that start with "0": plain too
        {"   OL  0000.50\r\n", "OL", "0.500"},       // the scale's own word
        {"-          0.5\r\n", "-0.000", "0.500"},   // a lone sign inside a reading
        {"1.5\r\n", "1.500", "0.000"},               // a net alone: the tare is sent empty
    };
    for (const auto& c : cases) {
        Parse(ParseTr150Frame, c.frame);
        EXPECT_EQ(Field(DF_NET_WEIGHT), c.net) << c.frame;
        EXPECT_EQ(Field(DF_TARE_WEIGHT), c.tare) << c.frame;
    }
    EXPECT_EQ(TextReady(), 9);
    EXPECT_EQ(FrameErrors(), 0);
}

TEST_F(LineParserTest, Tr150LinesOfAnotherShapeAreNoReading) {
    // A line that begins with NUL takes the SOH layout and reads the bytes after the NUL.
    Parse(ParseTr150Frame, "\0"
                           "0002.00\r0000.20\r\n"sv);
    EXPECT_EQ(Field(DF_NET_WEIGHT), "2.000");
    EXPECT_EQ(Field(DF_TARE_WEIGHT), "0.200");
    // Too long, a CR out of its place, fewer than seven bytes for a weight, blanks only, a NUL or noise
    // inside, a piece of a frame glued to the next: no reading, and no field changes.
    const std::string before = Snapshot();
    for (std::string_view line :
         {"0001.2\r50000.50\r\n"sv, "12345671234567999\r\n"sv, "7\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"sv,
          "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r"sv, "       \r       \r\n"sv, "\xff\xfe\x81\n"sv,
          "0001.2\0\r0000.50\r\n"sv,
          "0001.25\r00\xff"
          "0.50\r\n"sv,
          "0001.0001.25\r0000.50\r\n"sv})
        Parse(ParseTr150Frame, line);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(TextReady(), 1);
}

TEST_F(LineParserTest, Ts740DigitsAmongTheFirstNineBytes) {
    struct Case {
        std::string_view block;
        const char* weight;
    } cases[] = {
        {"\x02"
         "0012345\x03",
         "12.345000"},
        {"\x02"
         "-1.234\x03",
         "1.234000"}, // sign and point are ignored
        {"\x02\x03", "0.000000"},
        {"\x02"
         "1234567890\x03",
         "12345.678000"}, // only offsets 0 to 8
        {"\x02"
         "123\0"
         "456\x03"sv,
         "0.123000"}, // a NUL ends the digits
        {"999999999", "999999.999000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ts740WeightText(c.block.data()), c.weight) << c.block;

    g_FieldFormats[DF_NET_WEIGHT] = {"10000.00", kRoundNearest};
    Parse(ParseTs740Frame, "\x02"
                           "0012345\x03");
    EXPECT_EQ(Field(DF_NET_WEIGHT), "12.35");
    g_WeightConversion = "1";
    g_FieldFormats[DF_NET_WEIGHT] = {"10000.000", kRoundNearest};
    Parse(ParseTs740Frame, "\x02"
                           "0012345\x03");
    EXPECT_EQ(Field(DF_NET_WEIGHT), "12345.000");
    // A block without a digit is no reading, not a weight of 0; nor is one of another shape: a sign
    // or a point (the weight would lose them), a NUL inside, a short or a long block.
    for (std::string_view block : {"\x02 -.  \x03"sv, "\x02\x03"sv, "\x02-01.234\x03"sv,
                                   "\x02"
                                   "0012\0"
                                   "45\x03"sv,
                                   "\x02"
                                   "001234\x03"sv,
                                   "\x02"
                                   "00123456\x03"sv})
        Parse(ParseTs740Frame, block);
    EXPECT_EQ(Field(DF_NET_WEIGHT), "12345.000");
    EXPECT_EQ(TextReady(), 2);
}

TEST_F(LineParserTest, Ts748RecordsByCode) {
    g_FieldFormats[0] = {"10000", kRoundDown};
    Parse(ParseTs748Frame, "S1\r0001.50\r4000.25\rU001250\rT012.345\r\n");
    EXPECT_EQ(Field(DF_STATUS), "S");
    EXPECT_EQ(Field(DF_NET_WEIGHT), "1.500");
    EXPECT_EQ(Field(DF_TARE_WEIGHT), "0.250");
    EXPECT_EQ(Field(DF_UNIT_PRICE), "1250");
    EXPECT_EQ(Field(DF_TOTAL_PRICE), "12.345"); // prices are never rounded or padded

    // A two-character first record is the status even when it begins with "0"; longer first
    // records go by their code; data beyond its length is not read.
    Parse(ParseTs748Frame, "0X\r0000009XYZ\r\n");
    EXPECT_EQ(Field(DF_STATUS), "0");
    EXPECT_EQ(Field(DF_NET_WEIGHT), "9.000");
    Parse(ParseTs748Frame, "0000200\r4000300\r\n");
    EXPECT_EQ(Field(DF_STATUS), "0");
    EXPECT_EQ(Field(DF_NET_WEIGHT), "200.000");
    EXPECT_EQ(Field(DF_TARE_WEIGHT), "300.000");
    Parse(ParseTs748Frame, "T12345678\r");
    EXPECT_EQ(Field(DF_TOTAL_PRICE), "1234567");

    // Unclosed records, an LF alone, an empty line and numbers without digits are no reading:
    // nothing is announced and nothing stored. Nor is a status without weights or prices, which
    // noise gives whenever its third byte is a CR: it would repeat the last weights.
    for (std::string_view line : {"0000111\n"sv, "\n"sv, ""sv,
                                  "\0"
                                  "0000111\r\n"sv,
                                  "Z1\r0      \rU  \r\n"sv, "Y1\rQ999\r\n"sv, "\x9c\x81\r\xff\r\n"sv})
        Parse(ParseTs748Frame, line);
    EXPECT_EQ(Field(DF_NET_WEIGHT), "200.000");
    EXPECT_EQ(Field(DF_STATUS), "0");
    EXPECT_EQ(TextReady(), 4);
}

TEST_F(LineParserTest, Tr500FourShapes) {
    struct Case {
        std::string_view line;
        const char* code;
        const char* net;
        const char* tare;
    } cases[] = {
        {"00012.50\r00000.50\r\n", "", "12.500", "0.500"},
        {"N00012.50\rT00000.50\r\n", "", "12.500", "0.500"},
        {"ABC000123\r00012.50\r00000.50\r\n", "ABC000123", "12.500", "0.500"},
        {"CABC000123\rN00012.50\rT00000.50\r\n", "ABC000123", "12.500", "0.500"},
        {"\r00012.50\r00000.50\r\n", "ABC000123", "12.500", "0.500"},   // one leading CR skipped
        {"\r\r00013.50\r00000.60\r\n", "ABC000123", "13.500", "0.600"}, // two skipped
        {"900012.50\r100000.50\r\n", "ABC000123", "12.500", "0.500"},   // 21: first bytes skipped
        {"00012.50\r        \r\n", "ABC000123", "12.500", "0.000"},     // a blank tare
        {"     -OL\r00000.50\r\n", "ABC000123", "OL", "0.500"},         // the scale's word
    };
    for (const auto& c : cases) {
        Parse(ParseTr500Frame, c.line);
        EXPECT_EQ(Field(DF_ID_CODE), c.code) << c.line;
        EXPECT_EQ(Field(DF_NET_WEIGHT), c.net) << c.line;
        EXPECT_EQ(Field(DF_TARE_WEIGHT), c.tare) << c.line;
    }
}

TEST_F(LineParserTest, Tr500LinesOfAnotherShapeAreNoReading) {
    Parse(ParseTr500Frame, "00012.50\r00000.50\r\n");
    // Lengths of no layout, records longer or shorter than their places, a missing CR, a NUL or
    // noise inside, pieces of frames glued to the next: no field changes.
    const std::string before = Snapshot();
    for (std::string_view line : {"000000012.50\r00000.5000\r\n"sv, "00002.00\r\n"sv, "3\r00000.50\r\n"sv,
                                  "00012.50\r00000.75\n"sv, "00012.50\r\r\n"sv, "00012.50\r1\r2.5\r\n"sv,
                                  "0001\r00012.50\r00000.50\r\n"sv, "0001200012.50\r00000.50\r\n"sv,
                                  "00012.50\r000\xff"
                                  "0.50\r\n"sv,
                                  "00012.50\r00\0"
                                  "000.50\r\n"sv,
                                  "0000012.50\r000.50\r\n"sv, "        \r        \r\n"sv, "\r\n"sv, ""sv})
        Parse(ParseTr500Frame, line);
    Parse(ParseTr500Frame, std::string(20, '7') + "\r00000.50\r\n");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(TextReady(), 1);
    EXPECT_EQ(FrameErrors(), 0);
}

} // namespace
