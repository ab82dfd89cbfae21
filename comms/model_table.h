// The sixteen scale models: id, name, worker procedure and the run modes each offers.
#pragma once

#include "comms/device.h"

#include <array>
#include <string>

// A worker procedure runs one scale session for its model on the scale's worker thread.
using WorkerProc = unsigned (*)(Device* dev);

struct ModelRow {
    int id;
    const char* name;
    WorkerProc worker;
    unsigned char command; // run mode "Command" offered
    unsigned char manual;  // run mode "Manual" offered
    unsigned char stream;  // run mode "Stream" offered
    unsigned char grams;   // the model can show weights in grams
};

constexpr int kModelCount = 16;
constexpr int kDefaultModelRow = 2; // "TR-70"

extern const std::array<ModelRow, kModelCount> g_ModelTable;

// True when the model with this id can send data field `field`. The fields each model sends are a
// table by model id, beside the model table; fields 0 and 1 never come from a scale.
bool ModelSendsField(int modelId, int field);
// True when a field selected for output is one that the model with this id sends, PC Date Time and
// Scale Name aside (the PC fills them): otherwise no reading carries anything the scale sent.
bool SelectsAFieldTheModelSends(int modelId);

// Copies the first row named exactly `*name` into `*out`. An unknown name gives the "TR-70" row
// and is itself overwritten with "TR-70".
void LookupModel(ModelRow* out, std::string* name);
// "" when the model setting names a row, else "<model> does not exist for this version".
std::string CheckScaleModel();
// "" when the run-mode setting is "Command", "Manual", "Stream" or "Excel".
std::string CheckRunningMode();
// Both checks' texts, one directly after the other.
std::string CheckSettings();
// Sets the default TCP port of Ethernet scales for the model: "11001" for the KT m25, else none.
void SetModelCode(const std::string& modelName);
