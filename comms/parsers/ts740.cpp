#include "comms/parsers/ts740.h"

#include "comms/parsers/frame_reading.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr int kWeightBytes = 9; // block offsets 0 to 8: STX and the weight digits
constexpr int kThousandths = 1000;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

// The block's shape: STX, the weight as digits (blanks before them), ETX as its ninth byte.
bool HasShape(const char* block) {
    for (int i = 0; i < kWeightBytes; ++i)
        if (block[i] == '\0')
            return false;
    const std::string_view weight(block + 1, kWeightBytes - 2);
    return block[0] == kStx && block[kWeightBytes - 1] == kEtx &&
           std::all_of(weight.begin(), weight.end(),
                       [](char c) { return c == ' ' || (c >= '0' && c <= '9'); }) &&
           IsPlainNumber(weight);
}

} // namespace

std::string Ts740WeightText(const char* block) {
    // At most nine digits, so the thousandths fit a 64-bit integer and the text is exact; it is
    // built without printf so that the locale's decimal mark never enters it.
    std::int64_t thousandths = 0;
    for (int i = 0; i < kWeightBytes && block[i] != '\0'; ++i)
        if (block[i] >= '0' && block[i] <= '9')
            thousandths = thousandths * 10 + (block[i] - '0');
    const std::string fraction = std::to_string(thousandths % kThousandths * 1000);
    return std::to_string(thousandths / kThousandths) + "." + std::string(6 - fraction.size(), '0') +
           fraction;
}

void ParseTs740Frame(char* block, Device* dev) {
    FrameReading frame(dev);
    // A block of another shape is no reading: without a digit its weight would be an invented 0, and
    // a sign or a point would be dropped from it.
    if (!HasShape(block)) {
        frame.Reject();
    } else {
        const std::string text = Ts740WeightText(block);
        frame.StoreNumber(DF_NET_WEIGHT, text, FormatField(text, g_FieldFormats[DF_NET_WEIGHT]));
    }
    frame.Announce();
}
