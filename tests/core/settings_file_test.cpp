/*
 * Tests reading and writing the settings file inside a fresh temporary folder. ReadSettingsFileAt
 * fills the global settings, the device list and a FrameSettings, and reports through a
 * SettingsFileUi; WriteSettingsFileAt saves them back and returns a SettingsSave result. Each test
 * starts from ResetSettingsValues and an empty device list, so the values checked after a read
 * that finds nothing are the start values. RecordingUi keeps the text of every message, and the
 * parts marked as paths, for byte-for-byte checks. Leftovers shows that a save, failed or not,
 * leaves no other file in the folder.
 */
#include "core/settings_file.h"

#include "comms/device.h"
#include "comms/formatter.h"
#include "comms/settings.h"
#include "core/output_line.h"
#include "support/fifo.h"
#include "support/recording_notify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Keeps each kind of message in its own list instead of showing it, and answers every question
// with answer.
class RecordingUi : public SettingsFileUi {
public:
    void ShowSettingsNotice(const platform::MessageText& text) override { notices.push_back(Note(text)); }
    void ShowSettingsError(const platform::MessageText& text) override { errors.push_back(Note(text)); }
    void ShowSettingsProblems(const platform::MessageText& text) override { problems.push_back(Note(text)); }
    // The question is recorded before the answer is returned, so a test sees it even when answer
    // is false and the save stops.
    bool AskSettingsQuestion(const platform::MessageText& text) override {
        questions.push_back(Note(text));
        return answer;
    }
    std::vector<std::string> notices;
    std::vector<std::string> errors;
    std::vector<std::string> problems;
    std::vector<std::string> questions;
    bool answer = false;            // to every question
    std::vector<std::string> paths; // that the messages name as paths, to be shown as file names

private:
    // Flattens a message to its bytes; parts marked as paths are also kept in paths, which shows
    // whether a path was passed as a path part or only as plain text.
    std::string Note(const platform::MessageText& text) {
        for (const platform::MessageText::Part& part : text.Parts())
            if (part.path)
                paths.push_back(part.bytes);
        return text.Bytes();
    }
};

// Reads the whole file in binary mode, so line ends and NUL bytes come back unchanged; a file that
// cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes with no line-end translation; the stream closes at the end of the statement, so
// the file is complete before the next step reads it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Text before the first line feed, or the whole text when there is none, because npos as a length
// takes everything.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

class SettingsFileTest : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX and creates the folder, so each test has a folder of its own;
    // m_path is only a name in it until a test writes the file.
    void SetUp() override {
        ResetSettingsValues();
        DestroyDeviceList();
        std::string pattern = (fs::temp_directory_path() / "pondra-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_path = (m_dir / "Pondra.ini").string();
    }
    // The device list is cleared before the folder goes, so no scale made by one test is seen by
    // the next.
    void TearDown() override {
        DestroyDeviceList();
        fs::remove_all(m_dir);
    }

    void Read() { ReadSettingsFileAt(m_path, &m_frame, &m_ui); }
    void ReadText(const std::string& text) {
        WriteBytes(m_path, text);
        Read();
    }
    // True only for SettingsSave::Saved: NotChosen and every failure count as false.
    bool Write() { return WriteSettingsFileAt(m_path, m_frame, &m_ui) == SettingsSave::Saved; }
    // Everything in the folder but the settings file: a save must leave nothing behind.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename() != "Pondra.ini")
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
    std::string m_path;
    FrameSettings m_frame;
    RecordingUi m_ui;
};

// The values a freshly created file gives: one scale, model TR-70, and the fields 0, 1, 2, 3, 5
// and 6 enabled; only fields marked in g_FieldHasFormat carry a mask.
void ExpectDefaultSettings(const FrameSettings& frame) {
    ASSERT_EQ(g_DeviceCount, 1);
    const Device& dev = *g_DeviceList[0];
    EXPECT_EQ(dev.m_name, "Scale01");
    EXPECT_EQ(dev.m_port, "COM1");
    EXPECT_EQ(dev.m_parity, "Even");
    EXPECT_EQ(dev.m_useEthernet, "0");
    EXPECT_EQ(dev.m_active, 1);
    EXPECT_EQ(dev.m_gettable, 1);
    EXPECT_EQ(g_ModelName, "TR-70");
    EXPECT_EQ(g_RunMode, "Manual");
    EXPECT_EQ(g_CommandInterval, "0");
    EXPECT_EQ(g_OutMode, "Test");
    EXPECT_EQ(g_Delay, "55");
    EXPECT_EQ(frame.m_logFile, "Data.log");
    EXPECT_EQ(frame.m_timerInterval, 0u);
    EXPECT_EQ(g_HotKeyCode, "1601");
    EXPECT_EQ(g_StartUp, "Norm");
    EXPECT_EQ(g_ExcelFile, "0");
    EXPECT_EQ(g_ExcelSheet, 2);
    EXPECT_EQ(g_ExcelCell, "B2");
    EXPECT_EQ(g_ExcelDisplay, "Col");
    EXPECT_EQ(g_ExcelByRows, 0);
    for (int n = 0; n < kFieldCount; ++n) {
        const bool on = n == 0 || n == 1 || n == 2 || n == 3 || n == 5 || n == 6;
        EXPECT_EQ(g_FieldEnabled[n], on ? 1 : 0) << "field " << n;
        EXPECT_EQ(g_FieldFormats[n].mask, g_FieldHasFormat[n] ? "010000.00" : "") << "field " << n;
        EXPECT_EQ(g_FieldFormats[n].rounding, 0) << "field " << n;
    }
    // Macro 1 is 0 (no output), macros 2 to 32 are tab (code 9), and macro 33, the end-of-line
    // macro, is code 10, which expands to a line end.
    EXPECT_EQ(g_Macros[1], "0");
    for (int n = 2; n <= 32; ++n)
        EXPECT_EQ(g_Macros[n], "9") << "macro " << n;
    EXPECT_EQ(g_Macros[33], "10");
}

