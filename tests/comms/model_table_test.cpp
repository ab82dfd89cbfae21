/*
 * Tests the model table: LookupModel fills a ModelRow from a model name, and when the name matches
 * no row exactly it falls back to the TR-70 row and rewrites the caller's string to "TR-70". Other
 * tests check the run-mode flags and grams flag on the rows, the per-model field predicates
 * against the global g_FieldEnabled selection, and the error texts from CheckSettings. Tests that
 * change g_FieldEnabled, g_ModelName or g_RunMode save them first and restore them at the end, so
 * later tests see the globals unchanged.
 */
#include "comms/model_table.h"
#include "comms/workers.h"

#include <gtest/gtest.h>

namespace {

// Rows can share a worker: TRX-3005 keeps its own id of 15 but runs the TR-70 scale worker, and a
// name that matches exactly is left as given.
TEST(ModelTable, LookupFindsExactNamesAndSharedWorkers) {
    ModelRow row{};
    std::string name = "TRX-3005";
    LookupModel(&row, &name);
    EXPECT_EQ(row.id, 15);
    EXPECT_EQ(row.worker, &RunTr70Scale);
    EXPECT_EQ(name, "TRX-3005");

    name = "TR-175";
    LookupModel(&row, &name);
    EXPECT_EQ(row.worker, &RunTr11Scale);

    name = "KT m25";
    LookupModel(&row, &name);
    EXPECT_EQ(row.grams, 1);
}

// Matching is exact and case-sensitive, so lowercase, empty, unknown and trailing-space names all
// land on the fallback row.
TEST(ModelTable, UnknownNameFallsBackToTr70AndIsRewritten) {
    for (std::string name : {"tr-70", "", "ABC", "TR-70 "}) {
        ModelRow row{};
        LookupModel(&row, &name);
        EXPECT_EQ(row.id, 2);
        EXPECT_STREQ(row.name, "TR-70");
        EXPECT_EQ(name, "TR-70");
    }
}

TEST(ModelTable, RunModesOffered) {
    ModelRow row{};
    std::string name = "TC-180";
    LookupModel(&row, &name);
    EXPECT_EQ(row.command, 0);
    name = "TS-740";
    LookupModel(&row, &name);
    EXPECT_EQ(row.manual + row.stream, 0);
    int grams = 0;
    // The sum over the whole table shows that only one row, KT m25, has the grams flag set.
    for (const auto& r : g_ModelTable)
        grams += r.grams;
    EXPECT_EQ(grams, 1);
}

// A selection whose every field is one the model never sends, PC Date Time and Scale Name aside,
// gives readings without anything the scale sent.
TEST(ModelTable, SelectedFieldsTheModelSends) {
    const auto saved = g_FieldEnabled;
    g_FieldEnabled.fill(0);
    // With only these two fields enabled, no row in the table counts as selecting a field it
    // sends.
    g_FieldEnabled[DF_DATE_TIME] = g_FieldEnabled[DF_SCALE_NAME] = 1;
    for (const ModelRow& row : g_ModelTable)
        EXPECT_FALSE(SelectsAFieldTheModelSends(row.id)) << row.name;
    g_FieldEnabled[DF_NET_WEIGHT] = g_FieldEnabled[DF_TARE_WEIGHT] = 1;
    EXPECT_FALSE(SelectsAFieldTheModelSends(12)) << "Orvel QB/QT sends the gross weight only";
    EXPECT_TRUE(SelectsAFieldTheModelSends(1));
    g_FieldEnabled[DF_GROSS_WEIGHT] = 1;
    EXPECT_TRUE(SelectsAFieldTheModelSends(12));
    // An id with no row, or a field index at kFieldCount, answers false rather than reading past
    // the table.
    EXPECT_FALSE(ModelSendsField(9, DF_NET_WEIGHT)) << "no model";
    EXPECT_FALSE(ModelSendsField(17, DF_NET_WEIGHT));
    EXPECT_FALSE(ModelSendsField(2, kFieldCount));
    g_FieldEnabled = saved;
}

TEST(ModelTable, CheckSettingsJoinsBothTexts) {
    std::string savedModel = g_ModelName, savedMode = g_RunMode;
    g_ModelName = "ABC";
    g_RunMode = "Auto";
    // The two error texts are joined with no separator, and checking leaves the model name as it
    // was.
    EXPECT_EQ(CheckSettings(), "ABC does not exist for this version"
                               "Invalid running mode");
    EXPECT_EQ(g_ModelName, "ABC");
    g_ModelName = "TR-70";
    for (const char* mode : {"Command", "Manual", "Stream", "Excel"}) {
        g_RunMode = mode;
        EXPECT_EQ(CheckSettings(), "");
    }
    // Mode names are case-sensitive: "command" is refused even though "Command" passes.
    g_RunMode = "command";
    EXPECT_EQ(CheckRunningMode(), "Invalid running mode");
    g_ModelName = savedModel;
    g_RunMode = savedMode;
}

} // namespace
