/*
 * Reads a workbook package's structure and writes the package back with changed parts.
 * ResolveTarget, RelationshipsPartOf and ReadRelationships turn relationship parts into resolved
 * part names. The WorkbookParts constructor follows them from the package's relationships to the
 * workbook part, its relationships and each sheet's part, and throws std::runtime_error through
 * Unusable when a link it needs is missing. The content types, the workbook and the workbook's
 * relationships stay parsed in XmlPart members, and their dirty flags tell Save which ones to
 * reserialize. Save first edits those trees, then builds the package from every part, replaced or
 * as read, and adopts the new texts only after the store callback returns.
 */
#include "xlsx/workbook_parts.h"

#include <algorithm>
#include <unordered_map>

namespace xlsx {

// Decodes percent escapes and stops at a fragment, then joins the target to the source's folder
// and folds "." and ".." segments. For example, source "xl/workbook.xml" with target
// "worksheets/sheet%201.xml" gives "xl/worksheets/sheet 1.xml", and target "../x.xml" gives
// "x.xml".
std::string ResolveTarget(const std::string& sourcePart, std::string_view target) {
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // A '%' counts as an escape only when two hex digits follow it; otherwise it is copied as
        // a literal character.
        if (target[i] == '%' && i + 2 < target.size() && DecodeHex(target[i + 1]) >= 0 &&
            DecodeHex(target[i + 2]) >= 0) {
            decoded += static_cast<char>(DecodeHex(target[i + 1]) * 16 + DecodeHex(target[i + 2]));
            i += 2;
        } else if (target[i] == '#') {
            break;
        } else {
            decoded += target[i];
        }
    }
    std::string path;
    // A leading '/' names the part from the package root. Otherwise the source is kept up to its
    // last slash. A source with no slash, such as the empty name used for the package's own
    // relationships, gives an empty folder, because npos + 1 wraps to 0.
    if (!decoded.empty() && decoded[0] == '/')
        path = decoded.substr(1);
    else
        path = sourcePart.substr(0, sourcePart.rfind('/') + 1) + decoded;

    std::vector<std::string> segments;
    std::size_t start = 0;
    // The '<=' lets the segment after the final slash be taken too, or the whole path when there
    // is no slash. Empty segments, from doubled or trailing slashes, are dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            // A ".." with no segment left to climb out of leads outside the package, so the result
            // is empty.
            if (segments.empty())
                return {};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& segment : segments)
        out += (out.empty() ? "" : "/") + segment;
    return out;
}

// A name without a folder, "x.xml", gets "_rels/x.xml.rels".
std::string RelationshipsPartOf(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

std::vector<Relationship> ReadRelationships(const pugi::xml_document& doc, const std::string& sourcePart) {
    std::vector<Relationship> out;
    // Only element children whose local name is Relationship count, whatever their prefix;
    // comments and other elements are skipped.
    for (pugi::xml_node node = doc.document_element().first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node.name()) != "Relationship")
            continue;
        Relationship rel{node.attribute("Id").value(), node.attribute("Type").value(), {}};
        // External targets keep an empty target, so they never match a package part.
        if (std::string_view(node.attribute("TargetMode").value()) != "External")
            rel.target = ResolveTarget(sourcePart, node.attribute("Target").value());
        out.push_back(std::move(rel));
    }
    return out;
}

namespace {

// The relationship id of a sheet or similar element: an attribute "id" with a namespace prefix.
const char* RelationshipIdOf(pugi::xml_node node) {
    // Any prefixed attribute whose local name is id is taken, so r:id and other prefixes both
    // work; a plain unprefixed id is not. The result is empty when no such attribute exists.
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        std::string_view name(attr.name());
        if (name.find(':') != std::string_view::npos && LocalName(attr.name()) == "id")
            return attr.value();
    }
    return "";
}

[[noreturn]] void Unusable(const std::string& reason) {
    throw std::runtime_error(reason);
}

} // namespace

