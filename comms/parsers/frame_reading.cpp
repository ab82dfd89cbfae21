#include "comms/parsers/frame_reading.h"

#include "comms/session.h"

#include <algorithm>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsPrintable(char c) {
    return c >= ' ' && c <= '~';
}

// Reads a number from `text`: blanks, one optional sign, blanks, digits with at most one point (and
// separators), blanks, then with `unitAllowed` a unit and blanks. A line end may close the text.
bool ReadsAsNumber(std::string_view text, bool unitAllowed) {
    std::size_t i = 0;
    const auto skip = [&](auto allowed) {
        while (i < text.size() && allowed(text[i]))
            ++i;
    };
    const auto blank = [](char c) { return c == ' '; };
    skip(blank);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    skip(blank);
    int digits = 0;
    int points = 0;
    for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.' || text[i] == ','); ++i) {
        digits += IsDigit(text[i]) ? 1 : 0;
        points += text[i] == '.' ? 1 : 0;
    }
    if (digits == 0 || points > 1)
        return false;
    skip(blank);
    if (unitAllowed) {
        const std::size_t unitStart = i;
        skip(IsLetter);
        if (!IsWeightUnit(text.substr(unitStart, i - unitStart)))
            return false;
        skip(blank);
    }
    skip([](char c) { return c == '\r' || c == '\n'; });
    return i == text.size();
}

// The text without blanks around it and without a line end after it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The sign and point of a number sent without digits; the blanks left out.
std::string BlankCore(std::string_view text) {
    std::string core;
    for (char c : Trimmed(text))
        if (c != ' ')
            core += c;
    return core;
}

// Empty, blanks, a lone sign or point, a sign and a point: a number the scale left blank.
bool IsBlankNumber(std::string_view text) {
    const std::string core = BlankCore(text);
    return core.empty() || core == "+" || core == "-" || core == "." || core == "+." || core == "-.";
}

} // namespace

bool HoldsDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsDigit);
}

bool IsWeightUnit(std::string_view text) {
    // Only these: letters of another record glued to a cut-off number must not pass for a unit.
    static constexpr std::string_view kUnits[] = {"",   "g",   "kg", "mg",  "t",  "lb",  "lbs",
                                                  "oz", "ozt", "ct", "dwt", "gn", "pcs", "pc"};
    std::string lower(Trimmed(text));
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::find(std::begin(kUnits), std::end(kUnits), lower) != std::end(kUnits);
}

bool IsPrintableText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsPrintable);
}

bool IsPlainNumber(std::string_view text) {
    return ReadsAsNumber(text, false);
}

bool NumberFollowsCode(std::string_view value) {
    return !HoldsDigit(value) || value.front() == ' ' || value.front() == '+' || value.front() == '-';
}

bool FitsNumberPlace(std::string_view text) {
    return HoldsDigit(text) ? IsPlainNumber(text) : KindOfNumber(text) != SentNumber::Broken;
}

SentNumber KindOfNumber(std::string_view sent) {
    if (HoldsDigit(sent))
        return ReadsAsNumber(sent, true) ? SentNumber::Number : SentNumber::Broken;
    if (IsBlankNumber(sent))
        return SentNumber::Blank;
    const std::string_view core = Trimmed(sent);
    return IsPrintableText(core) ? SentNumber::Word : SentNumber::Broken;
}

std::string FormatSentNumber(std::string_view sent, const FieldFormat& format, int mode,
                             std::string_view sign) {
    switch (KindOfNumber(sent)) {
    case SentNumber::Number:
        return FormatFieldValue(std::string(sign) + std::string(sent), format, mode);
    case SentNumber::Word: {
        // "OL" stays "OL": the grams conversion would append "000", and a text of signs alone
        // would come back as a 0.
        std::string word =
            FormatFieldValue(std::string(sent), format, mode == kFormatWeight ? kFormatQuantity : mode);
        return HoldsDigit(word) ? std::string(Trimmed(sent)) : word;
    }
    case SentNumber::Blank:
        return FormatFieldValue(std::string(sign) + BlankCore(sent), format, mode);
    case SentNumber::Broken:
        break;
    }
    return {};
}

void FrameReading::Mark(std::uint32_t& fields, int k, bool filled) {
    const std::uint32_t bit = std::uint32_t{1} << k;
    fields = filled ? (fields | bit) : (fields & ~bit);
}

bool FrameReading::StoreNumber(int k, std::string_view sent, std::string_view text) {
    m_sentNumber = true;
    const SentNumber kind = KindOfNumber(sent);
    if (kind == SentNumber::Broken || text.find('\0') != std::string_view::npos) {
        m_broken = true;
        return false;
    }
    // A number too long for its field empties it (SetReadingField) and fills nothing either.
    const bool stored = SetReadingField(m_dev, k, text);
    const bool counts = stored && kind != SentNumber::Blank;
    Mark(m_filled, k, counts);
    Mark(m_numbers, k, counts);
    return true;
}

bool FrameReading::StoreFormatted(int k, std::string_view sent, const FieldFormat& format, int mode) {
    return StoreNumber(k, sent, FormatSentNumber(sent, format, mode));
}

bool FrameReading::StorePlaced(int k, std::string_view sent, const FieldFormat& format, int mode) {
    if (!FitsNumberPlace(sent)) {
        Reject();
        return false;
    }
    return StoreFormatted(k, sent, format, mode);
}

void FrameReading::StoreText(int k, std::string_view text) {
    Mark(m_filled, k, SetReadingField(m_dev, k, text) && m_dev->ReadingField(k)[0] != '\0');
    Mark(m_numbers, k, false);
}

void FrameReading::Announce(Errors errors) {
    // A frame that sent numbers is a reading only with one of them; one that sent none, with a text,
    // unless the model's readings always carry a number.
    if (!m_broken && (m_numbers != 0 || (m_filled != 0 && !m_sentNumber && !m_numberRequired))) {
        PostTextReady(m_dev);
        return;
    }
    m_dev->RestoreReadings(m_saved);
    if (errors == Errors::Reported)
        PostFrameError(m_dev);
}