// A missing file and a file of size 0 both give the notice, a default file on disk that is byte
// for byte the expected one, and the default settings.
TEST_F(SettingsFileTest, MissingOrEmptyFileIsCreatedWithDefaults) {
    // The expected file sits beside this source file in data/default_settings.ini; an empty read
    // means it was not found, and the assert stops the test before any comparison.
    const std::string expected =
        ReadBytes(fs::path(__FILE__).parent_path() / "data" / "default_settings.ini");
    ASSERT_FALSE(expected.empty());
    for (bool emptyFile : {false, true}) {
        SCOPED_TRACE(emptyFile ? "empty file" : "missing file");
        fs::remove(m_path);
        if (emptyFile)
            WriteBytes(m_path, "");
        // Recorder and settings are reset each round, so the messages and values of the first
        // round cannot satisfy the checks of the second.
        m_ui = {};
        ResetSettingsValues();
        Read();
        EXPECT_EQ(m_ui.notices, std::vector<std::string>{kSettingsFileCreatedText});
        EXPECT_TRUE(m_ui.errors.empty());
        EXPECT_EQ(ReadBytes(m_path), expected);
        EXPECT_TRUE(Leftovers().empty());
        ExpectDefaultSettings(m_frame);
    }
}

// A file holding only an empty line is not empty: nothing is read, the start values stay, and each
// missing section is reported with the values used. Without a single macro line the end-of-line
// macro stays a line end, and each number format is the default one.
TEST_F(SettingsFileTest, FileWithOneEmptyLineKeepsStartValues) {
    // Each of the three line-end styles makes one empty line; the file is not rewritten, so its
    // bytes stay as written.
    for (const char* text : {"\r\n", "\n", "\r"}) {
        ResetSettingsValues();
        m_ui = {};
        ReadText(text);
        EXPECT_TRUE(m_ui.notices.empty());
        EXPECT_EQ(ReadBytes(m_path), text);
        ASSERT_EQ(g_DeviceCount, 1);
        EXPECT_EQ(g_DeviceList[0]->m_name, "Scale01");
        // With nothing read, the model stays empty and the sheet 0, unlike the TR-70 and sheet 2
        // that a created file holds.
        EXPECT_EQ(g_ModelName, "");
        EXPECT_EQ(g_ExcelSheet, 0);
        // The start values enable every field, not just the six that a default file enables.
        for (int n = 0; n < kFieldCount; ++n)
            EXPECT_EQ(g_FieldEnabled[n], 1);
        for (int n = 1; n <= 32; ++n)
            EXPECT_EQ(g_Macros[n], "9") << "macro " << n;
        EXPECT_EQ(g_Macros[33], "10");
        EXPECT_EQ(g_FieldFormats[3].mask, "010000.00");
        EXPECT_EQ(g_OutMode, "Test");
        // All missing sections go into one problems message, each on a line of its own with the
        // values used.
        ASSERT_EQ(m_ui.problems.size(), 1u);
        const std::string& report = m_ui.problems[0];
        EXPECT_TRUE(
            report.starts_with("The settings file " + m_path +
                               " lacks settings or holds values that Pondra does not take:\n"
                               "[Commode] is missing, so these values are used: DeviceName \"Scale01\", "
                               "DeviceActive \"1\", "))
            << report;
        for (const char* line :
             {"\n[Scale] is missing, so these values are used: Model \"\", Mode \"\", "
              "CommandInterval \"\".\n",
              "\n[Output] is missing, so these values are used: OutMode \"Test\", ",
              "\n[DataFormat] is missing, so these values are used: WeightConversion \"0\", ",
              ", Macro33 \"10\", Format03 \"010000.00\", Rounding03 \"0\", ", "\n[HotKey] is missing, ",
              "\n[ExcelSetting] is missing, "})
            EXPECT_NE(report.find(line), std::string::npos) << line;
        // What a save writes of it reads back the same.
        FrameSettings first, again;
        // ParseSettingsText and BuildSettingsText work on text alone, without the file or the UI;
        // a second parse and build must reproduce the first build byte for byte.
        ResetSettingsValues();
        ParseSettingsText(text, &first);
        const std::string saved = BuildSettingsText(first);
        ResetSettingsValues();
        ParseSettingsText(saved, &again);
        EXPECT_EQ(BuildSettingsText(again), saved);
    }
}

