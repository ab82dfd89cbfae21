/*
 * Tests RunScaleSession, which chooses the stream, manual or command engine from the first letter
 * of g_RunMode. Also tests the posting helpers, ParseFrame's stop handling and no-reading count,
 * and trace line formatting. The stub engines record in file globals how many engines ran and
 * which one ran last. SetUp rebuilds the device list and settings, then points a fresh device at a
 * RecordingNotify, so each test sees only its own posts. TearDown clears both again so nothing
 * leaks into the next test.
 */
#include "comms/session.h"
#include "support/recording_notify.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

// Reset in SetUp, so each test counts only its own engine runs.
int g_engineRuns = 0;
char g_lastEngine = 0;

void StreamStub(Device*, FrameParser) {
    ++g_engineRuns;
    g_lastEngine = 'S';
}
void ManualStub(Device*, FrameParser) {
    ++g_engineRuns;
    g_lastEngine = 'M';
}
// The command is traced as sent, with a line end, so a test can check that it becomes the device's
// last text.
void CommandStub(Device* dev, FrameParser, const char* command) {
    ++g_engineRuns;
    g_lastEngine = 'C';
    TraceString(command, kTraceSent, true, dev);
}
// Lets a test check that RunScaleSession catches bad_alloc, returns 0 and posts nothing.
void ThrowingEngine(Device*, FrameParser) {
    throw std::bad_alloc();
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyDeviceList();
        ResetSettingsValues();
        dev = CreateDevice();
        dev->m_notifyWindow = &notify;
        g_engineRuns = 0;
        g_lastEngine = 0;
    }
    void TearDown() override {
        DestroyDeviceList();
        ResetSettingsValues();
    }
    RecordingNotify notify;
    Device* dev = nullptr;
};

TEST_F(SessionTest, DispatchesOnTheFirstLetterOfTheRunMode) {
    struct Case {
        const char* mode;
        char engine;
    } cases[] = {{"Stream", 'S'}, {"Manual", 'M'}, {"Command", 'C'}, {"S", 'S'}, {"Cxyz", 'C'}};
    // Only the first letter is checked, so "S" and "Cxyz" dispatch just like "Stream" and
    // "Command".
    for (const auto& c : cases) {
        g_RunMode = c.mode;
        g_lastEngine = 0;
        EXPECT_EQ(RunScaleSession(dev, nullptr, StreamStub, ManualStub, CommandStub, "\x05"), 0u);
        EXPECT_EQ(g_lastEngine, c.engine) << c.mode;
    }
}

TEST_F(SessionTest, UnknownModeOrMissingEngineRunsNothingAndPostsNothing) {
    // "stream" runs nothing, so the letter match is case-sensitive; "Excel" and "Auto" start with
    // no engine letter.
    for (const char* mode : {"Excel", "", "stream", "Auto"}) {
        g_RunMode = mode;
        RunScaleSession(dev, nullptr, StreamStub, ManualStub, CommandStub, "\x05");
    }
    g_RunMode = "Manual";
    // When the mode's engine pointer is null, nothing is called and nothing is posted.
    RunScaleSession(dev, nullptr, StreamStub, nullptr, CommandStub, "\x05");
    g_RunMode = "Command";
    RunScaleSession(dev, nullptr, StreamStub, ManualStub, nullptr, nullptr);
    EXPECT_EQ(g_engineRuns, 0);
    EXPECT_TRUE(notify.Messages().empty());
}

