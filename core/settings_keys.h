// The keys of "Pondra.ini", spelled once: the settings file reads and writes them, and the dialogs
// check that a typed value fits a line under its key. Window-free.
#pragma once

#include <string>

namespace settings_keys {
inline constexpr char kDeviceName[] = "DeviceName";
inline constexpr char kDeviceActive[] = "DeviceActive";
inline constexpr char kDeviceGettable[] = "DeviceGettable";
inline constexpr char kCommPort[] = "CommPort";
inline constexpr char kBaudRate[] = "BaudRate";
inline constexpr char kDataBits[] = "DataBits";
inline constexpr char kStopBit[] = "StopBit";
inline constexpr char kParity[] = "Parity";
inline constexpr char kFlowControl[] = "FlowControl";
inline constexpr char kUseEthernet[] = "UseEthernet";
inline constexpr char kEthernetAddress[] = "EthernetAddress";
inline constexpr char kEthernetPort[] = "EthernetPort";
inline constexpr char kModel[] = "Model";
inline constexpr char kMode[] = "Mode";
inline constexpr char kCommandInterval[] = "CommandInterval";
inline constexpr char kOutMode[] = "OutMode";
inline constexpr char kLogFile[] = "LogFile";
inline constexpr char kDelay[] = "Delay";
inline constexpr char kExcelVisibility[] = "ExcelVisibility";
inline constexpr char kWeightConversion[] = "WeightConversion";
inline constexpr char kSign[] = "Sign";
inline constexpr char kCode[] = "Code";
inline constexpr char kStartUp[] = "StartUp";
inline constexpr char kExcel[] = "Excel";
inline constexpr char kSheet[] = "Sheet";
inline constexpr char kCell[] = "Cell";
inline constexpr char kDisplay[] = "Display";
inline constexpr char kMacro[] = "Macro";       // numbered
inline constexpr char kFormat[] = "Format";     // numbered
inline constexpr char kRounding[] = "Rounding"; // numbered
inline constexpr char kField[] = "Field";       // numbered

// "Macro1" to "Macro32": the macro of data field n, or of the line's end.
inline std::string MacroKey(int n) {
    return kMacro + std::to_string(n);
}
} // namespace settings_keys