WorkbookParts::WorkbookParts(std::vector<PackagePart> parts) : m_parts(std::move(parts)) {
    const PackagePart* types = Find("[Content_Types].xml");
    if (!types || !m_contentTypes.Parse(types->data) ||
        LocalName(m_contentTypes.doc.document_element().name()) != "Types")
        Unusable("its list of content types is missing or damaged");

    // The workbook part is named by the package's own relationships.
    XmlPart packageRels;
    // The first officeDocument relationship names the workbook part. When the package's
    // relationships are missing, cannot be read or name none, the usual name is assumed.
    if (const PackagePart* rels = Find("_rels/.rels"); rels && packageRels.Parse(rels->data))
        for (const Relationship& rel : ReadRelationships(packageRels.doc, ""))
            if (EndsWith(rel.type, "/officeDocument") && !rel.target.empty()) {
                m_workbookPart = rel.target;
                break;
            }
    if (m_workbookPart.empty())
        m_workbookPart = "xl/workbook.xml";
    const PackagePart* book = Find(m_workbookPart);
    if (!book || !m_workbook.Parse(book->data) ||
        LocalName(m_workbook.doc.document_element().name()) != "workbook")
        Unusable("its workbook part is missing or damaged");
    // Find ignores case, so the name is replaced by the spelling stored in the package, which
    // later lookups and Save's keys then use.
    m_workbookPart = book->name;

    const PackagePart* rels = Find(RelationshipsPartOf(m_workbookPart));
    if (!rels || !m_workbookRels.Parse(rels->data))
        Unusable("the relationships of its workbook part are missing or damaged");
    m_workbookRelsPart = rels->name;
    const std::vector<Relationship> relationships = ReadRelationships(m_workbookRels.doc, m_workbookPart);
    // When more than one relationship of a kind exists, the last one is kept.
    for (const Relationship& rel : relationships)
        if (EndsWith(rel.type, "/calcChain") && !rel.target.empty()) {
            m_calcChainPart = rel.target;
            m_calcChainId = rel.id;
        } else if (EndsWith(rel.type, "/sharedStrings") && !rel.target.empty()) {
            m_sharedStringsPart = rel.target;
        }

    const pugi::xml_node root = m_workbook.doc.document_element();
    for (pugi::xml_node node = Child(root, "sheets").first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node.name()) != "sheet")
            continue;
        // Each sheet element is matched to a workbook relationship by its prefixed id. A sheet
        // whose id matches none, or whose target is external, makes the workbook unusable.
        const std::string id = RelationshipIdOf(node);
        auto rel = std::find_if(relationships.begin(), relationships.end(),
                                [&](const Relationship& r) { return r.id == id; });
        const std::string name = node.attribute("name").value();
        if (rel == relationships.end() || rel->target.empty())
            Unusable("the sheet " + name + " has no part");
        // Cells written to one of two sheets that share a part would be lost to the other's.
        for (const SheetEntry& other : m_sheets)
            if (Lower(other.part) == Lower(rel->target))
                Unusable("the sheets " + other.name + " and " + Latin1(name) + " share one part");
        // Sheets keep the order of the sheets element, so a sheet's index is its position there.
        m_sheets.push_back(
            {Latin1(node.attribute("name").value()), rel->target, EndsWith(rel->type, "/worksheet")});
    }
    if (m_sheets.empty())
        Unusable("it has no sheets");
    const pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView");
    // activeTab defaults to 0 and is clamped into the sheet list: with three sheets, 5 becomes 2
    // and -1 becomes 0. The list is non-empty by this point, so the upper bound is never negative.
    m_activeSheet =
        std::clamp(view.attribute("activeTab").as_int(0), 0, static_cast<int>(m_sheets.size()) - 1);
}

// Linear, case-insensitive lookup that skips directory entries; null when no part matches.
const PackagePart* WorkbookParts::Find(const std::string& name) const {
    const std::string key = Lower(name);
    for (const PackagePart& part : m_parts)
        if (!part.directory && Lower(part.name) == key)
            return &part;
    return nullptr;
}

std::vector<std::string> WorkbookParts::SharedStrings() const {
    std::vector<std::string> texts;
    XmlPart list;
    // The list is parsed anew on each call; nothing is cached here.
    const PackagePart* part = m_sharedStringsPart.empty() ? nullptr : Find(m_sharedStringsPart);
    if (!part || !list.Parse(part->data))
        return texts;
    // Only si elements are taken, so each text's index is its position among them.
    for (pugi::xml_node item = list.doc.document_element().first_child(); item; item = item.next_sibling())
        if (item.type() == pugi::node_element && LocalName(item.name()) == "si")
            texts.push_back(StringItemText(item));
    return texts;
}

std::vector<TableHeading> WorkbookParts::TableHeadings(const std::string& sheetPart) const {
    std::vector<TableHeading> headings;
    XmlPart rels;
    // Only the sheet's own relationships are followed, and only those whose type ends in /table. A
    // missing or unreadable relationships part means no headings.
    const PackagePart* relsPart = Find(RelationshipsPartOf(sheetPart));
    if (!relsPart || !rels.Parse(relsPart->data))
        return headings;
    for (const Relationship& rel : ReadRelationships(rels.doc, sheetPart)) {
        XmlPart table;
        const PackagePart* part = EndsWith(rel.type, "/table") ? Find(rel.target) : nullptr;
        if (!part || !table.Parse(part->data))
            continue;
        const pugi::xml_node root = table.doc.document_element();
        const auto range = ParseRange(root.attribute("ref").value());
        // headerRowCount defaults to 1. A table with 0 heading rows, or with a ref that does not
        // parse, has no heading to protect and is skipped.
        const int headingRows = root.attribute("headerRowCount").as_int(1);
        if (!range || headingRows < 1)
            continue;
        CellRange heading = *range;
        // The heading is the range's first rows, never past its last row: ref A1:D10 with one
        // heading row gives A1:D1, and with 20 it stays A1:D10.
        heading.last.row = std::min(range->last.row, range->first.row + headingRows - 1);
        headings.push_back({Latin1(root.attribute("displayName").value()), heading});
    }
    return headings;
}

