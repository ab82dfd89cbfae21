/*
 * Checks three texts that the main frame shows, built from the device list that CreateDevice and
 * DestroyDeviceList keep between tests; each test empties that list first so that devices left by
 * another test do not change the texts.
 */
#include "core/frame_texts.h"

#include "comms/device.h"

#include <gtest/gtest.h>

TEST(FrameTextsTest, PortPaneShowsTheOnlyScaleAndNothingForSeveral) {
    struct Case {
        const char* ethernet;
        const char* ip;
        const char* port;
        const char* expected;
    } cases[] = {
        {"0", "", "COM1", "COM1: 9600, Even, 8, 1, None"},
        {"0", "10.0.0.5", "", ""}, // a serial scale without a port shows nothing
        {"1", "127.0.0.1", "COM1", "Ethernet: 127.0.0.1:4001"},
        {"1", "", "COM1", ""}, // a TCP scale without an address shows nothing
        {"yes", "127.0.0.1", "/dev/ttyUSB0", "/dev/ttyUSB0: 9600, Even, 8, 1, None"}, // only "1" is TCP
    };
    // The list is emptied for each case, so the port pane sees exactly one scale; its TCP port
    // 4001 appears only in the Ethernet text.
    for (const Case& c : cases) {
        DestroyDeviceList();
        Device* dev = CreateDevice();
        dev->m_useEthernet = c.ethernet;
        dev->m_ipAddress = c.ip;
        dev->m_tcpPort = "4001";
        dev->m_port = c.port;
        EXPECT_EQ(PortPaneText(), c.expected) << c.ethernet << " " << c.ip << " " << c.port;
    }
    // The last case's device is still in the list, so this makes two scales, and with more than
    // one the pane is empty.
    CreateDevice();
    EXPECT_EQ(PortPaneText(), "");
    DestroyDeviceList();
    EXPECT_EQ(PortPaneText(), "");
}

TEST(FrameTextsTest, NoReadingPaneNamesEachScaleWithFramesThatHeldNoReading) {
    DestroyDeviceList();
    EXPECT_EQ(NoReadingPaneText(), "");
    Device* first = CreateDevice();
    Device* second = CreateDevice();
    Device* third = CreateDevice();
    EXPECT_EQ(NoReadingPaneText(), "");
    // Only scales with a nonzero count are named, in the order they were created, joined by "; ",
    // and a count of 1 takes the singular "frame".
    for (int i = 0; i < 3; ++i)
        third->CountFrameWithoutReading();
    EXPECT_EQ(NoReadingPaneText(), third->m_name + ": 3 frames held no reading");
    first->CountFrameWithoutReading();
    EXPECT_EQ(NoReadingPaneText(),
              first->m_name + ": 1 frame held no reading; " + third->m_name + ": 3 frames held no reading");
    EXPECT_EQ(second->FramesWithoutReading(), 0u);
    DestroyDeviceList();
}

// ".log" is added unless the name already ends in ".log" in any case: "log" has no dot and
// "a.logs" does not end in it, so both still get it.
TEST(FrameTextsTest, LogPathGetsItsExtensionUnlessItHasItInAnyCase) {
    const struct {
        const char* chosen;
        const char* expected;
    } cases[] = {
        {"mydata", "mydata.log"},         {"MYDATA.LOG", "MYDATA.LOG"}, {"data.txt", "data.txt.log"},
        {"/var/x/a.Log", "/var/x/a.Log"}, {"log", "log.log"},           {"", ".log"},
        {"a.logs", "a.logs.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithLogExtension(c.chosen), c.expected) << c.chosen;
}
