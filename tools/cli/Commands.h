#pragma once
// The subcommands of kalvora-cli. Each gets argv with argv[0] = its own name.

#include <string>

int CmdProbe(int argc, char** argv);
int CmdPoll(int argc, char** argv);
int CmdInfo(int argc, char** argv);
int CmdExport(int argc, char** argv);
int CmdMail(int argc, char** argv);
int CmdRecord(int argc, char** argv);
int CmdSpl(int argc, char** argv);
int CmdCalibrate(int argc, char** argv);
int CmdPlot(int argc, char** argv);
int CmdReport(int argc, char** argv);
int CmdProfiles(int argc, char** argv);
int CmdCompliance(int argc, char** argv);

// export --csv: the records as CSV.
int ExportRecordsCsv(const std::string& logPath, const std::string& output);

// Message boxes of the core, as lines on stderr.
void InstallCliPrompt();