// The calculation order lists formula cells; once one of them holds a plain value the list is
// stale, and a reader may refuse the file. It is optional, so it goes, with its relationship and
// content type.
void WorkbookParts::DropCalculationChain() {
    pugi::xml_node relRoot = m_workbookRels.doc.document_element();
    // The next sibling is taken before a node is removed, so the loop can go on after the removal.
    for (pugi::xml_node node = relRoot.first_child(); node;) {
        pugi::xml_node next = node.next_sibling();
        if (node.type() == pugi::node_element && m_calcChainId == node.attribute("Id").value())
            relRoot.remove_child(node);
        node = next;
    }
    pugi::xml_node typesRoot = m_contentTypes.doc.document_element();
    // Override PartName values carry a leading slash, so the stored name gets one, and both sides
    // are lowercased before comparing. The chain part's own bytes are left out later, by Save.
    const std::string partName = Lower("/" + m_calcChainPart);
    for (pugi::xml_node node = typesRoot.first_child(); node;) {
        pugi::xml_node next = node.next_sibling();
        if (node.type() == pugi::node_element && LocalName(node.name()) == "Override" &&
            Lower(node.attribute("PartName").value()) == partName)
            typesRoot.remove_child(node);
        node = next;
    }
    // Both trees are marked so that Save reserializes them.
    m_workbookRels.dirty = true;
    m_contentTypes.dirty = true;
}

// Cells that formulas read may have changed, so the workbook asks to be recalculated when it is
// next opened.
void WorkbookParts::AskForRecalculation() {
    pugi::xml_node root = m_workbook.doc.document_element();
    // calcPr is created when absent. It goes after whichever of the listed elements are present;
    // these are the elements that precede calcPr in the workbook schema's order.
    pugi::xml_node calc = Child(root, "calcPr");
    if (!calc)
        calc =
            InsertChildAfter(root, "calcPr",
                             {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
                              "sheets", "functionGroups", "externalReferences", "definedNames"});
    if (!calc.attribute("fullCalcOnLoad"))
        calc.append_attribute("fullCalcOnLoad");
    // The attribute is set to 1 whether it was absent, 0 or already 1, so the workbook part is
    // rewritten on every save.
    calc.attribute("fullCalcOnLoad").set_value("1");
    m_workbook.dirty = true;
}

void WorkbookParts::Save(std::vector<std::pair<std::string, std::string>> sheetTexts, bool formulaRemoved,
                         const std::function<void(const std::string& package)>& store) {
    // The chain goes only when a formula was replaced and the workbook has a chain part; otherwise
    // its links stay untouched.
    const bool dropChain = formulaRemoved && !m_calcChainPart.empty();
    if (dropChain)
        DropCalculationChain();
    AskForRecalculation();

    // New texts for the parts that changed; every other part is written as it was read.
    std::unordered_map<std::string, std::string> replaced;
    // Keys are lowercased, so callers' names and the package's names match whatever their case.
    for (auto& [part, text] : sheetTexts)
        replaced[Lower(part)] = std::move(text);
    // Only the kept trees that changed are reserialized; the workbook always has, after
    // AskForRecalculation.
    for (const auto& [part, xml] :
         {std::pair{"[Content_Types].xml", &m_contentTypes}, std::pair{m_workbookPart.c_str(), &m_workbook},
          std::pair{m_workbookRelsPart.c_str(), &m_workbookRels}})
        if (xml->dirty)
            replaced[Lower(part)] = xml->Serialize();
    const std::string chainKey = Lower(m_calcChainPart);

    // Entries point into m_parts and the map instead of copying texts, and they keep the package's
    // part order. When the chain is dropped, its part is left out.
    std::vector<std::pair<const PackagePart*, const std::string*>> entries;
    for (const PackagePart& part : m_parts) {
        const std::string key = Lower(part.name);
        if (dropChain && key == chainKey)
            continue;
        auto it = replaced.find(key);
        entries.emplace_back(&part, it == replaced.end() ? &part.data : &it->second);
    }
    // When store throws, control leaves before anything below runs, so the stored part texts and
    // the chain's name are not touched.
    store(WritePackage(entries));

    // The file now holds the new texts; keep them as the parts' contents.
    std::erase_if(m_parts, [&](const PackagePart& p) { return dropChain && Lower(p.name) == chainKey; });
    for (PackagePart& part : m_parts)
        if (auto it = replaced.find(Lower(part.name)); it != replaced.end())
            part.data = std::move(it->second);
    if (dropChain) {
        m_calcChainPart.clear();
        m_calcChainId.clear();
    }
    // The kept trees now match the stored texts.
    for (XmlPart* xml : {&m_contentTypes, &m_workbook, &m_workbookRels})
        xml->dirty = false;
}

} // namespace xlsx
