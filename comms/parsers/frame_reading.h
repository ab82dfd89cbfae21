// What one frame makes of a scale's reading fields. A parser stores the values of the records it
// knows through a FrameReading and ends the frame with Announce.
//
// A number the scale sent (a weight, a set point, a total, a price) is one of:
// - a number: blanks, one sign, digits with their point, and at most a unit after them ("12.5kg");
// - a word: no digit but printable text, the scale's own ("OL", "-OL", "----", "ERR"). It is kept as
//   the formatter cleans it, never converted to grams and never turned into a 0;
// - blank: empty, blanks, a lone sign or point. Formatted as for any number ("0.000", "-0");
// - broken: digits in any other shape, or bytes no scale sends in a number. Such a frame was cut,
//   glued to another or garbled on the line, and it is no reading.
//
// A frame is a reading when one of its numbers is a number or a word, or, when it sent no number
// at all, when it filled a field with a text (a code, a name, a status). Any other frame is no
// reading: noise, an empty line, records the model does not know, records without a value, numbers
// sent all blank (their 0 is a weight the scale never sent), a broken number, or a frame that does
// not have its model's shape. Every field is then put back as it was and no reading is announced.
#pragma once

#include "comms/device.h"
#include "comms/formatter.h"

#include <cstdint>
#include <string>
#include <string_view>

// True when the text holds a decimal digit.
bool HoldsDigit(std::string_view text);
// True when every byte of the text is printable ASCII, blanks included.
bool IsPrintableText(std::string_view text);

enum class SentNumber { Number, Word, Blank, Broken };
// What a number the scale sent is (see above).
SentNumber KindOfNumber(std::string_view sent);
// True when `text` is a plain number: blanks, one optional sign, blanks, then digits with at most
// one point (and separators), then only blanks. For values whose unit the model sends elsewhere.
bool IsPlainNumber(std::string_view text);
// True when a number sent after its record's code begins as the scale sends it, with a blank or its
// sign (or holds no digit). One whose digits follow the code at once is the tail of a number taken
// for a record ("12.5" read as code "1" with "2.5"), or a piece of a frame glued to the next ("0 1"
// and "0 13.5" read as "0 10 13.5").
bool NumberFollowsCode(std::string_view value);
// True when `text`, blanks around it left out, is a unit a scale writes after its weight, or none.
bool IsWeightUnit(std::string_view text);
// True when `text`, sent where the model puts a number whose unit it sends elsewhere, is a plain
// number, a word or blank.
bool FitsNumberPlace(std::string_view text);
// The text a sent number is stored as: the formatter's result in `mode`, with `sign` put in front of
// a number; a word without the grams conversion and without an invented digit. Empty for a broken
// number.
std::string FormatSentNumber(std::string_view sent, const FieldFormat& format, int mode = kFormatWeight,
                             std::string_view sign = {});

class FrameReading {
public:
    explicit FrameReading(Device* dev) : m_dev(dev), m_saved(dev->SaveReadings()) {}

    // Stores `text` as the number that the scale sent as `sent` (see above for what makes it count
    // towards a reading). True when the frame so far can still be a reading.
    bool StoreNumber(int k, std::string_view sent, std::string_view text);
    // Stores `sent` formatted by `format` in the formatter's `mode`.
    bool StoreFormatted(int k, std::string_view sent, const FieldFormat& format, int mode = kFormatWeight);
    // As StoreFormatted, for a number whose unit the model sends elsewhere: anything but a plain
    // number, a word or blank makes the frame no reading.
    bool StorePlaced(int k, std::string_view sent, const FieldFormat& format, int mode = kFormatWeight);
    // Stores a text as it stands.
    void StoreText(int k, std::string_view text);
    // For models whose every reading carries a number: a frame that sent none is no reading, even
    // with a text, since its number fields would repeat the previous reading.
    void RequireNumber() { m_numberRequired = true; }
    // The frame does not have its model's shape: it is no reading, whatever it stored.
    void Reject() { m_broken = true; }

    // How a parser deals with a frame that is no reading: it drops it, or reports it with the
    // frame-error message (the worker goes on either way).
    enum class Errors { Dropped, Reported };
    // Ends the frame: announces the reading, or puts every field back as it was before the frame
    // and, when errors are reported, posts the frame error. Every frame a parser is given ends
    // here, so that this is the one place where a frame becomes a reading or is dropped.
    void Announce(Errors errors = Errors::Dropped);

private:
    void Mark(std::uint32_t& fields, int k, bool filled);

    Device* m_dev;
    Device::ReadingBytes m_saved;
    std::uint32_t m_filled = 0;  // bit k: this frame left field k holding a value
    std::uint32_t m_numbers = 0; // bit k: this frame left field k holding a number or a word
    bool m_sentNumber = false;   // the frame sent a number, stored or not
    bool m_numberRequired = false;
    bool m_broken = false;
};