// Values that a setting does not take, and keys missing from sections that are there, are reported
// with the values used. A file cut off before [DataFormat] keeps its line end and its decimals.
TEST_F(SettingsFileTest, ValuesNotTakenAndMissingKeysAreReportedWithTheValuesUsed) {
    // Two [Commode] sections make two scales, and the second names only itself, so its other keys
    // are reported as missing; the text stops after [Output].
    ReadText("[Commode]\r\nDeviceName=A;\r\nDeviceActive=2;\r\n[Commode]\r\nDeviceName=B;\r\n"
             "[Scale]\r\nModel=TR-7O;\r\nMode=command;\r\nCommandInterval=0;\r\n"
             "[Output]\r\nOutMode=log;\r\nLogFile=Data.log;\r\nDelay=55;\r\nExcelVisibility=0;\r\n");
    // Values in the wrong case are taken in the listed spelling, while an unknown model name is
    // kept exactly as written.
    EXPECT_EQ(g_OutMode, "Log");
    EXPECT_EQ(g_RunMode, "Command");
    EXPECT_EQ(g_ModelName, "TR-7O");
    // Since the file ends after [Output], the end-of-line macro and field 4's mask keep their
    // start values.
    EXPECT_EQ(g_Macros[33], "10");
    EXPECT_EQ(g_FieldFormats[4].mask, "010000.00");
    // A reading keeps its decimals and ends its line.
    g_FieldEnabled.fill(0);
    g_FieldEnabled[DF_NET_WEIGHT] = 1;
    SetReadingField(g_DeviceList[0].get(), DF_NET_WEIGHT,
                    FormatField("106.25", g_FieldFormats[DF_NET_WEIGHT]));
    TakeCurrentReading(g_DeviceList[0].get());
    BuildReadingText(g_DeviceList[0].get());
    // The tab comes from the field's macro, still at its start value 9, and the line end from
    // macro 33, which stayed at 10.
    EXPECT_EQ(g_DeviceList[0]->GetLastText(), "\t106.25\r\n");
    ASSERT_EQ(m_ui.problems.size(), 1u);
    std::vector<std::string> lines;
    // Splits the report at each line feed, with the text after the last one as the final piece, so
    // a report of n lines gives n pieces.
    for (std::size_t at = 0, end; at != std::string::npos; at = end == std::string::npos ? end : end + 1)
        lines.push_back(m_ui.problems[0].substr(at, (end = m_ui.problems[0].find('\n', at)) - at));
    // The heading, then the four values not taken, then the keys missing from each scale, then the
    // three missing sections.
    ASSERT_EQ(lines.size(), 10u) << m_ui.problems[0];
    // The value 2 is not taken and the first scale gets 0; the second scale, which has no
    // DeviceActive line, is reported as missing it.
    EXPECT_EQ(lines[1], "DeviceActive in [Commode] 1 \"2\" is not 0 or 1, so \"0\" is used.");
    EXPECT_EQ(lines[2],
              "Model \"TR-7O\" is not a model that Pondra knows; it is kept, and no transfer starts "
              "until it is changed.");
    EXPECT_EQ(lines[3],
              "Mode \"command\" is not one of Command, Manual, Stream, Excel, so \"Command\" is used.");
    EXPECT_EQ(lines[4], "OutMode \"log\" is not one of Test, Link, Log, Excel, so \"Log\" is used.");
    // DeviceName is not listed for scale 1 because the file gives it.
    EXPECT_EQ(lines[5],
              "Missing in [Commode] 1, so these values are used: DeviceGettable \"1\", CommPort \"COM1\", "
              "BaudRate \"9600\", DataBits \"8\", StopBit \"1\", Parity \"Even\", FlowControl \"None\", "
              "UseEthernet \"0\", EthernetAddress \"\", EthernetPort \"\".");
    EXPECT_TRUE(
        lines[6].starts_with("Missing in [Commode] 2, so these values are used: DeviceActive \"1\", "));
    EXPECT_TRUE(
        lines[7].starts_with("[DataFormat] is missing, so these values are used: WeightConversion \"0\", "
                             "Sign \"1\", Macro1 \"9\", DateTime \"1\", "));
    EXPECT_EQ(lines[8], "[HotKey] is missing, so these values are used: Code \"\", StartUp \"Norm\".");
    EXPECT_TRUE(lines[9].starts_with(
        "[ExcelSetting] is missing, so these values are used: Excel \"\", Sheet \"0\", "));

    // A file as saved has nothing to report; "row" is a way of writing "Row".
    m_ui = {};
    // Values set so that the written file needs no report when read; the lower-case row survives
    // both the save and the read.
    g_ExcelDisplay = "row";
    g_StartUp = "Mini";
    g_ModelName = "TR-70";
    ASSERT_TRUE(Write());
    Read();
    // The streamed text is evaluated only when the check fails, and problems[0] exists then.
    EXPECT_TRUE(m_ui.problems.empty()) << m_ui.problems[0];
    EXPECT_EQ(g_ExcelDisplay, "row");
}

// One file text and the checks on what it leaves; check gets the frame for the values kept there
// rather than in globals.
struct LineCase {
    const char* name;
    std::string text;
    std::function<void(const FrameSettings&)> check;
};

