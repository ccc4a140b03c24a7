#pragma once
// The commands of kalvora-cli, each declared in its cmd_*.cpp (see CliCommand.h).

#include "tools/cli/CliCommand.h"

#include <string>

extern const CliCommand kProbeCommand;
extern const CliCommand kPollCommand;
extern const CliCommand kRecordCommand;
extern const CliCommand kSplCommand;
extern const CliCommand kInfoCommand;
extern const CliCommand kExportCommand;
extern const CliCommand kPlotCommand;
extern const CliCommand kCalibrateCommand;
extern const CliCommand kReportCommand;
extern const CliCommand kMailCommand;
extern const CliCommand kProfilesCommand;
extern const CliCommand kComplianceCommand;

// export --csv: the records as CSV.
int ExportRecordsCsv(const CliInvocation& cmd, const std::string& logPath, const std::string& output);

// Message boxes of the core, as lines on stderr.
void InstallCliPrompt();
// While a command cannot yet tell whether it fails, the core's messages are
// kept: on a failure the command's own line says what went wrong (it may use
// the last message, which EndHoldingCoreMessages returns), else they are
// printed then (`print`).
void HoldCoreMessages();
std::string EndHoldingCoreMessages(bool print);
