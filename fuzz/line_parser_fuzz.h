// The shared body of the frame parser fuzz targets: one input is one received line. After the parse
// every reading field must still end inside its own buffer, and the parser must have kept its word
// on readings: a frame it announces filled a field, a frame it does not announce changed none, and
// a reading from a line without a digit carries the scale's own word, never a number made up. An
// input whose first byte has bit 2 set instead damages a good frame of the parser's model (cut and
// glued to the next, its tail alone, a stray byte in it): the reading then carries only weights
// that one frame sent whole, or there is no reading.
#pragma once

#include "comms/device.h"
#include "comms/notify.h"
#include "comms/parsers/frame_reading.h"
#include "comms/settings.h"
#include "tests/support/model_frames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

// Counts the readings a parser announces.
class FuzzNotify : public NotifyWindow {
public:
    void PostMessage(unsigned message, std::uintptr_t, std::intptr_t) override {
        if (message == WM_SCALE_TEXT)
            ++texts;
    }
    void ShowMessageBoxAndWait(const std::string&) override {}
    int texts = 0;
};

inline Device* FuzzDevice() {
    static Device* const dev = [] {
        // Masks of every kind, so that formatted records take every path of the formatter.
        const char* const masks[] = {"10000.00", "+10,000.000", "10000", "010000.0g", "10,000.00000"};
        for (int k = 0; k < kFieldCount; ++k)
            g_FieldFormats[k] = {masks[k % 5], k % 3};
        Device* created = CreateDevice();
        static FuzzNotify notify;
        created->m_notifyWindow = &notify;
        return created;
    }();
    return dev;
}

using model_frames::kNumberFields;

// Runs the parser on `line` (`size` bytes, NULs included, since some parsers read past a NUL), from
// empty reading fields or from those of the input before, and checks what it left.
inline void ParseAndCheck(void (*parser)(char*, Device*), char* line, std::size_t size,
                          bool fromEmptyFields) {
    const bool lineHasDigit = HoldsDigit(std::string_view(line, size));
    Device* dev = FuzzDevice();
    auto* notify = static_cast<FuzzNotify*>(dev->m_notifyWindow);
    notify->texts = 0;
    Device::ReadingBytes before;
    {
        std::lock_guard<std::mutex> lock(dev->ReadingsLock());
        if (fromEmptyFields)
            ClearReadings(dev);
        before = dev->SaveReadings();
        parser(line, dev);
    }
    for (int k = kFirstReadingField; k <= kLastReadingField; ++k)
        if (!std::memchr(dev->ReadingField(k), '\0', ReadingFieldSize(k)))
            std::abort(); // a field lost its terminating NUL: something wrote past it
    if (!lineHasDigit && notify->texts > 0) {
        // Blank numbers are formatted as 0 only beside the scale's word.
        bool madeDigits = false;
        bool word = false;
        for (int k : kNumberFields) {
            // A word the frame sent may equal the one the fields held already.
            const char* now = dev->ReadingField(k);
            if (now[0] != '\0' && !HoldsDigit(now))
                word = true;
            else if (std::strcmp(now, before.data() + detail::ReadingFieldOffset(k)) != 0 && HoldsDigit(now))
                madeDigits = true;
        }
        if (madeDigits && !word)
            std::abort(); // a number the scale never sent, such as a 0 made of an empty record
    }
    if (notify->texts > 1)
        std::abort();
    if (notify->texts == 0 && dev->SaveReadings() != before)
        std::abort(); // a frame that was no reading changed a field
    if (notify->texts == 1 && fromEmptyFields && dev->SaveReadings() == before)
        std::abort(); // a reading that filled no field
}

// The first byte of an input picks the grams conversion (bit 0), whether the line is parsed into
// the fields the input before left (bit 1), and whether the input damages a good frame (bit 2);
// the rest is the line, or the damage.
inline bool GramsBit(const std::uint8_t* data, std::size_t size) {
    return size > 0 && (data[0] & 1);
}
inline bool FromEmptyFields(const std::uint8_t* data, std::size_t size) {
    return size == 0 || !(data[0] & 2);
}
inline bool DamageBit(const std::uint8_t* data, std::size_t size) {
    return size > 0 && (data[0] & 4);
}

// Damages a good frame as the input's bytes after the first say (which frame first, the kind of
// damage, its place, the stray byte) and checks that no weight comes out that no frame sent.
// `inLineBuffer`: the parser is handed the line in the engines' zeroed 256-byte buffer, else in a
// buffer of its own size.
inline int FuzzDamagedFrame(void (*parser)(char*, Device*), const std::uint8_t* data, std::size_t size,
                            bool inLineBuffer) {
    const model_frames::Model* model = model_frames::FindModel(parser);
    if (model == nullptr || size < 5)
        return 0;
    const int kind = (data[1] >> 1) & 3;
    if (kind == 1 && model->shortFrames)
        return 0; // the tail alone of such a model's frame may be a frame
    auto frames = model_frames::GoodFrames(*model);
    if (data[1] & 1)
        std::swap(frames[0], frames[1]);
    const std::string line =
        model_frames::Damaged(frames[0], frames[1], kind, data[2] | (data[3] << 8),
                              model_frames::kNoise[data[4] % model_frames::kNoise.size()]);
    Device* dev = FuzzDevice();
    auto* notify = static_cast<FuzzNotify*>(dev->m_notifyWindow);
    const model_frames::ParseLine parse = [&](const std::string& text) {
        const int before = notify->texts;
        std::lock_guard<std::mutex> lock(dev->ReadingsLock());
        if (inLineBuffer) {
            model_frames::ParseInLineBuffer(parser, dev, text);
        } else {
            auto own = std::make_unique<char[]>(text.size() + 1);
            std::memcpy(own.get(), text.c_str(), text.size() + 1);
            parser(own.get(), dev);
        }
        return notify->texts > before;
    };
    if (!model_frames::CheckWholeWeights(dev, parse, frames[0], frames[1], line).empty())
        std::abort(); // a weight that no frame sent whole
    return 0;
}

inline int FuzzLineParser(void (*parser)(char*, Device*), const std::uint8_t* data, std::size_t size) {
    // The line gets a buffer of its own size, so that any read past its NUL is caught.
    g_WeightConversion = GramsBit(data, size) ? "1" : "0";
    if (DamageBit(data, size))
        return FuzzDamagedFrame(parser, data, size, false);
    const std::size_t length = size > 0 ? size - 1 : 0;
    auto line = std::make_unique<char[]>(length + 1);
    if (length > 0)
        std::memcpy(line.get(), data + 1, length);
    line[length] = '\0';
    ParseAndCheck(parser, line.get(), length, FromEmptyFields(data, size));
    return 0;
}