TEST_F(SettingsFileTest, LinesAreReadAsTheFileFormatSays) {
    const std::string longValue(300, 'x');
    // Each text is read into fresh start values. CommandInterval counts minutes: 3 gives 3 × 60
    // 000 = 180 000 ms, and 71583 would give 4 294 980 000 ms, just past the 4 294 967 296 that 32
    // bits hold, so the value is held at kMaxTimerIntervalMs instead.
    const std::vector<LineCase> cases = {
        {"empty value", "EthernetAddress=;\r\n", [](auto&) { EXPECT_EQ(g_DeviceList[0]->m_ipAddress, ""); }},
        {"no closing semicolon", "Model=TR-11\r\n", [](auto&) { EXPECT_EQ(g_ModelName, "TR-11"); }},
        {"blank before the key", " Model=TR-11;\r\n", [](auto&) { EXPECT_EQ(g_ModelName, ""); }},
        {"blank after the key", "Model =TR-11;\r\n", [](auto&) { EXPECT_EQ(g_ModelName, ""); }},
        {"blanks around the value", "Model=  TR 11 \t;\n", [](auto&) { EXPECT_EQ(g_ModelName, "TR 11"); }},
        {"value with =", "Excel=/data/a=b.xlsx;\r\n",
         [](auto&) { EXPECT_EQ(g_ExcelFile, "/data/a=b.xlsx"); }},
        {"semicolons before the value", "Delay=;;70;80\r\n", [](auto&) { EXPECT_EQ(g_Delay, "70"); }},
        {"leading = skipped", "==Model=TR-11;\r\n", [](auto&) { EXPECT_EQ(g_ModelName, "TR-11"); }},
        {"keys are case-sensitive", "model=TR-11;\r\n", [](auto&) { EXPECT_EQ(g_ModelName, ""); }},
        {"flag 2 reads as 0", "DeviceActive=2;\r\nDeviceGettable=1;\r\n",
         [](auto&) {
             EXPECT_EQ(g_DeviceList[0]->m_active, 0);
             EXPECT_EQ(g_DeviceList[0]->m_gettable, 1);
         }},
        {"flag with blank reads as 1", "ExcelVisibility= 1 ;\r\nSign=01;\r\n",
         [](auto&) {
             EXPECT_EQ(g_ExcelVisibility, 1);
             // Sign=01 leaves field 0 off: blanks around a value are cut, but 01 is not read as 1.
             EXPECT_EQ(g_FieldEnabled[0], 0);
         }},
        {"field flags", "DateTime=0;\r\nDF_STATUS=0;\r\nDF_NOT_A_FIELD=0;\r\n",
         [](auto&) {
             // DateTime is the key for DF_DATE_TIME, DF_STATUS=0 turns its field off as well, and
             // an unknown DF_ key changes nothing, so net weight stays on.
             EXPECT_EQ(g_FieldEnabled[DF_DATE_TIME], 0);
             EXPECT_EQ(g_FieldEnabled[DF_STATUS], 0);
             EXPECT_EQ(g_FieldEnabled[DF_NET_WEIGHT], 1);
         }},
        {"rounding", "Rounding03=7;\r\nRounding04=2;\r\nRounding05=-1;\r\nRounding06=1x;\r\n",
         [](auto&) {
             // 7 and -1 are not taken and leave 0, while 1x reads as 1, its leading digits.
             EXPECT_EQ(g_FieldFormats[3].rounding, 0);
             EXPECT_EQ(g_FieldFormats[4].rounding, 2);
             EXPECT_EQ(g_FieldFormats[5].rounding, 0);
             EXPECT_EQ(g_FieldFormats[6].rounding, 1);
         }},
        {"format only for formatted fields", "Format07=0.0;\r\nFormat3=0.00;\r\nFormat33=0.0;\r\n",
         [](auto&) {
             // Format07 is ignored because field 7 has no format, while Format3, without the
             // leading zero, still sets field 3.
             EXPECT_EQ(g_FieldFormats[7].mask, "");
             EXPECT_EQ(g_FieldFormats[3].mask, "0.00");
         }},
        {"numbered keys", "Macro07=65;\r\nMacro0=1;\r\nMacro34=1;\r\nField1=Net Weight;\r\nField33=x;\r\n",
         [](auto&) {
             // Macro0 and Macro34 lie outside 1 to 33 and change nothing; Field1 goes to
             // g_OutputFields[0], because output field keys count from 1.
             EXPECT_EQ(g_Macros[7], "65");
             EXPECT_EQ(g_Macros[0], "0");
             EXPECT_EQ(g_OutputFields[0], "Net Weight");
         }},
        {"sheet: the last line counts", "Sheet=3;\r\nSheet=abc;\r\nSheet=-4x;\r\n",
         [](auto&) { EXPECT_EQ(g_ExcelSheet, -4); }},
        {"Display in lower case", "Display=row;\r\n",
         [](auto&) {
             // The stored text keeps its case, while the by-rows flag reads it as Row.
             EXPECT_EQ(g_ExcelDisplay, "row");
             EXPECT_EQ(g_ExcelByRows, 1);
         }},
        {"timer interval", "CommandInterval=3;\r\n", [](auto& f) { EXPECT_EQ(f.m_timerInterval, 180000u); }},
        // Edited by hand: about 50 days does not wrap around to 12.7 s, and no period is negative.
        {"timer interval beyond the timer", "CommandInterval=71583;\r\n",
         [](auto& f) { EXPECT_EQ(f.m_timerInterval, kMaxTimerIntervalMs); }},
        {"negative timer interval", "CommandInterval=-5;\r\n",
         [](auto& f) { EXPECT_EQ(f.m_timerInterval, 0u); }},
        {"keys before the first section go to the first scale",
         "DeviceName=Left;\r\n[Commode]\r\nCommPort=COM2;\r\n[Commode]\r\nDeviceName=Right;\r\n",
         [](auto&) {
             // A key before any section goes to the first scale, and the first [Commode] continues
             // that scale instead of starting another; the second scale keeps the start port COM1.
             ASSERT_EQ(g_DeviceCount, 2);
             EXPECT_EQ(g_DeviceList[0]->m_name, "Left");
             EXPECT_EQ(g_DeviceList[0]->m_port, "COM2");
             EXPECT_EQ(g_DeviceList[1]->m_index, 1);
             EXPECT_EQ(g_DeviceList[1]->m_name, "Right");
             EXPECT_EQ(g_DeviceList[1]->m_port, "COM1");
         }},
        {"other sections are skipped, keys count anywhere",
         "[Scale]Model=X;\r\n[ExcelSetting]\r\nModel=Y;\r\n", [](auto&) { EXPECT_EQ(g_ModelName, "Y"); }},
        {"a 300-character line is read as two lines", "Model=" + longValue + ";\r\nDelay=7;\r\n",
         [](auto&) {
             // "Model=" is 6 characters, and 249 x's fill the first piece to 255; the other 51 x's
             // and the semicolon make a line with no key.
             EXPECT_EQ(g_ModelName, std::string(249, 'x'));
             EXPECT_EQ(g_Delay, "7");
         }},
        {"the remainder of a long line is a line of its own",
         "Cell=" + std::string(250, 'y') + "Delay=9;\r\n",
         [](auto&) {
             // "Cell=" and 250 y's fill 255 characters, so "Delay=9;" starts a new piece and is
             // read as a line of its own.
             EXPECT_EQ(g_ExcelCell, std::string(250, 'y'));
             EXPECT_EQ(g_Delay, "9");
         }},
        {"macros ending at 31", "Macro30=65;\r\nMacro31=66;\r\n",
         [](auto&) {
             // When the file's macros stop at 31, Macro30's value becomes the end-of-line macro,
             // and macros 30 to 32 keep their start value 9.
             EXPECT_EQ(g_Macros[33], "65");
             EXPECT_EQ(g_Macros[30], "9");
             EXPECT_EQ(g_Macros[31], "9");
             EXPECT_EQ(g_Macros[32], "9");
         }},
        {"macro 32 without 33", "Macro32=66;\r\n",
         [](auto&) {
             // Without Macro33, Macro32's value becomes the end-of-line macro and macro 32 keeps
             // 9.
             EXPECT_EQ(g_Macros[33], "66");
             EXPECT_EQ(g_Macros[32], "9");
         }},
        {"a NUL byte ends the line", "Model=AB\0CD;\r\n\0Delay=5;\r\n"s,
         [](auto&) {
             // The first NUL cuts the Model line after AB; the NUL at the start of the next line
             // leaves it empty, so Delay is never set.
             EXPECT_EQ(g_ModelName, "AB");
             EXPECT_EQ(g_Delay, "");
         }},
    };
    // Every case starts from the start values and an empty frame; no case should give the
    // created-file notice, because the file always exists.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsValues();
        m_frame = {};
        ReadText(c.text);
        EXPECT_TRUE(m_ui.notices.empty());
        c.check(m_frame);
    }
}

