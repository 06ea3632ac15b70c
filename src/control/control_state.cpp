#include "control/control_state.h"

#include "frame/release.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

void ReleaseControl(FtpClient* client) {
    if (client->controlPart == nullptr) return;
    // The command line may still hold a secret that never went out.
    platform::SecureZeroMemory(client->controlPart, sizeof *client->controlPart);
    DropPart(client, &FtpClient::controlPart);
}

// The new connection's server is asked again, and its replies start afresh.
void ClearControl(FtpClient* client) {
    ControlState* control = client->controlPart;
    if (control == nullptr) return;
    control->lastReplyCode = 0;
    control->replyText[0] = '\0';
    control->commandLine[0] = '\0';
    control->featuresKnown = 0;
    control->features[0] = '\0';
    control->hashAlgorithm = 0;
    control->hashIgnoresRange = 0;
    control->fileTimeForm = 0;
}

const RecordPartHooks kControlHooks{ReleaseControl, ClearControl};

}  // namespace

ControlState* ControlOf(FtpClient* client) {
    return MakePart(client, &FtpClient::controlPart, kControlPart, &kControlHooks);
}

const ControlState& ControlView(const FtpClient* client) {
    return ViewPart(client, &FtpClient::controlPart);
}

}  // namespace qnf