TEST_F(SessionTest, SessionStartClearsReadings) {
    SetReadingField(dev, DF_NET_WEIGHT, "1.00");
    g_RunMode = "Excel";
    // Readings are cleared when the session starts, even when the mode runs no engine at all.
    RunScaleSession(dev, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(dev->ReadingField(DF_NET_WEIGHT), "");
}

TEST_F(SessionTest, OutOfMemoryEndsTheSessionQuietly) {
    g_RunMode = "Stream";
    EXPECT_EQ(RunScaleSession(dev, nullptr, ThrowingEngine, nullptr, nullptr, nullptr), 0u);
    EXPECT_TRUE(notify.Messages().empty());
}

TEST_F(SessionTest, PostsCarryTheScaleIndexAndCode) {
    Device* second = CreateDevice();
    second->m_notifyWindow = &notify;
    PostTextReady(second);
    PostSessionStopped(second);
    PostFrameError(dev);
    PostSessionError(dev, kStatusScaleError);
    // The device created here has index 1 and the one from SetUp has index 0. In each message the
    // second value is that index and the third is the code: 9 for stopped, 0 for a frame error, 3
    // for kStatusScaleError.
    std::vector<PostedMessage> expected = {
        {WM_SCALE_TEXT, 1, 0}, {WM_SCALE_STATUS, 1, 9}, {WM_SCALE_STATUS, 0, 0}, {WM_SCALE_STATUS, 0, 3}};
    EXPECT_EQ(notify.Messages(), expected);
}

// The window sets the stop and then takes what is queued before it closes the data log: a reading
// parsed after the stop must not join the queue, and the engine must still see the stop.
TEST_F(SessionTest, AReadingParsedAfterTheStopIsLeftOut) {
    // This parser posts each time it is reached, so the message count shows how many frames got
    // past the stop check.
    const FrameParser parser = [](char*, Device* parsed) { PostTextReady(parsed); };
    char line[] = "12.5\r\n";
    ParseFrame(dev, parser, line);
    dev->StopEvent.Set();
    // After the stop, the second frame adds no queued reading and no post, and ParseFrame leaves
    // StopEvent set for the engine to see.
    ParseFrame(dev, parser, line);
    EXPECT_EQ(dev->QueuedReadings(), 1u);
    EXPECT_EQ(notify.Messages(), (std::vector<PostedMessage>{{WM_SCALE_TEXT, 0, 0}}));
    EXPECT_TRUE(dev->StopEvent.IsSet());
}

// A frame the parser finds no reading in is counted for its scale, and the window hears of it by one
// message until it has looked at the count; a session starts the count again.
TEST_F(SessionTest, FramesWithoutReadingAreCountedAndToldOneMessageAtATime) {
    const FrameParser dropping = [](char*, Device*) {};
    const FrameParser announcing = [](char*, Device* parsed) { PostTextReady(parsed); };
    char line[] = "noise\r\n";
    // ParseFrame returns false when the parser posts no text for the frame.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ParseFrame(dev, dropping, line));
    EXPECT_TRUE(ParseFrame(dev, announcing, line));
    EXPECT_EQ(dev->FramesWithoutReading(), 3u);
    // Three dropped frames give a single WM_SCALE_NO_READING, because the window has not yet taken
    // the note.
    const std::vector<PostedMessage> first{{WM_SCALE_NO_READING, 0, 0}, {WM_SCALE_TEXT, 0, 0}};
    EXPECT_EQ(notify.Messages(), first);
    // Taking the note reports the count and whether a frame was parsed, and re-arms the message,
    // so the next drop posts again.
    const Device::NoReadingNote note = dev->TakeFramesWithoutReadingNote();
    EXPECT_EQ(note.count, 3u);
    EXPECT_TRUE(note.parsedFrame);
    ParseFrame(dev, dropping, line);
    EXPECT_EQ(notify.Messages().size(), 3u);
    EXPECT_EQ(notify.Messages().back(), (PostedMessage{WM_SCALE_NO_READING, 0, 0}));

    g_RunMode = "Manual";
    // Starting a session resets the count to zero.
    RunScaleSession(dev, nullptr, nullptr, ManualStub, nullptr, nullptr);
    EXPECT_EQ(dev->FramesWithoutReading(), 0u);

    // The worker counts while the window reads and answers (a data race shows under TSan).
    dev->TakeFramesWithoutReadingNote();
    // The worker counts while this thread takes notes. Taking a note does not reset the count, so
    // the loop ends once a note shows all 20000.
    constexpr unsigned kFrames = 20000;
    std::thread worker([&] {
        for (unsigned i = 0; i < kFrames; ++i)
            dev->CountFrameWithoutReading();
    });
    for (unsigned seen = 0; seen < kFrames;)
        seen = std::max(seen, dev->TakeFramesWithoutReadingNote().count);
    worker.join();
    EXPECT_EQ(dev->FramesWithoutReading(), kFrames);
    // Counting directly through CountFrameWithoutReading never passes through ParseFrame, so
    // parsedFrame stays false.
    EXPECT_FALSE(dev->TakeFramesWithoutReadingNote().parsedFrame) << "bytes of over-long lines only";
}

TEST_F(SessionTest, CommandTraceBecomesTheLastText) {
    g_RunMode = "Command";
    RunScaleSession(dev, nullptr, nullptr, nullptr, CommandStub, "\x05");
    EXPECT_EQ(dev->GetLastText(), "PC-Scale01 : [05]\r\n");
    EXPECT_EQ(notify.Messages(), (std::vector<PostedMessage>{{WM_SCALE_TEXT, 0, 0}}));
}

TEST(TraceFormat, EveryByteClass) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Kind 0 adds no prefix, and false adds no line end. The explicit length of 256 means the
    // leading NUL is formatted rather than ending the text. Bytes below 0x20, and from 0x7F up,
    // become two-digit uppercase hex in brackets.
    std::string line = FormatTraceLine(all.data(), 0, false, "S", 256);
    std::string expected;
    char hex[8];
    for (int b = 0; b < 256; ++b) {
        if (b < 0x20 || b >= 0x7F) {
            std::snprintf(hex, sizeof hex, "[%02X]", b);
            expected += hex;
        } else {
            expected += static_cast<char>(b);
        }
    }
    EXPECT_EQ(line, expected);
    EXPECT_NE(line.find("~[7F][80]"), std::string::npos);
    EXPECT_NE(line.find("[FF]"), std::string::npos);
}

TEST(TraceFormat, PrefixesAndLineEnd) {
    const char frame[] = "ST,+001.234kg\r\n";
    // Received frames get the name and four spaces before the colon, and sent ones get "PC-"
    // before the name. An empty name becomes "Scale", and the CR LF in the frame shows as hex
    // before the real line end.
    EXPECT_EQ(FormatTraceLine(frame, kTraceReceived, true, "Scale01", 15),
              "Scale01    : ST,+001.234kg[0D][0A]\r\n");
    EXPECT_EQ(FormatTraceLine("P", kTraceSent, false, "Bench", 1), "PC-Bench : P");
    EXPECT_EQ(FormatTraceLine("", kTraceSent, true, "", 0), "PC-Scale : \r\n");
    EXPECT_EQ(FormatTraceLine("", kTraceReceived, true, "", 0), "Scale    : \r\n");
    // A kind that is neither sent nor received gets no prefix.
    EXPECT_EQ(FormatTraceLine("x", 3, false, "Scale01", 1), "x");
}

} // namespace
