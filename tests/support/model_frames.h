// Every scale model's frame, built around the weights it carries, and the check that a frame cut,
// glued to the next one or hit by a stray byte never makes a weight that no frame sent: the reading
// carries weights sent whole in one frame, or there is no reading. Used by the tests and the
// parser fuzz targets.
#pragma once

#include "comms/device.h"
#include "comms/model_table.h"
#include "comms/parsers/ktm25.h"
#include "comms/parsers/mareno.h"
#include "comms/parsers/orvel.h"
#include "comms/parsers/tc180.h"
#include "comms/parsers/tr11.h"
#include "comms/parsers/tr150.h"
#include "comms/parsers/tr152.h"
#include "comms/parsers/tr24.h"
#include "comms/parsers/tr500.h"
#include "comms/parsers/tr70.h"
#include "comms/parsers/ts440.h"
#include "comms/parsers/ts740.h"
#include "comms/parsers/ts748.h"
#include "comms/parsers/tsx4000.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace model_frames {

// `value` right-aligned in `width` places, as fixed-place scales send it.
inline std::string Right(const std::string& value, std::size_t width) {
    return value.size() >= width ? value : std::string(width - value.size(), ' ') + value;
}

inline std::string Coded(const std::string& net, const std::string& tare) {
    return "0 " + net + "\r4 " + tare + "\r\n";
}

// The TS-740 block holds thousandths as digits; a value that is no plain decimal is put in as it
// stands (a block of another shape).
inline std::string Ts740Block(const std::string& net, const std::string&) {
    const std::size_t point = net.find('.');
    std::string digits = net.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : net.substr(point + 1);
    fraction.resize(3, '0');
    digits += fraction;
    const bool plain = !net.empty() && net.find_first_not_of("0123456789.") == std::string::npos;
    return "\x02" +
           (plain ? std::string(7 - std::min<std::size_t>(7, digits.size()), '0') + digits : Right(net, 7)) +
           "\x03";
}

struct Model {
    const char* name;
    void (*parser)(char*, Device*);
    std::string (*frame)(const std::string& net, const std::string& tare);
    int netField;      // the field of the first weight
    int tareField;     // the field of the second, -1 for a model that sends one weight
    bool unitInWeight; // the weight's own text may carry its unit ("12.5kg")
    bool raw;          // the weight is stored as sent, not formatted
    // The model takes a frame that its line end cuts short (the TR-150: a net weight alone), so the
    // tail of a frame alone can pass for one; the engines never hand on the bytes before the first
    // line end they see.
    bool shortFrames = false;
};

// In the order of the model table.
inline const std::array<Model, kModelCount>& Models() {
    static const std::array<Model, kModelCount> models{{
        {"TR-11", ParseTr11Frame, Coded, DF_NET_WEIGHT, DF_TARE_WEIGHT, true, false},
        {"TR-24", ParseTr24Frame, Coded, DF_NET_WEIGHT, DF_TARE_WEIGHT, true, false},
        {"TR-70", ParseTr70Frame, Coded, DF_NET_WEIGHT, DF_TARE_WEIGHT, true, false},
        {"TR-150", ParseTr150Frame,
         [](const std::string& net, const std::string& tare) {
             return Right(net, 7) + "\r" + Right(tare, 7) + "\r\n";
         },
         DF_NET_WEIGHT, DF_TARE_WEIGHT, false, false, true},
        {"TR-152 / TR-156", ParseTr152Frame,
         [](const std::string& net, const std::string& tare) {
             return "B0S\r0" + Right(net, 7) + "\r4" + Right(tare, 7) + "\rV07\r\n";
         },
         DF_NET_WEIGHT, DF_TARE_WEIGHT, false, false},
        {"TR-175", ParseTr11Frame, Coded, DF_NET_WEIGHT, DF_TARE_WEIGHT, true, false},
        {"TR-500", ParseTr500Frame,
         [](const std::string& net, const std::string& tare) {
             return Right(net, 8) + "\r" + Right(tare, 8) + "\r\n";
         },
         DF_NET_WEIGHT, DF_TARE_WEIGHT, false, false},
        {"TC-180", ParseTc180Frame, Coded, DF_NET_WEIGHT, DF_TARE_WEIGHT, true, false},
        {"TS-440", ParseTs440Frame,
         [](const std::string& net, const std::string& tare) { return "\x02\x01" + Coded(net, tare); },
         DF_NET_WEIGHT, DF_TARE_WEIGHT, true, false},
        {"TS-740", ParseTs740Frame, Ts740Block, DF_NET_WEIGHT, -1, false, false},
        {"TS-748", ParseTs748Frame,
         [](const std::string& net, const std::string& tare) {
             return "S \r0" + Right(net, 6) + "\r4" + Right(tare, 6) + "\r\n";
         },
         DF_NET_WEIGHT, DF_TARE_WEIGHT, false, false},
        {"Orvel QB/QT", ParseOrvelFrame,
         [](const std::string& net, const std::string&) { return "0012 " + Right(net, 9) + " kg\r\n"; },
         DF_GROSS_WEIGHT, -1, false, false},
        {"Mareno Kiki - HL/Vela/AK", ParseMarenoFrame,
         [](const std::string& net, const std::string&) { return Right(net, 10) + "kgST\r\n"; },
         DF_NET_WEIGHT, -1, false, true},
        {"KT m25", ParseKtM25Frame,
         [](const std::string& net, const std::string& tare) {
             return "\x01\x02"
                    "03" +
                    Right(net, 7) + " kg\x02" + "02" + Right(tare, 7) + " kg\r\n";
         },
         DF_NET_WEIGHT, DF_TARE_WEIGHT, false, false},
        {"TRX-3005", ParseTr70Frame, Coded, DF_NET_WEIGHT, DF_TARE_WEIGHT, true, false},
        {"TSX-4000", ParseTsx4000Frame,
         [](const std::string& net, const std::string& tare) {
             return "B0S\r0" + Right(net, 7) + "\r4" + Right(tare, 7) + "\rV07\r\n";
         },
         DF_NET_WEIGHT, DF_TARE_WEIGHT, false, false},
    }};
    return models;
}