// However its lines end, and with a byte-order mark before the first, a saved file reads back the
// same, with nothing to report.
TEST_F(SettingsFileTest, EveryLineEndAndAByteOrderMarkReadTheSame) {
    CreateDevice()->m_name = "First";
    CreateDevice()->m_name = "Second";
    g_ModelName = "TS-440";
    g_RunMode = "Command";
    g_OutMode = "Log";
    g_StartUp = "Norm";
    g_ExcelDisplay = "Col";
    const std::string saved = BuildSettingsText(m_frame); // lines end in LF
    // Replaces each line feed with the given end, giving CRLF and CR-only copies of the same text.
    const auto lineEnds = [&](const char* end) {
        std::string text;
        for (char c : saved)
            text += c == '\n' ? std::string(end) : std::string(1, c);
        return text;
    };
    // CRLF, CR and LF texts, then CRLF and CR after a byte-order mark; each must rebuild exactly
    // saved.
    for (const std::string& text : {lineEnds("\r\n"), lineEnds("\r"), saved,
                                    "\xEF\xBB\xBF" + lineEnds("\r\n"), "\xEF\xBB\xBF" + lineEnds("\r")}) {
        SCOPED_TRACE(text.substr(0, 20));
        ResetSettingsValues();
        m_ui = {};
        ReadText(text);
        EXPECT_TRUE(m_ui.problems.empty()) << m_ui.problems[0];
        ASSERT_EQ(g_DeviceCount, 2);
        EXPECT_EQ(g_DeviceList[0]->m_name, "First");
        EXPECT_EQ(BuildSettingsText(m_frame), saved);
    }
}

