#pragma once

class CliContext;

// One function per command, each in a file of its own.
int runNew(CliContext &context);
int runCheck(CliContext &context);
int runPorts(CliContext &context);
int runIdentify(CliContext &context);
int runFlash(CliContext &context);
int runDescribe(CliContext &context);
int runEncrypt(CliContext &context);
int runDecrypt(CliContext &context);
int runUpload(CliContext &context);
int runRecords(CliContext &context);
int runProvision(CliContext &context);
