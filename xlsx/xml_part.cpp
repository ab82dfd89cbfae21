/*
 * Turns the package's XML parts into pugixml trees and back, finds elements by local name whatever
 * their prefix, and converts between ISO-8859-1 program text and UTF-8 part text. Parse records
 * the part's encoding, and Serialize writes the tree back in that same encoding. CellText and
 * Latin1 are meant as a pair, so text written by one reads back through the other.
 */
#include "xlsx/xml_part.h"

#include <algorithm>

namespace xlsx {

namespace {

// Whitespace-only text is kept, so that a cell holding just blanks survives a rewrite.
constexpr unsigned kXmlParseFlags = pugi::parse_full | pugi::parse_ws_pcdata;

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

} // namespace

bool XmlPart::Parse(std::string_view data, unsigned extraFlags, pugi::xml_encoding textEncoding) {
    // Resetting first means a refused or failed parse leaves an empty document, never the previous
    // tree.
    doc.reset();
    // The cheap count runs before pugixml builds any tree, so oversized text never costs the
    // memory of one.
    if (MayHoldMoreElements(data, kMaxXmlElements))
        return false;
    const pugi::xml_parse_result result =
        doc.load_buffer(data.data(), data.size(), kXmlParseFlags | extraFlags, textEncoding);
    // Kept even on failure; Serialize uses it to write the part back in the encoding it arrived
    // in.
    encoding = result.encoding;
    return bool(result) && ((extraFlags & pugi::parse_fragment) || doc.document_element());
}

bool MayHoldMoreElements(std::string_view text, std::size_t most) {
    std::size_t count = 0;
    // Every "<" counts, closing tags and comments included, so the count can only overstate the
    // elements; it stops at the first one past `most`.
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if (++count > most)
            return true;
    return false;
}

std::string XmlPart::Serialize(unsigned extraFormat) const {
    StringWriter writer;
    // The empty indent together with format_raw adds no whitespace between elements.
    doc.save(writer, "", pugi::format_raw | extraFormat, encoding);
    return std::move(writer.out);
}

std::string_view LocalName(const char* name) {
    std::string_view view(name);
    const auto colon = view.find(':');
    return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element && LocalName(node.name()) == local)
            return node;
    return {};
}

std::string Prefix(pugi::xml_node element) {
    std::string_view name(element.name());
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node InsertChildAfter(pugi::xml_node parent, std::string_view local,
                                std::initializer_list<const char*> before) {
    // The new child goes after whichever name listed latest in `before` is present, not after the
    // latest in document order.
    pugi::xml_node after;
    for (const char* name : before)
        if (pugi::xml_node node = Child(parent, name))
            after = node;
    // Taking the parent's prefix keeps the new element in the parent's namespace.
    const std::string name = Prefix(parent) + std::string(local);
    return after ? parent.insert_child_after(name.c_str(), after) : parent.prepend_child(name.c_str());
}

// Changes only ASCII letters, so bytes from 0x80 up pass through unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

int DecodeHex(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

std::string StringItemText(pugi::xml_node item) {
    std::string text;
    // Only direct <t> children and the <t> of each <r> run are joined, so other child elements,
    // such as phonetic runs, add nothing.
    for (pugi::xml_node part = item.first_child(); part; part = part.next_sibling())
        if (part.type() != pugi::node_element)
            continue;
        else if (LocalName(part.name()) == "t")
            text += part.text().get();
        else if (LocalName(part.name()) == "r")
            text += Child(part, "t").text().get();
    return text;
}

std::string CellText(std::string_view value) {
    auto isHexEscape = [&](std::size_t i) {
        // Matches only the full seven-byte form: '_', 'x', four hex digits, '_'.
        if (i + 6 >= value.size() || value[i + 1] != 'x' || value[i + 6] != '_')
            return false;
        for (std::size_t k = i + 2; k < i + 6; ++k)
            if (DecodeHex(value[k]) < 0)
                return false;
        return true;
    };
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        // Carriage return and the other control bytes are escaped, and so is an underscore that
        // would start an escape: "_x0041_" becomes "_x005F_x0041_".
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || (byte == '_' && isHexEscape(i))) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "_x00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            out += '_';
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            // A byte from 0x80 up becomes two UTF-8 bytes, for example 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string Latin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        // Only lead bytes 0xC2 and 0xC3 with a second byte present decode, for example C3 A9 gives
        // 0xE9; every other multi-byte sequence gives one '?'.
        if (length == 2 && i + 1 < utf8.size() && lead <= 0xC3)
            out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        else
            out += lead < 0x80 ? static_cast<char>(lead) : '?';
        // The step is clamped so that a sequence cut short at the end never runs past the text.
        i += std::min(length, utf8.size() - i);
    }
    return out;
}

} // namespace xlsx