// Every value the writer produces reads back the same; deleted scales are left out and the others
// numbered anew; a second save gives the same file.
TEST_F(SettingsFileTest, SavedSettingsReadBackUnchanged) {
    // Three scales with the middle one deleted; after the read back the third is the second, with
    // index 1 and its default name Scale03.
    Device* first = CreateDevice();
    Device* gone = CreateDevice();
    Device* last = CreateDevice();
    first->m_name = "Line 1 scale";
    first->m_active = 0;
    gone->m_name = "Removed";
    gone->m_deleted = 1;
    last->m_useEthernet = "1";
    last->m_ipAddress = "127.0.0.1";
    last->m_tcpPort = "11001";
    last->m_gettable = 0;
    g_ModelName = "KT m25";
    g_RunMode = "Command";
    g_CommandInterval = "2";
    g_OutMode = "Excel";
    // A path with blanks and an equals sign: only the first = on a line separates key and value.
    m_frame.m_logFile = "/var/log/scales/a=b log.log";
    g_Delay = "100";
    g_ExcelVisibility = 1;
    g_WeightConversion = "1";
    g_FieldEnabled.fill(0);
    g_FieldEnabled[DF_SIGN] = 1;
    g_FieldEnabled[DF_SCALE_NAME] = 1;
    // Macro n becomes n × 100 followed by a tab, for example 3300,9 for macro 33, so every macro's
    // value is different.
    for (int n = 1; n <= 33; ++n)
        g_Macros[n] = std::to_string(n * 100) + ",9";
    // Formatted fields get a mask of 0.0 followed by their number and a rounding of n mod 3; other
    // fields get an empty format.
    for (int n = 0; n < kFieldCount; ++n)
        g_FieldFormats[n] =
            g_FieldHasFormat[n] ? FieldFormat{"0.0" + std::to_string(n), n % 3} : FieldFormat{};
    g_HotKeyCode = "1602";
    g_StartUp = "Mini";
    g_ExcelFile = "/home/u/book one.xlsx";
    g_ExcelSheet = -3;
    g_ExcelCell = "AA10";
    g_ExcelDisplay = "row";
    // Output fields 0 to 2 take display names 3 to 5, field 3 the filler " <Blank>" with its
    // leading blank, and the rest dashes.
    for (int n = 0; n < kOutputFieldCount; ++n)
        g_OutputFields[n] = n < 3 ? g_FieldDisplayNames[n + 3] : n == 3 ? " <Blank>" : "-----";

    ASSERT_TRUE(Write());
    EXPECT_TRUE(m_ui.errors.empty());
    EXPECT_TRUE(Leftovers().empty());
    const std::string saved = ReadBytes(m_path);
    EXPECT_EQ(saved.find("Removed"), std::string::npos);
    // Each line feed follows a carriage return, so the file holds CRLF line ends only.
    for (std::size_t i = saved.find('\n'); i != std::string::npos; i = saved.find('\n', i + 1))
        ASSERT_EQ(saved[i - 1], '\r') << "line end at " << i;
    // A blank line separates the field flags from the macros.
    EXPECT_NE(saved.find("Sign=1;\r\n\r\nMacro1="), std::string::npos);
    // Field 17 has rounding 17 mod 3 = 2, and a blank line ends the format block before [HotKey].
    EXPECT_NE(saved.find("Rounding17=2;\r\n\r\n[HotKey]"), std::string::npos);

    // Read into the start values, then save again: a value the reader lost would change the file.
    ResetSettingsValues();
    // A frame of its own, so what is checked comes from the file and not from m_frame.
    FrameSettings readBack;
    ReadSettingsFileAt(m_path, &readBack, &m_ui);
    EXPECT_TRUE(m_ui.notices.empty());
    ASSERT_EQ(g_DeviceCount, 2);
    EXPECT_EQ(g_DeviceList[1]->m_index, 1);
    EXPECT_EQ(g_DeviceList[1]->m_name, "Scale03");
    // CommandInterval 2 is 2 × 60 000 = 120 000 ms.
    EXPECT_EQ(readBack.m_timerInterval, 120000u);
    EXPECT_EQ(g_ExcelByRows, 1);
    ASSERT_EQ(WriteSettingsFileAt(m_path, readBack, &m_ui), SettingsSave::Saved);
    // White space at both ends of a value is not part of it: the filler " <Blank>" reads back
    // without its blank, which the spreadsheet output skips all the same.
    std::string expected = saved;
    // 16 is the length of "Field4= <Blank>;", which comes back without the blank after the equals
    // sign.
    expected.replace(expected.find("Field4= <Blank>;"), 16, "Field4=<Blank>;");
    EXPECT_EQ(ReadBytes(m_path), expected);
}

// A line break in a value would start a line of its own on the next read: it is saved as a blank.
TEST_F(SettingsFileTest, LineBreakInValueCannotInjectKeys) {
    // The name holds a line feed followed by what would be a valid OutMode line.
    CreateDevice()->m_name = "Scale\nOutMode=Link";
    g_OutMode = "Test";
    ASSERT_TRUE(Write());
    ResetSettingsValues();
    Read();
    // The line feed was saved as a blank, so the name reads back on one line and OutMode stays
    // Test.
    EXPECT_EQ(g_DeviceList[0]->m_name, "Scale OutMode=Link");
    EXPECT_EQ(g_OutMode, "Test");
}

// What the dialogs may store: every value the check passes reads back unchanged, every value it
// refuses would not. Paths keep the file system's bytes, UTF-8 or not.
TEST_F(SettingsFileTest, ValuesTheCheckPassesReadBackUnchanged) {
    using P = SettingsValueProblem;
    // Room for each key's value as the check measures it; 249 for Excel is what a 255-character
    // line leaves after "Excel=".
    const std::size_t nameRoom = MaxSettingsValueLength("DeviceName");
    const std::size_t fileRoom = MaxSettingsValueLength("Excel");
    ASSERT_EQ(fileRoom, 249u);
    struct Case {
        std::string name, file;
        P nameProblem, fileProblem;
    };
    // A file of exactly fileRoom bytes passes and one byte more is TooLong, and the name's limit
    // works the same way; a semicolon, blanks, tabs or CR at either end, and a line feed or NUL
    // each give their own problem.
    const Case cases[] = {
        {"W\xE4"
         "ge 1",
         "/home/u/W\xC3\xA4gung \xC5\x81\xC3\xB3"
         "d\xC5\xBA.xlsx",
         P::None, P::None},
        {"a=b", "/data/W\xE4gung.xlsx", P::None, P::None}, // an ISO-8859-1 file name
        {"", "/" + std::string(fileRoom - 1, 'x'), P::None, P::None},
        {std::string(nameRoom, 'n'), "/" + std::string(fileRoom, 'x'), P::None, P::TooLong},
        {std::string(nameRoom + 1, 'n'), "/a;b.xlsx", P::TooLong, P::Semicolon},
        {"Mixer ", " /a.xlsx", P::EdgeBlank, P::EdgeBlank},
        {"\tMixer", "/a.xlsx\r", P::EdgeBlank, P::EdgeBlank},
        {"Line\nbreak", std::string("/a\0b", 4), P::LineBreak, P::LineBreak},
    };
    // Check, then save and read back: a value must come back equal exactly when the check found no
    // problem.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckSettingsValue("DeviceName", c.name), c.nameProblem) << c.name;
        EXPECT_EQ(CheckSettingsValue("Excel", c.file), c.fileProblem) << c.file;
        ResetSettingsValues();
        DestroyDeviceList();
        CreateDevice()->m_name = c.name;
        g_ExcelFile = c.file;
        ASSERT_TRUE(Write());
        ResetSettingsValues();
        Read();
        EXPECT_EQ(g_DeviceList[0]->m_name == c.name, c.nameProblem == P::None) << c.name;
        EXPECT_EQ(g_ExcelFile == c.file, c.fileProblem == P::None) << c.file;
    }
}