inline const Model* FindModel(void (*parser)(char*, Device*)) {
    for (const Model& m : Models())
        if (m.parser == parser)
            return &m;
    return nullptr;
}

// Two good frames of the model, with different weights.
inline std::array<std::string, 2> GoodFrames(const Model& m) {
    return {m.frame("12.344", "0.25"), m.frame("103.75", "1.5")};
}

// Stray bytes that no frame holds where a weight goes.
constexpr std::array<char, 5> kNoise{'\0', '\xff', '#', '\x7f', '\x80'};

// One damage done to frame `a` followed by frame `b`: `kind` 0 cuts `a` after `pos` bytes and glues
// the piece to `b`; 1 keeps the tail of `a` from `pos` on; 2 puts a noise byte in place of the byte
// at `pos`, 3 puts one in front of it.
inline std::string Damaged(const std::string& a, const std::string& b, int kind, std::size_t pos,
                           char noise) {
    pos %= a.size();
    switch (kind) {
    case 0:
        return a.substr(0, pos) + b;
    case 1:
        return a.substr(pos);
    case 2:
        return a.substr(0, pos) + noise + a.substr(pos + 1);
    default:
        return a.substr(0, pos) + noise + a.substr(pos);
    }
}

// Every damage of `a` (glued to `b`); tails alone only with `tails`.
inline std::vector<std::string> AllDamaged(const std::string& a, const std::string& b, bool tails) {
    std::vector<std::string> lines;
    for (std::size_t pos = 1; pos < a.size(); ++pos)
        for (int kind = 0; kind < (tails ? 2 : 1); ++kind)
            lines.push_back(Damaged(a, b, kind, pos, '\0'));
    for (std::size_t pos = 0; pos < a.size(); ++pos)
        for (char noise : kNoise)
            for (int kind = 2; kind < 4; ++kind)
                lines.push_back(Damaged(a, b, kind, pos, noise));
    return lines;
}

// The number fields of the scale's current reading.
constexpr int kNumberFields[] = {DF_NET_WEIGHT,   DF_GROSS_WEIGHT, DF_TARE_WEIGHT,    DF_UNIT_WEIGHT,
                                 DF_SET_POINT_1W, DF_SET_POINT_2W, DF_SET_POINT_3,    DF_SET_POINT_4,
                                 DF_SET_POINT_5,  DF_SET_POINT_6,  DF_TOTAL_QUANTITY, DF_TOTAL_WEIGHT,
                                 DF_UNIT_PRICE,   DF_TOTAL_PRICE};

// Parses one line into the scale's fields; true when the parser announced a reading. The caller
// holds the readings lock, if one is needed.
using ParseLine = std::function<bool(const std::string& line)>;

// Hands a parser the line in a zeroed 256-byte buffer, as the engines do.
inline void ParseInLineBuffer(void (*parser)(char*, Device*), Device* dev, const std::string& text) {
    std::array<char, 256> line{};
    std::memcpy(line.data(), text.data(), std::min(text.size(), line.size() - 1));
    parser(line.data(), dev);
}

// Parses `damaged` after the good frame `a` (and with `b` known); empty when every number field then
// holds what `a` or `b` gave it, and a line that was no reading changed no field; else what went
// wrong.
inline std::string CheckWholeWeights(Device* dev, const ParseLine& parse, const std::string& a,
                                     const std::string& b, const std::string& damaged) {
    ClearReadings(dev);
    parse(b);
    const Device::ReadingBytes afterB = dev->SaveReadings();
    ClearReadings(dev);
    parse(a);
    const Device::ReadingBytes afterA = dev->SaveReadings();
    const bool announced = parse(damaged);
    if (!announced && dev->SaveReadings() != afterA)
        return "a line that was no reading changed the fields";
    // Blanks in front do not change a weight (a model that stores its weight as sent takes frames of
    // several lengths).
    const auto same = [](std::string_view x, std::string_view y) {
        return x.substr(std::min(x.find_first_not_of(' '), x.size())) ==
               y.substr(std::min(y.find_first_not_of(' '), y.size()));
    };
    for (int k : kNumberFields) {
        const std::string now = dev->ReadingField(k);
        const std::size_t at = detail::ReadingFieldOffset(k);
        if (!same(now, afterA.data() + at) && !same(now, afterB.data() + at))
            return std::string(g_DataFieldKeywords[k]) + " holds \"" + now + "\", which no frame sent";
    }
    return {};
}

} // namespace model_frames
