// Transfer parameters: TYPE, STRU, MODE and the passive-mode setting.
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"

namespace qnf {
namespace {

constexpr INT kCommandOkay = 200;

struct TransferParameter {
    const char* command;
    const char* letters;  // the argument for each value 0, 1, 2
    DWORD FtpClient::*field;
};

constexpr TransferParameter kFileType{"TYPE", "AEI", &FtpClient::fileType};
constexpr TransferParameter kFileStructure{"STRU", "FRP", &FtpClient::fileStructure};
constexpr TransferParameter kFileMode{"MODE", "SBC", &FtpClient::fileMode};

// The value is kept only when the server confirms it with 200; anything
// else (202 "superfluous" included) leaves the old setting.
INT SetTransferParameter(HCLIENT hClient, const TransferParameter& parameter, INT value) {
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (value < 0 || value > 2) return FailFtpError(ERROR_FTP_PARAMETER);
    const char argument[2] = {parameter.letters[value], '\0'};
    INT rc = SendCommand(hClient, parameter.command, argument);
    if (rc != kCommandOkay) return rc;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    client->*parameter.field = static_cast<DWORD>(value);
    return rc;
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpSetFileType(HCLIENT hClient, INT nFileType) {
    ClientUse use(hClient);
    return SetTransferParameter(hClient, kFileType, nFileType);
}

QNFAPI INT FtpSetFileStructure(HCLIENT hClient, INT nFileStructure) {
    ClientUse use(hClient);
    return SetTransferParameter(hClient, kFileStructure, nFileStructure);
}

QNFAPI INT FtpSetFileMode(HCLIENT hClient, INT nFileMode) {
    ClientUse use(hClient);
    return SetTransferParameter(hClient, kFileMode, nFileMode);
}

QNFAPI INT FtpSetPassiveMode(HCLIENT hClient, BOOL bPassive) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    client->passive = bPassive;
    return 0;
}

}  // extern "C"
