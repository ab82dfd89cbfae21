#include "comms/parsers/tr150.h"

#include "comms/parsers/frame_reading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr char kSoh = 0x01;
constexpr int kWeightLength = 7;

struct Layout {
    int lastPosition;           // positions 0 to lastPosition are read
    std::array<int, 3> skipped; // positions never collected besides CR and LF; -1 = none
    std::size_t length;         // the whole line, CR LF included
    std::array<int, 2> crs;     // where the CRs between the weights stand; -1 = none, -2 = anywhere
};

// Layouts: 17 bytes  NNNNNNN CR TTTTTTT CR LF
//          21 bytes  with three code or filler bytes at 0, 2 and 11
//          "0"/"4"   0 NNNNNNN CR 4 TTTTTTT CR LF
//          NUL/SOH   SOH NNNNNNN CR TTTTTTT CR LF
//          other     NNNNNNN TTTTTTT CR LF
constexpr Layout kLength17{16, {-1, -1, -1}, 17, {7, 15}};
constexpr Layout kLength21{20, {0, 2, 11}, 21, {-2, -2}};
constexpr Layout kCoded{18, {0, 9, -1}, 19, {8, 17}};
constexpr Layout kLeadByte{18, {0, -1, -1}, 18, {8, 16}};
constexpr Layout kPlain{16, {-1, -1, -1}, 16, {-1, -1}};

// The line's length, counted past a NUL lead byte.
std::size_t LineLength(const char* line) {
    const std::size_t lead = line[0] == '\0' ? 1 : 0;
    return lead + std::strlen(line + lead);
}

// The layout whose length and lead byte the line has; a line that fits none is read as the plain
// layout, whose shape it then fails unless it has 16 bytes. (A plain line whose net weight begins
// with "0" is read as plain: taken as coded, it would lose one of its digits.)
const Layout& ChooseLayout(const char* line) {
    const std::size_t length = LineLength(line);
    if (length == kLength17.length)
        return kLength17;
    if (length == kLength21.length)
        return kLength21;
    if (length == kCoded.length && (line[0] == '0' || line[0] == '4'))
        return kCoded;
    if (length == kLeadByte.length && (line[0] == '\0' || line[0] == kSoh))
        return kLeadByte;
    return kPlain;
}

// The layout's shape: its length, counted past a NUL lead byte, ending in CR LF, any other CR in its
// places; seven bytes for each weight, none of them a NUL, each a number, a word or blank. A plain
// line may also end within its net weight: it then sent no tare.
bool HasShape(const char* line, const Layout& layout, const std::array<std::string, 2>& weights) {
    const std::size_t n = LineLength(line);
    if (n < 3 || line[n - 2] != '\r' || line[n - 1] != '\n')
        return false;
    for (std::size_t p = 0; p + 2 < n; ++p)
        if ((line[p] == '\r' || line[p] == '\n') && layout.crs[0] != -2 &&
            std::find(layout.crs.begin(), layout.crs.end(), static_cast<int>(p)) == layout.crs.end())
            return false;
    const auto fits = [](const std::string& weight, std::size_t size) {
        return weight.size() == size && FitsNumberPlace(weight);
    };
    const std::size_t full = kWeightLength;
    if (&layout == &kPlain && n - 2 <= full)
        return fits(weights[0], n - 2) && weights[1].empty();
    return n == layout.length && fits(weights[0], full) && fits(weights[1], full);
}

bool IsSkipped(const Layout& layout, int position) {
    for (int s : layout.skipped)
        if (s == position)
            return true;
    return false;
}

} // namespace

void ParseTr150Frame(char* line, Device* dev) {
    FrameReading frame(dev);
    const Layout& layout = ChooseLayout(line);
    // Collected bytes: the 1st to 7th are the net weight, the 8th to 14th the tare. A NUL byte is
    // collected too and ends the text of its field.
    std::array<std::string, 2> weights;
    std::array<int, 2> collected{0, 0};
    int target = 0;
    for (int p = 0; p <= layout.lastPosition && target < 2; ++p) {
        const char c = line[p];
        if (c == '\r' || c == '\n' || IsSkipped(layout, p))
            continue;
        if (c != '\0' && static_cast<int>(weights[target].size()) == collected[target])
            weights[target] += c;
        if (++collected[target] == kWeightLength)
            ++target;
    }
    // A line of another shape is no reading: a piece of a frame, one glued to the next, or one with a
    // NUL inside.
    constexpr std::array<int, 2> kFields{DF_NET_WEIGHT, DF_TARE_WEIGHT};
    if (!HasShape(line, layout, weights))
        frame.Reject();
    else
        for (int i = 0; i < 2; ++i)
            frame.StoreFormatted(kFields[i], weights[i], g_FieldFormats[kFields[i]]);
    frame.Announce();
}