// arrange changes the folder or the path so that the save fails; firstLine must be the error's
// first line.
struct SaveFailure {
    const char* name;
    std::function<void(const fs::path& dir, std::string* path)> arrange; // makes the save fail
    const char* firstLine;
    const char* reason = ""; // a part of the error's text that says why
};

TEST_F(SettingsFileTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    const std::string old = "Model=Old;\r\n";
    // The file size limit is saved here so each case can restore it after its save; only the
    // disk-full case lowers it.
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::vector<SaveFailure> failures = {
        {"folder gone",
         [](const fs::path& dir, std::string* path) { *path = (dir / "gone" / "Pondra.ini").string(); },
         "File not found"},
        {"settings path is a folder",
         [](const fs::path&, std::string* path) {
             // The file becomes a folder with an entry inside, and the entry is checked afterwards
             // to show the folder was kept.
             fs::remove(*path);
             fs::create_directories(fs::path(*path) / "keep");
         },
         "Unknown file error"},
        {"disk full",
         [](const fs::path&, std::string*) {
             // A file size limit makes the write fail as a full disk does.
             signal(SIGXFSZ, SIG_IGN);
             // With SIGXFSZ ignored, a write past the limit fails instead of ending the process;
             // 64 bytes is far less than a saved file.
             struct rlimit small {};
             getrlimit(RLIMIT_FSIZE, &small);
             small.rlim_cur = 64;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         "Unknown file error"},
        // A link to a device (a pipe where the tests may not make a device): the device stays.
        {"link to a device",
         [](const fs::path& dir, std::string* path) {
             fs::remove(*path);
             const std::string device = (dir / "device").string();
             // mkfifo runs only when mknod is refused; either way, the path ends up as a link to
             // something that is not a regular file.
             if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                 mkfifo(device.c_str(), 0666);
             fs::create_symlink(device, *path);
         },
         "Unknown file error", ", not a file."},
        {"read-only file",
         [](const fs::path&, std::string* path) { fs::permissions(*path, fs::perms(0444)); },
         "Unknown file error", ": it is read-only (r--r--r--)."},
    };
    CreateDevice();
    for (const SaveFailure& f : failures) {
        SCOPED_TRACE(f.name);
        // Each case starts from the plain path and the old text; arrange may then point m_path
        // elsewhere.
        m_path = (m_dir / "Pondra.ini").string();
        fs::remove_all(m_path);
        WriteBytes(m_path, old);
        f.arrange(m_dir, &m_path);
        // fs::status follows links, so this is the kind of object the path leads to, and a failed
        // save must leave it unchanged.
        const fs::file_type type = fs::status(m_path).type();
        m_ui = {};
        const bool saved = Write();
        // The limit is restored right after the save, before any assert can end the test with the
        // limit still lowered.
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_FALSE(saved);
        ASSERT_EQ(m_ui.errors.size(), 1u);
        EXPECT_EQ(FirstLine(m_ui.errors[0]), f.firstLine);
        // Cases without a reason pass the second check whatever the text, because find of an empty
        // string returns 0.
        EXPECT_NE(m_ui.errors[0].find(m_path), std::string::npos) << m_ui.errors[0];
        EXPECT_NE(m_ui.errors[0].find(f.reason), std::string::npos) << m_ui.errors[0];
        EXPECT_EQ(fs::status(m_path).type(), type);
        // An old file must keep its bytes, and an old folder its entry.
        if (fs::is_regular_file(m_path)) {
            EXPECT_EQ(ReadBytes(m_path), old);
        } else if (fs::is_directory(m_path)) {
            EXPECT_TRUE(fs::is_directory(fs::path(m_path) / "keep"));
        }
        // The plain path is restored and the link case's device is removed, so Leftovers sees
        // nothing from this case.
        m_path = (m_dir / "Pondra.ini").string();
        fs::remove(m_dir / "device");
        EXPECT_TRUE(Leftovers().empty());
    }
}

// A file that cannot be read is left alone and the program runs with the defaults; so it does when
// the default file cannot be created.
TEST_F(SettingsFileTest, UnreadableOrUncreatableFileGivesDefaultsAndAnError) {
    // A folder stands where the file should be: it cannot be read, and it must survive the read.
    fs::create_directories(fs::path(m_path) / "keep");
    Read();
    EXPECT_TRUE(m_ui.notices.empty());
    ASSERT_EQ(m_ui.errors.size(), 1u);
    EXPECT_NE(m_ui.errors[0].find("cannot be read"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(fs::path(m_path) / "keep"));
    ExpectDefaultSettings(m_frame);

    // A named pipe that nothing writes is not waited on, nor even opened (a device would be).
    m_ui = {};
    ResetSettingsValues();
    m_path = (m_dir / "pipe.ini").string();
    {
        // The read must neither open the pipe nor need it freed, and the error must name the
        // pipe's path as a path part.
        NamedPipe pipe(m_path);
        ASSERT_TRUE(pipe.Made());
        Read();
        EXPECT_FALSE(pipe.HadToBeFreed());
        EXPECT_FALSE(pipe.WasOpened());
    }
    ASSERT_EQ(m_ui.errors.size(), 1u);
    EXPECT_NE(m_ui.errors[0].find(" cannot be read (it is not a regular file)."), std::string::npos)
        << m_ui.errors[0];
    EXPECT_EQ(m_ui.paths, std::vector<std::string>{m_path});
    ExpectDefaultSettings(m_frame);

    m_ui = {};
    ResetSettingsValues();
    // Its folder does not exist, so the default file cannot be created: the notice and an error
    // both come, and the error names the file and its folder as paths.
    m_path = (m_dir / "gone" / "Pondra.ini").string();
    Read();
    EXPECT_EQ(m_ui.notices, std::vector<std::string>{kSettingsFileCreatedText});
    ASSERT_EQ(m_ui.errors.size(), 1u);
    EXPECT_NE(m_ui.errors[0].find("could not be created"), std::string::npos);
    EXPECT_EQ(m_ui.paths, (std::vector<std::string>{m_path, (m_dir / "gone").string()}));
    ExpectDefaultSettings(m_frame);

    // A file that would make more scales than the program keeps is not read.
    m_path = (m_dir / "many.ini").string();
    // Each [Commode] line starts a scale: kMaxScales sections are read, and one more makes the
    // file unreadable; the message gives that limit as 3899.
    for (const int sections : {kMaxScales, kMaxScales + 1}) {
        m_ui = {};
        ResetSettingsValues();
        std::string text;
        for (int i = 0; i < sections; ++i)
            text += "[Commode]\r\n";
        WriteBytes(m_path, text + "Model=TR-24;\r\n");
        Read();
        if (sections == kMaxScales) {
            EXPECT_TRUE(m_ui.errors.empty());
            EXPECT_EQ(g_DeviceCount, kMaxScales);
            continue;
        }
        ASSERT_EQ(m_ui.errors.size(), 1u);
        EXPECT_NE(
            m_ui.errors[0].find(" cannot be read (it holds more than 3899 scales, the most that Pondra "
                                "keeps).\nPondra runs with the default settings. The file is left as it is: "
                                "saving the settings asks before it is replaced."),
            std::string::npos)
            << m_ui.errors[0];
        ExpectDefaultSettings(m_frame);
    }
}

// A file that was not read whole (too many scales, too large) is replaced only when the user chooses
// it, in a question that says what is lost, and is kept as "Pondra.ini.bak" first.
TEST_F(SettingsFileTest, AFileNotReadWholeIsReplacedOnlyWhenTheUserChoosesIt) {
    // kMaxScales + 1 named sections, one more than a read takes.
    std::string many;
    for (int i = 0; i <= kMaxScales; ++i)
        many += "[Commode]\r\nDeviceName=S" + std::to_string(i) + ";\r\n";
    // 16 << 20 is 16 MiB of blanks, which makes the file too large to read.
    const std::string large = "Model=TR-24;\r\n" + std::string(16 << 20, ' ') + "\r\n";
    const std::string backup = m_path + ".bak";
    for (const std::string& text : {many, large}) {
        SCOPED_TRACE(text.size());
        fs::remove(backup);
        m_ui = {};
        ReadText(text);
        ASSERT_EQ(m_ui.errors.size(), 1u);
        // The reason the file was not read is kept in the frame and quoted in the question.
        EXPECT_FALSE(m_frame.m_unreadReason.empty());

        m_ui.answer = false;
        // Answering no returns NotChosen, leaves the file as it was and makes no backup.
        EXPECT_EQ(WriteSettingsFileAt(m_path, m_frame, &m_ui), SettingsSave::NotChosen);
        ASSERT_EQ(m_ui.questions.size(), 1u);
        EXPECT_EQ(m_ui.questions[0],
                  "The settings file " + m_path + " could not be read when Pondra started (" +
                      m_frame.m_unreadReason +
                      "), so Pondra runs with the default settings.\nSaving them replaces "
                      "that file: every scale and setting in it is lost. It is first kept as " +
                      backup + ".\n\nReplace the settings file?");
        EXPECT_TRUE(ReadBytes(m_path) == text);
        EXPECT_FALSE(fs::exists(backup));

        // Answering yes keeps the old text in the .bak file and writes a new file that starts with
        // the first [Commode].
        m_ui.answer = true;
        EXPECT_TRUE(Write());
        EXPECT_TRUE(ReadBytes(backup) == text);
        EXPECT_EQ(ReadBytes(m_path).substr(0, 10), "[Commode]\r");
        // The file is Pondra's own now: the next save asks nothing.
        m_ui.questions.clear();
        EXPECT_TRUE(Write());
        EXPECT_TRUE(m_ui.questions.empty());
    }
}

// A link to a file, or to a file still to be made, stays a link; the file keeps its mode.
TEST_F(SettingsFileTest, SaveThroughSymbolicLinkKeepsTheLink) {
    // The link is relative, so it resolves inside the test folder.
    const fs::path target = m_dir / "real.ini";
    WriteBytes(target, "Model=Old;\r\n");
    fs::permissions(target, fs::perms(0600));
    fs::create_symlink("real.ini", m_path);
    CreateDevice();
    g_ModelName = "TR-24";
    ASSERT_TRUE(Write());
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_NE(ReadBytes(target).find("Model=TR-24;\r\n"), std::string::npos);
    // The target keeps mode 0600 through the save.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));

    // With the target gone, the link dangles, and the save creates the target through it.
    fs::remove(target);
    ASSERT_TRUE(Write());
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_NE(ReadBytes(target).find("Model=TR-24;\r\n"), std::string::npos);
}

// g_SettingsFolder is the folder of the running program: the core_tests program must exist there.
TEST(SettingsFileLocation, FileLivesBesideTheProgram) {
    const fs::path path = SettingsFilePath();
    EXPECT_EQ(path.filename(), "Pondra.ini");
    EXPECT_EQ(path.parent_path().string(), g_SettingsFolder);
    EXPECT_TRUE(fs::exists(path.parent_path() / "core_tests"));
}

} // namespace
