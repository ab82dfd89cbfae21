/*
 * Builds the texts shown about scales: a message prefixed with the scale's name, an error sentence
 * for each worker status code, an open error box that grows one line per message until it is
 * capped, and wordings for counts of readings, frames and dropped readings. The functions share no
 * state.
 */
#include "core/scale_messages.h"

#include "comms/device.h"
#include "comms/notify.h"

#include <algorithm>

platform::MessageText FormatScaleMessage(const Device* dev, const platform::MessageText& text) {
    return "Scale " + dev->m_name + ": " + text;
}

bool IsScaleMessageText(const std::string& text) {
    // rfind from position 0 matches only at the very start, so "My Scale" is false.
    return text.rfind("Scale ", 0) == 0;
}

std::string ScaleErrorText(int code) {
    switch (code) {
    case kStatusReadError:
        return "Read data failed. Please check scale and computer connection and Run Mode Setting.";
    case kStatusWriteError:
        return "Write data failed. Please check scale and computer connection.";
    case kStatusScaleError:
        return "Error reading scale signal. Error response from scale.";
    case kStatusStopped:
        return "";
    default:
        // Any code not listed above gets this generic text.
        return "Communication Error.";
    }
}

std::optional<platform::MessageText> GrowScaleErrorText(const platform::MessageText& openText,
                                                        const platform::MessageText& message) {
    // The lines of the box's own text: a line break in a file's name is part of the name.
    std::ptrdiff_t lines = 1;
    for (const platform::MessageText::Part& part : openText.Parts())
        if (!part.path)
            lines += std::count(part.bytes.begin(), part.bytes.end(), '\n');
    // Worked trace: a 7-line box gets an eighth line; at 8 lines, "\n\n" and the cap line make 10;
    // after that, every message is dropped.
    if (lines <= 7)
        return openText + "\n" + message;
    if (lines == 8)
        return openText + "\n\n" + "Too many scale errors - not reporting any more.";
    return std::nullopt;
}

std::string ReadingCountText(std::size_t count) {
    // Zero takes the plural: "0 readings".
    return std::to_string(count) + (count == 1 ? " reading" : " readings");
}

std::string FramesWithoutReadingText(unsigned count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames") + " held no reading";
}

std::string DroppedReadingsText(unsigned count, bool withReason) {
    std::string text = ReadingCountText(count) + " dropped";
    if (withReason)
        text += ": the output could not keep up with the scale.";
    return text;
}
