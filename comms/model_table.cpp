/*
 * Holds the scale model table and a bitmask of the data fields each model sends, and answers the
 * settings checks built on them. Lookups by name scan g_ModelTable in order with exact,
 * case-sensitive comparison. Field lookups index kFieldsSent by model id, which is the row's id
 * column, not its position: the TR-500 row sits at position 6 but has id 8. The checks read the
 * globals g_FieldEnabled, g_ModelName and g_RunMode, and SetModelCode writes
 * g_DefaultEthernetPort.
 */
#include "comms/model_table.h"

#include "comms/workers.h"

#include <cstdint>
#include <initializer_list>

// Rows may share a worker: TR-175 runs RunTr11Scale and TRX-3005 runs RunTr70Scale. Row order is
// the search order, so a duplicated name would resolve to its first row.
const std::array<ModelRow, kModelCount> g_ModelTable{{
    {0, "TR-11", RunTr11Scale, 1, 1, 1, 0},
    {1, "TR-24", RunTr24Scale, 1, 1, 1, 0},
    {2, "TR-70", RunTr70Scale, 1, 1, 1, 0},
    {3, "TR-150", RunTr150Scale, 1, 1, 1, 0},
    {4, "TR-152 / TR-156", RunTr152Scale, 1, 1, 1, 0},
    {5, "TR-175", RunTr11Scale, 1, 1, 1, 0},
    {8, "TR-500", RunTr500Scale, 1, 1, 1, 0},
    {6, "TC-180", RunTc180Scale, 0, 1, 1, 0},
    {7, "TS-440", RunTs440Scale, 1, 1, 1, 0},
    {10, "TS-740", RunTs740Scale, 1, 0, 0, 0},
    {11, "TS-748", RunTs748Scale, 1, 0, 1, 0},
    {12, "Orvel QB/QT", RunOrvelScale, 1, 1, 1, 0},
    {13, "Mareno Kiki - HL/Vela/AK", RunMarenoScale, 1, 1, 1, 0},
    {14, "KT m25", RunKtM25Scale, 1, 1, 1, 1},
    {15, "TRX-3005", RunTr70Scale, 1, 1, 1, 0},
    {16, "TSX-4000", RunTsx4000Scale, 1, 1, 1, 0},
}};

namespace {

// Built at compile time for the table below. Fields({3, 5, 32}) gives 8 + 32 + 4294967296 =
// 4294967336. The 64-bit one lets field 32 be shifted, which a plain int 1 could not.
constexpr std::uint64_t Fields(std::initializer_list<int> fields) {
    std::uint64_t mask = 0;
    for (int field : fields)
        mask |= std::uint64_t{1} << field;
    return mask;
}

// The data fields each scale model can send, by model id. Fields 0 and 1 never come from a scale;
// every model has a scale name. Id 9 belongs to no model.
constexpr std::array<std::uint64_t, 17> kFieldsSent{
    Fields({2, 3, 4, 5, 32}),                                                             // TR-11
    Fields({3, 5, 32}),                                                                   // TR-24
    Fields({2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 16, 17, 19, 20, 21, 24, 25, 27, 28, 32}), // TR-70
    Fields({3, 5, 28, 32}),                                                               // TR-150
    Fields({3, 5, 24, 28, 32}),                                                           // TR-152 / TR-156
    Fields({2, 3, 4, 5, 17, 18, 32}),                                                     // TR-175
    Fields({2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 19, 20, 21, 24, 32}),         // TC-180
    Fields({3, 32}),                                                                      // TS-440
    Fields({2, 3, 5, 32}),                                                                // TR-500
    Fields({}),                                                                           // no model
    Fields({3, 4, 5, 8, 32}),                                                             // TS-740
    Fields({3, 5, 28, 30, 31, 32}),                                                       // TS-748
    Fields({4, 24, 29, 32}),                                                              // Orvel QB/QT
    Fields({3, 28, 29, 32}),                                                      // Mareno Kiki - HL/Vela/AK
    Fields({2, 3, 4, 5, 6, 7, 17, 18, 20, 22, 23, 25, 26, 28, 32}),               // KT m25
    Fields({2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 16, 17, 19, 20, 24, 25, 28, 32}), // TRX-3005
    Fields({3, 5, 28, 32}),                                                       // TSX-4000
};

} // namespace

bool ModelSendsField(int modelId, int field) {
    // An out-of-range id or field gives false instead of indexing past the array. Id 9 reads the
    // empty mask and is false for every field.
    if (modelId < 0 || modelId >= static_cast<int>(kFieldsSent.size()) || field < 0 || field >= kFieldCount)
        return false;
    return (kFieldsSent[modelId] >> field) & 1;
}

bool SelectsAFieldTheModelSends(int modelId) {
    // The date and time and the scale's name come from the PC, not from the scale.
    for (int field = DF_DATE_TIME + 1; field < DF_SCALE_NAME; ++field)
        if (g_FieldEnabled[field] && ModelSendsField(modelId, field))
            return true;
    return false;
}

void LookupModel(ModelRow* out, std::string* name) {
    // The first exact match wins. With no match, both the row and the caller's name become the
    // default row's, so the setting is corrected in place.
    for (const ModelRow& row : g_ModelTable) {
        if (*name == row.name) {
            *out = row;
            return;
        }
    }
    *out = g_ModelTable[kDefaultModelRow];
    *name = g_ModelTable[kDefaultModelRow].name;
}

std::string CheckScaleModel() {
    // Uses the same exact match as LookupModel, but reports an unknown name instead of replacing
    // it.
    for (const ModelRow& row : g_ModelTable)
        if (g_ModelName == row.name)
            return "";
    return g_ModelName + " does not exist for this version";
}

std::string CheckRunningMode() {
    // Exact, case-sensitive match, so "stream" fails.
    for (const char* mode : {"Command", "Manual", "Stream", "Excel"})
        if (g_RunMode == mode)
            return "";
    return "Invalid running mode";
}

// With both failing, the result is "<model> does not exist for this versionInvalid running mode".
std::string CheckSettings() { return CheckScaleModel() + CheckRunningMode(); }

void SetModelCode(const std::string& modelName) {
    // Any other model clears the default port to empty, replacing whatever value it held.
    g_DefaultEthernetPort = modelName == "KT m25" ? "11001" : "";
}
